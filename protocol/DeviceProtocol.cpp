#include "DeviceProtocol.h"

#include "BlowfishCipher.h"
#include "DeviceReply.h"
#include "MacText.h"
#include "NetInterfaces.h"

namespace tervane {

const char* IgnoreReasonText(IgnoreReason reason) {
  switch (reason) {
    case IgnoreReason::BadLength:
      return "empty or too long";
    case IgnoreReason::UnknownKind:
      return "not a device datagram";
    case IgnoreReason::BadReply:
      return "a reply lacking a separator";
    case IgnoreReason::NoRoundOpen:
      return "a reply while no discovery round is open";
    case IgnoreReason::ListFull:
      return "a new device beyond the list's limit";
    case IgnoreReason::ChallengeRefused:
      return "a challenge not answered";
    case IgnoreReason::AckRefused:
      return "an acknowledgement not believed";
  }
  return "";
}

DeviceProtocol::DeviceProtocol(DatagramSender& sender, DeviceOwner* owner, std::uint16_t devicePort)
    : sender_(sender), owner_(owner), engine_(sender, devicePort, [] { return std::chrono::steady_clock::now(); }) {}

void DeviceProtocol::SetKeyTexts(std::vector<std::string> keyTexts) {
  std::vector<std::string> before;
  for (unsigned slot = 0; slot < KeySlotCount(); ++slot) before.push_back(KeyTextOf(slot));
  keyTexts_ = std::move(keyTexts);
  for (CAPinfo& r : apList) {
    if (r.keySlot >= before.size()) continue;
    const std::string& keyText = before[r.keySlot];
    r.keySlot = kNoKeySlot;
    for (unsigned slot = 0; slot < KeySlotCount(); ++slot) {
      if (KeyTextOf(slot) == keyText) {
        r.keySlot = slot;
        break;
      }
    }
  }
}

std::string DeviceProtocol::KeyTextOf(unsigned keySlot) const {
  if (keySlot < keyTexts_.size()) return keyTexts_[keySlot];
  return owner_ ? owner_->KeyText() : BuildKeyText("");
}

DatagramEvent DeviceProtocol::Ignore(IgnoreReason reason, std::string_view datagram, PushVerdict verdict) {
  ++ignored_[static_cast<std::size_t>(reason)];
  if (debugLog_) {
    std::string line = std::string("ignored a datagram of ") + std::to_string(datagram.size()) + " bytes";
    if (!datagram.empty()) line += " starting '" + std::string(1, datagram[0]) + "'";
    line += ": ";
    line += IgnoreReasonText(reason);
    if (reason == IgnoreReason::ChallengeRefused || reason == IgnoreReason::AckRefused)
      line += std::string(" (") + PushVerdictText(verdict) + ")";
    debugLog_(line);
  }
  DatagramEvent event;
  event.reason = reason;
  event.verdict = verdict;
  return event;
}

DatagramEvent DeviceProtocol::HandleDatagram(const std::uint8_t* data, std::size_t length, const Arrival& arrival) {
  if (length < 1 || length > kReceiveBufferSize || data == nullptr) {
    const std::size_t held = data == nullptr ? 0 : std::min(length, kReceiveBufferSize);
    return Ignore(IgnoreReason::BadLength, std::string_view(reinterpret_cast<const char*>(data), held));
  }
  std::string_view datagram(reinterpret_cast<const char*>(data), length);
  if (IsDeviceTypeLetter(datagram[0])) return HandleDeviceReply(datagram, arrival);
  if (IsKind(datagram, MessageKind::Challenge)) {
    const PushVerdict verdict = engine_.HandleChallenge(datagram, arrival);
    if (verdict != PushVerdict::Accepted) return Ignore(IgnoreReason::ChallengeRefused, datagram, verdict);
    DatagramEvent event;
    event.kind = DatagramEvent::Kind::ChallengeAnswered;
    return event;
  }
  if (IsKind(datagram, MessageKind::UpdateAck)) {
    std::string mac;
    const PushVerdict verdict = engine_.HandleAck(datagram, arrival, &mac);
    if (verdict != PushVerdict::Accepted) return Ignore(IgnoreReason::AckRefused, datagram, verdict);
    DatagramEvent event;
    event.kind = DatagramEvent::Kind::AckAccepted;
    event.record = apList.FindByMac(mac);
    if (event.record != nullptr) {
      event.record->updated = 1;
      if (owner_) owner_->MarkUpdated(event.record->row);
    }
    return event;
  }
  return Ignore(IgnoreReason::UnknownKind, datagram);
}

const std::string& DeviceProtocol::NameOfInterface(unsigned index) {
  for (const auto& [i, name] : interfaceNames_)
    if (i == index) return name;
  interfaceNames_.emplace_back(index, InterfaceName(index));
  return interfaceNames_.back().second;
}

DatagramEvent DeviceProtocol::HandleDeviceReply(std::string_view datagram, const Arrival& arrival) {
  auto reply = ParseDeviceReply(datagram);
  if (!reply) return Ignore(IgnoreReason::BadReply, datagram);
  CAPinfo& fresh = reply->record;
  const std::string key = MacKey(fresh.mac);
  // Outside a round of ours only a device being verified is heard: anything
  // else is nobody's answer to us.
  if (!roundOpen_ && !engine_.Verifying(key)) return Ignore(IgnoreReason::NoRoundOpen, datagram);
  CAPinfo* known = apList.FindByMac(fresh.mac);
  if (known == nullptr && apList.GetCount() >= maxDevices_) {
    ++refusedThisCycle_;
    return Ignore(IgnoreReason::ListFull, datagram);
  }
  if (arrival.interfaceIndex != 0) {
    fresh.interfaceIndex = arrival.interfaceIndex;
    fresh.interfaceName = NameOfInterface(arrival.interfaceIndex);
  }
  fresh.keySlot = arrival.keySlot;
  if (reply->format == ReplyFormat::WithSsid)
    sender_.SendDatagram(KindMessage(MessageKind::MacNotice, fresh.mac), {arrival.interfaceIndex, arrival.keySlot});

  DatagramEvent event;
  event.kind = DatagramEvent::Kind::DeviceMerged;
  if (known != nullptr) {
    if (!known->seen) ++seenThisCycle_;
    if (known->modified || engine_.AwaitsAck(key)) {
      // An edit the device has not confirmed stands: the reply only tells
      // what the device reports beside it, and where it is.
      known->mac = fresh.mac;
      known->type = fresh.type;
      known->format = fresh.format;
      known->reported = fresh.reported;
      known->interfaceIndex = fresh.interfaceIndex;
      known->interfaceName = fresh.interfaceName;
      known->keySlot = fresh.keySlot;
      event.editKept = true;
    } else {
      // An SSID typed in this cycle is never sent, so no acknowledgement
      // ever settles it: later replies of the cycle keep it beside what the
      // device reports. The cycle's first reply shows the device's own.
      const bool ssidTyped = known->seen && known->ssid != known->reported.ssid;
      std::string typed = ssidTyped ? known->ssid : std::string();
      known->Assign(fresh);
      if (ssidTyped) known->ssid = std::move(typed);
    }
    known->seen = 1;
    lastMerged_ = known;
  } else {
    fresh.seen = 1;
    fresh.shown = 0;
    lastMerged_ = apList.AddTail(fresh);
    ++seenThisCycle_;
    event.newDevice = true;
  }
  event.record = lastMerged_;
  engine_.HandleReply(*lastMerged_);
  if (owner_) owner_->ShowNewDevices();
  return event;
}

CAPinfo* DeviceProtocol::TakeRecordToShow(int row) {
  CAPinfo* record = lastMerged_;
  if (record == nullptr || !record->seen || record->shown) return nullptr;
  record->row = row;
  record->shown = 1;
  return record;
}

void DeviceProtocol::ClearRoundFlags() {
  seenThisCycle_ = 0;
  refusedThisCycle_ = 0;
  interfaceNames_.clear();  // interfaces may have come and gone since
  engine_.ForgetSettled();
  // A device that does not answer this cycle gets no row: only those a push
  // still waits for are kept, so what a flood of invented replies brought
  // is given back.
  apList.RemoveIf([this](const CAPinfo& r) { return engine_.Latest(MacKey(r.mac)) == nullptr; });
  lastMerged_ = nullptr;
  // The records kept are edits on their way: they stay edited, so the
  // device's answer to the new probe does not pass them off as its own.
  for (CAPinfo& r : apList) {
    r.seen = 0;
    r.shown = 0;
    r.updated = 0;
  }
}

void DeviceProtocol::SendProbe() {
  for (unsigned slot = 0; slot < KeySlotCount(); ++slot) sender_.SendDatagram(BuildProbe(KeyTextOf(slot)), {0, slot});
}

DeviceProtocol::UpdateResult DeviceProtocol::Push(const std::vector<CAPinfo*>& records) {
  UpdateResult result;
  std::vector<PushEngine::Request> requests;
  for (CAPinfo* record : records) {
    if (record == nullptr) continue;
    // Its answer to the challenge could not be sent: say so now rather than
    // leave the request unanswered. The record stays as it is.
    if (const std::string_view field = UnsafeSettingsField(*record); !field.empty()) {
      if (owner_)
        owner_->ShowMessage("Device " + record->mac + " not updated: its " + std::string(field) +
                            " holds '$', which the device cannot read.");
      result.refused.push_back(record);
      continue;
    }
    // Its challenge could only be answered under another password's key.
    if (record->keySlot >= KeySlotCount()) {
      if (owner_)
        owner_->ShowMessage("Device " + record->mac +
                            " not updated: the password it answered to is no longer in the list. "
                            "Refresh to find it again.");
      result.refused.push_back(record);
      continue;
    }
    requests.push_back({record, KeyTextOf(record->keySlot)});
    result.sent.push_back(record);
  }
  engine_.Push(requests);
  for (CAPinfo* record : result.sent) {
    record->modified = 0;
    record->updated = 0;
  }
  return result;
}

DeviceProtocol::UpdateResult DeviceProtocol::UpdateSelected(const std::vector<CAPinfo*>& selected) {
  std::vector<CAPinfo*> modified;
  for (CAPinfo* record : selected) {
    if (record != nullptr && record->modified) modified.push_back(record);
  }
  UpdateResult result = Push(modified);
  if (result.sent.empty() && result.refused.empty() && owner_) owner_->ShowMessage(std::string(kNoApUpdated));
  return result;
}

}  // namespace tervane
