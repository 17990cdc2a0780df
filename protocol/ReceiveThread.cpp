/*
 * Runs one thread that polls every socket the link had open at Start, plus the read end of a stop
 * pipe. It drains each ready socket until nothing waits and appends the datagrams to a queue held
 * under a mutex. The consumer empties that queue with Take, and the wake callback fires only on
 * the first hand-over after a Take, so a busy consumer is not woken for every batch. Stop writes
 * one byte to the pipe, joins the thread and closes both pipe ends, which lets Start be called
 * again.
 */
#include "ReceiveThread.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tervane {

ReceiveThread::ReceiveThread(DeviceSocket& link, std::function<void()> wake) : link_(link), wake_(std::move(wake)) {}

ReceiveThread::~ReceiveThread() { Stop(); }

bool ReceiveThread::Start() {
  // Stopping first keeps a second Start from leaving an earlier thread running on the same sockets
  // and pipe.
  Stop();
  if (!link_.isOpen() || ::pipe2(stopPipe_, O_CLOEXEC) != 0) return false;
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
  const std::size_t sockets = link_.socketCount();
  std::vector<pollfd> polled(sockets + 1);
  for (unsigned slot = 0; slot < sockets; ++slot) polled[slot] = {link_.socket(slot).fd(), POLLIN, 0};
  polled[sockets] = {stopPipe_[0], POLLIN, 0};
  auto handOver = [&] {
    if (batch.empty()) return;
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Room left under kMaxHeld; the newest datagrams past it are cut from the batch and counted,
      // e.g. with 131,000 held a batch of 256 keeps 72 and drops 184.
      const std::size_t room = queue_.size() < kMaxHeld ? kMaxHeld - queue_.size() : 0;
      if (batch.size() > room) {
        dropped_ += batch.size() - room;
        batch.resize(room);
      }
      if (queue_.empty()) {
        queue_.swap(batch);
      } else {
        queue_.insert(queue_.end(), batch.begin(), batch.end());
      }
      batch.clear();
      // Only the first hand-over since the last Take wakes the consumer, and the callback runs
      // after the lock is released.
      wake = !wakePending_;
      wakePending_ = true;
    }
    if (wake && wake_) wake_();
  };
  for (;;) {
    if (::poll(polled.data(), polled.size(), -1) < 0) continue;
    // The stop pipe is checked before the sockets, so Stop ends the thread even while datagrams
    // keep arriving.
    if (polled[sockets].revents != 0) return;
    for (unsigned slot = 0; slot < sockets; ++slot) {
      if (polled[slot].revents == 0) continue;
      UdpSocket& socket = link_.socket(slot);
      for (;;) {
        ReceivedDatagram d;
        UdpSocket::ReceiveInfo info;
        const long n = socket.ReceiveFrom(d.bytes.data(), d.bytes.size(), nullptr, &info);
        // The sockets are non-blocking: -1 means this one has nothing more waiting (or failed),
        // and the next socket is read.
        if (n < 0) break;
        d.length = static_cast<std::size_t>(n);
        d.arrival = {info.interfaceIndex, info.sourcePort, slot};
        batch.push_back(d);
        if (batch.size() >= kHandOver) handOver();
      }
    }
    handOver();
  }
}

}  // namespace tervane
