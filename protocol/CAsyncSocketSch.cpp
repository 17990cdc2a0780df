#include "CAsyncSocketSch.h"

namespace tervane {

CAsyncSocketSch::CAsyncSocketSch(DeviceOwner* owner, QObject* parent, std::uint16_t devicePort)
    : QObject(parent),
      link_(devicePort),
      protocol_(link_, owner),
      receiver_(link_.socket(),
                [this] { QMetaObject::invokeMethod(this, [this] { OnReceive(); }, Qt::QueuedConnection); }) {
  roundTimer_.setSingleShot(true);
  connect(&roundTimer_, &QTimer::timeout, this, [this] { JudgeRound(); });
  sinceReceive_.start();
}

CAsyncSocketSch::~CAsyncSocketSch() { receiver_.Stop(); }

bool CAsyncSocketSch::Open(std::uint16_t sourcePort) {
  receiver_.Stop();
  if (!link_.Open(sourcePort)) return false;
  return receiver_.Start();
}

void CAsyncSocketSch::Probe() {
  const int before = link_.sender().sentCount();
  protocol_.SendProbe();
  probesSent_ += link_.sender().sentCount() - before;
}

void CAsyncSocketSch::StartDiscovery() {
  link_.sender().UpdateInterfaces();
  Probe();
  rounds_.Start(link_.socket().dropCount(), protocol_.seenThisCycle(), 0);
  roundTimer_.start(rounds_.BackoffMs());
}

void CAsyncSocketSch::JudgeRound() {
  if (!rounds_.active()) return;
  // A burst still arriving is not probed into.
  if (sinceReceive_.elapsed() < ProbeRounds::kQuietMs) {
    roundTimer_.start(ProbeRounds::kQuietMs);
    return;
  }
  const std::uint32_t drops = link_.socket().dropCount();
  const std::size_t devices = protocol_.seenThisCycle();
  if (!rounds_.ProbeAgain(drops, devices)) {
    rounds_.Stop();
    return;
  }
  rounds_.Reprobed(drops, devices);
  Probe();
  roundTimer_.start(rounds_.BackoffMs());
}

void CAsyncSocketSch::OnReceive() {
  receiver_.Take(batch_);
  if (batch_.empty()) return;
  sinceReceive_.restart();
  handlingBatch_ = true;
  for (const ReceivedDatagram& d : batch_) protocol_.HandleDatagram(d.bytes.data(), d.length, d.arrival);
  handlingBatch_ = false;
  emit batchHandled();
}

}  // namespace tervane
