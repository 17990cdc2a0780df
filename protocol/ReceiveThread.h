#pragma once
// Empties the device sockets on a thread of their own, so that datagrams are
// taken from the kernel's queues at the speed they arrive, however long the
// consumer (the thread that owns the records and the grid) is busy. The
// consumer takes what was received in batches.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "DeviceMessages.h"
#include "DeviceSocket.h"

namespace tervane {

struct ReceivedDatagram {
  // One byte more than the largest datagram handled, so that a longer one is
  // recognised and dropped whole.
  std::array<std::uint8_t, kReceiveBufferSize + 1> bytes{};
  std::size_t length = 0;  // the datagram's true length
  Arrival arrival;         // interface, source port, socket
};

class ReceiveThread {
 public:
  // Datagrams held for a consumer that does not take them: beyond this the
  // newest are dropped (and counted), so a flood cannot grow the process
  // without end while the window is busy.
  static constexpr std::size_t kMaxHeld = 1 << 17;

  // `wake` is called on the receive thread when datagrams wait and the
  // consumer has taken every earlier batch; it must only schedule a Take.
  ReceiveThread(DeviceSocket& link, std::function<void()> wake);
  ~ReceiveThread();
  ReceiveThread(const ReceiveThread&) = delete;
  ReceiveThread& operator=(const ReceiveThread&) = delete;

  // Starts receiving on the sockets the link has open now.
  bool Start();
  void Stop();

  // Moves the datagrams received so far to `out` (replacing its contents).
  void Take(std::vector<ReceivedDatagram>& out);
  // Datagrams dropped because the consumer had kMaxHeld waiting.
  std::uint64_t dropped() const { return dropped_.load(); }

 private:
  void Run();

  DeviceSocket& link_;
  std::function<void()> wake_;
  std::thread thread_;
  int stopPipe_[2] = {-1, -1};
  std::mutex mutex_;
  std::vector<ReceivedDatagram> queue_;
  bool wakePending_ = false;
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace tervane
