#include "ReceiveThread.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tervane {

ReceiveThread::ReceiveThread(UdpSocket& socket, std::function<void()> wake)
    : socket_(socket), wake_(std::move(wake)) {}

ReceiveThread::~ReceiveThread() { Stop(); }

bool ReceiveThread::Start() {
  Stop();
  if (!socket_.isOpen() || ::pipe2(stopPipe_, O_CLOEXEC) != 0) return false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void ReceiveThread::Stop() {
  if (thread_.joinable()) {
    const char stop = 1;
    if (::write(stopPipe_[1], &stop, 1) != 1) {
      // The pipe is ours and empty: a failed write cannot happen in practice.
    }
    thread_.join();
  }
  for (int& fd : stopPipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void ReceiveThread::Take(std::vector<ReceivedDatagram>& out) {
  out.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  out.swap(queue_);
  wakePending_ = false;
}

void ReceiveThread::Run() {
  // Received outside the lock, handed over in batches.
  std::vector<ReceivedDatagram> batch;
  constexpr std::size_t kHandOver = 256;
  for (;;) {
    pollfd p[2] = {{socket_.fd(), POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[1].revents != 0) return;
    for (;;) {
      ReceivedDatagram d;
      UdpSocket::ReceiveInfo info;
      const long n = socket_.ReceiveFrom(d.bytes.data(), d.bytes.size(), nullptr, &info);
      if (n >= 0) {
        d.length = static_cast<std::size_t>(n);
        d.arrival = info.interfaceIndex;
        batch.push_back(d);
      }
      if (n < 0 || batch.size() >= kHandOver) {
        bool wake = false;
        if (!batch.empty()) {
          std::lock_guard<std::mutex> lock(mutex_);
          if (queue_.empty()) {
            queue_.swap(batch);
          } else {
            queue_.insert(queue_.end(), batch.begin(), batch.end());
          }
          batch.clear();
          wake = !wakePending_;
          wakePending_ = true;
        }
        if (wake && wake_) wake_();
      }
      if (n < 0) break;
    }
  }
}

}  // namespace tervane
