#pragma once
// Empties a UDP socket on a thread of its own, so that datagrams are taken
// from the kernel's queue at the speed they arrive, however long the
// consumer (the thread that owns the records and the grid) is busy. The
// consumer takes what was received in batches.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "DeviceProtocol.h"
#include "UdpSocket.h"

namespace tervane {

struct ReceivedDatagram {
  // One byte more than the largest datagram handled, so that a longer one is
  // recognised and dropped whole.
  std::array<std::uint8_t, kReceiveBufferSize + 1> bytes{};
  std::size_t length = 0;  // the datagram's true length
  unsigned arrival = 0;    // the interface it arrived on
};

class ReceiveThread {
 public:
  // `wake` is called on the receive thread when datagrams wait and the
  // consumer has taken every earlier batch; it must only schedule a Take.
  ReceiveThread(UdpSocket& socket, std::function<void()> wake);
  ~ReceiveThread();
  ReceiveThread(const ReceiveThread&) = delete;
  ReceiveThread& operator=(const ReceiveThread&) = delete;

  bool Start();
  void Stop();

  // Moves the datagrams received so far to `out` (replacing its contents).
  void Take(std::vector<ReceivedDatagram>& out);

 private:
  void Run();

  UdpSocket& socket_;
  std::function<void()> wake_;
  std::thread thread_;
  int stopPipe_[2] = {-1, -1};
  std::mutex mutex_;
  std::vector<ReceivedDatagram> queue_;
  bool wakePending_ = false;
};

}  // namespace tervane
