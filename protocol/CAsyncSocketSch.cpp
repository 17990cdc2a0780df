#include "CAsyncSocketSch.h"

namespace tervane {

CAsyncSocketSch::CAsyncSocketSch(DeviceOwner* owner, QObject* parent, std::uint16_t devicePort)
    : QObject(parent),
      DeviceProtocol(*this, owner),
      sendAddress(BroadcastAddress(devicePort)),
      sender_(socket_, devicePort),
      receiver_(socket_, [this] { QMetaObject::invokeMethod(this, [this] { OnReceive(); }, Qt::QueuedConnection); }) {
  roundTimer_.setSingleShot(true);
  connect(&roundTimer_, &QTimer::timeout, this, [this] { JudgeRound(); });
  sinceReceive_.start();
}

CAsyncSocketSch::~CAsyncSocketSch() { receiver_.Stop(); }

bool CAsyncSocketSch::Open(std::uint16_t sourcePort) {
  receiver_.Stop();
  if (!socket_.Open(sourcePort)) return false;
  socket_.SetReceiveBuffer(kReceiveBufferBytes);
  return receiver_.Start();
}

bool CAsyncSocketSch::SendTo(std::string_view bytes) {
  const int failed = sender_.failedCount();
  sender_.SendDatagram(bytes);
  return sender_.failedCount() == failed;
}

void CAsyncSocketSch::Probe() {
  const int before = sender_.sentCount();
  SendProbe();
  probesSent_ += sender_.sentCount() - before;
}

void CAsyncSocketSch::StartDiscovery() {
  sender_.UpdateInterfaces();
  Probe();
  rounds_.Start(socket_.dropCount(), apList.GetCount(), 0);
  roundTimer_.start(rounds_.BackoffMs());
}

void CAsyncSocketSch::JudgeRound() {
  if (!rounds_.active()) return;
  // A burst still arriving is not probed into.
  if (sinceReceive_.elapsed() < ProbeRounds::kQuietMs) {
    roundTimer_.start(ProbeRounds::kQuietMs);
    return;
  }
  const std::uint32_t drops = socket_.dropCount();
  const std::size_t devices = apList.GetCount();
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
  for (const ReceivedDatagram& d : batch_) HandleDatagram(d.bytes.data(), d.length, d.arrival);
  handlingBatch_ = false;
  emit batchHandled();
}

}  // namespace tervane
