#include "CAsyncSocketSch.h"

#include <chrono>

namespace tervane {
namespace {

using Clock = std::chrono::steady_clock;

// The interval until `at`, for a single-shot timer; never negative.
int MillisecondsUntil(Clock::time_point at) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left) + 1;
}

}  // namespace

CAsyncSocketSch::CAsyncSocketSch(DeviceOwner* owner, QObject* parent, std::uint16_t devicePort)
    : QObject(parent),
      link_(devicePort),
      protocol_(link_, owner, devicePort),
      receiver_(link_,
                [this] {
                  QMetaObject::invokeMethod(
                      this, [this] { OnReceive(); }, Qt::QueuedConnection);
                }),
      rounds_(
          {[this] { return link_.dropCount(); }, [this] { return protocol_.seenThisCycle(); }, [this] { Probe(); }}) {
  // Nothing is taken until a round of ours opens.
  protocol_.SetRoundOpen(false);
  roundTimer_.setSingleShot(true);
  connect(&roundTimer_, &QTimer::timeout, this, &CAsyncSocketSch::PollRounds);
  pushTimer_.setSingleShot(true);
  connect(&pushTimer_, &QTimer::timeout, this, &CAsyncSocketSch::AdvancePushes);
}

CAsyncSocketSch::~CAsyncSocketSch() { receiver_.Stop(); }

bool CAsyncSocketSch::Open(std::uint16_t sourcePort) {
  sourcePort_ = sourcePort;
  receiver_.Stop();
  if (!link_.Open(sourcePort, kBurstReceiveBufferBytes, static_cast<unsigned>(protocol_.KeySlotCount()))) return false;
  return receiver_.Start();
}

bool CAsyncSocketSch::SetKeyTexts(std::vector<std::string> keyTexts) {
  protocol_.SetKeyTexts(std::move(keyTexts));
  const auto keySlots = static_cast<unsigned>(protocol_.KeySlotCount());
  if (!link_.isOpen() || link_.socketCount() == keySlots) return true;
  receiver_.Stop();
  const bool made = link_.Resize(keySlots, sourcePort_);
  receiver_.Start();
  return made;
}

void CAsyncSocketSch::Probe() {
  const int before = link_.sender().sentCount();
  protocol_.SendProbe();
  probesSent_ += link_.sender().sentCount() - before;
}

void CAsyncSocketSch::StartDiscovery() {
  link_.sender().UpdateInterfaces();
  protocol_.SetRoundOpen(true);
  rounds_.Start(Clock::now(), 0);
  PollRounds();
}

void CAsyncSocketSch::PollRounds() {
  const auto now = Clock::now();
  const auto wake = rounds_.Poll(now);
  SetRoundOpen(rounds_.Open(now));
  if (wake) roundTimer_.start(MillisecondsUntil(*wake));
}

void CAsyncSocketSch::SetRoundOpen(bool open) {
  const bool wasOpen = protocol_.roundOpen();
  protocol_.SetRoundOpen(open);
  if (wasOpen && !open) emit roundClosed();
}

DeviceProtocol::UpdateResult CAsyncSocketSch::UpdateSelected(const std::vector<CAPinfo*>& selected) {
  DeviceProtocol::UpdateResult result = protocol_.UpdateSelected(selected);
  SchedulePushTimer();
  return result;
}

void CAsyncSocketSch::AdvancePushes() {
  protocol_.engine().Advance();
  SchedulePushTimer();
}

void CAsyncSocketSch::SchedulePushTimer() {
  if (const auto next = protocol_.engine().NextDeadline()) {
    pushTimer_.start(MillisecondsUntil(*next));
  } else {
    pushTimer_.stop();
  }
}

void CAsyncSocketSch::OnReceive() {
  receiver_.Take(batch_);
  if (batch_.empty()) return;
  const auto now = Clock::now();
  SetRoundOpen(rounds_.Open(now));
  rounds_.Received(now);
  handlingBatch_ = true;
  for (const ReceivedDatagram& d : batch_) protocol_.HandleDatagram(d.bytes.data(), d.length, d.arrival);
  handlingBatch_ = false;
  SchedulePushTimer();
  emit batchHandled();
}

}  // namespace tervane
