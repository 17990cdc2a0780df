#include "DeviceProtocol.h"

#include <array>
#include <optional>

#include "BlowfishCipher.h"
#include "DeviceColumns.h"
#include "DeviceReply.h"
#include "NetInterfaces.h"

namespace tervane {
namespace {

const std::uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// A text that ends at the end of its bytes or at an earlier zero byte.
std::string_view UpToZero(std::string_view s) { return s.substr(0, s.find('\0')); }

// The cipher of a key text. The key schedule costs far more than the few blocks each use
// needs, and a run keeps one password for long: it is built again only for another key.
const BlowfishCipher& CipherOf(std::string_view keyText) {
  thread_local std::string key;
  thread_local std::optional<BlowfishCipher> cipher;
  const std::string_view wanted = DeviceKey(keyText);
  if (!cipher || key != wanted) {
    cipher.emplace(wanted);
    key.assign(wanted);
  }
  return *cipher;
}

}  // namespace

std::string BuildProbe(std::string_view keyText) {
  const BlowfishCipher& cipher = CipherOf(keyText);
  std::string probe(kProbePlainText.size(), '\0');
  cipher.Encrypt(Bytes(kProbePlainText), reinterpret_cast<std::uint8_t*>(probe.data()), probe.size(),
                 kModeCBC);
  return probe;
}

bool IsProbe(std::string_view keyText, std::string_view datagram) {
  if (datagram.size() != kProbePlainText.size()) return false;
  const BlowfishCipher& cipher = CipherOf(keyText);
  std::string plain(kProbePlainText.size(), '\0');
  cipher.Decrypt(Bytes(datagram), reinterpret_cast<std::uint8_t*>(plain.data()), plain.size(), kModeCBC);
  return plain == kProbePlainText;
}

std::optional<ChallengeParts> SplitChallenge(std::string_view datagram) {
  if (datagram.size() < 1 + kChallengeSize) return std::nullopt;
  return ChallengeParts{datagram.substr(1, kChallengeSize), datagram.substr(1 + kChallengeSize)};
}

std::string AnswerChallenge(std::string_view keyText, std::string_view q) {
  if (q.size() < kChallengeSize) return {};
  const BlowfishCipher& cipher = CipherOf(keyText);
  std::array<std::uint8_t, kChallengeSize> x{};
  cipher.Decrypt(Bytes(q.substr(0, kChallengeSize)), x.data(), x.size(), kModeCBC);
  for (auto& b : x) b = static_cast<std::uint8_t>(~b);
  std::string answer(kChallengeSize, '\0');
  cipher.Encrypt(x.data(), reinterpret_cast<std::uint8_t*>(answer.data()), answer.size(), kModeCBC);
  return answer;
}

std::array<const std::string*, 6> SentValues(const CAPinfo& r) {
  return {&r.ip, &r.mask, &r.gateway, &r.devName, &r.channel, &r.dhcp};
}

std::string SettingsText(const CAPinfo& r) {
  std::string text;
  for (const std::string* field : SentValues(r)) {
    text += *field;
    text += '$';
  }
  text += r.reboot ? "1$" : "0$";
  return text;
}

bool SettingsTextUnsafe(const CAPinfo& r) {
  for (const std::string* field : SentValues(r)) {
    if (field->find('$') != std::string::npos) return true;
  }
  return false;
}

std::string_view UnsafeSettingsField(const CAPinfo& r) {
  // The columns of SentValues, in its order.
  static constexpr DeviceColumn kSentColumns[] = {kColIp, kColMask, kColGateway, kColDevName, kColChannel, kColDhcp};
  const auto values = SentValues(r);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i]->find('$') != std::string::npos) return kColumns[kSentColumns[i]].header;
  }
  return {};
}

std::string DeviceProtocol::KeyText() const { return owner_ ? owner_->KeyText() : BuildKeyText(""); }

void DeviceProtocol::HandleDatagram(const std::uint8_t* data, std::size_t length, unsigned arrival) {
  if (length < 1 || length > kReceiveBufferSize || data == nullptr) return;
  std::string_view datagram(reinterpret_cast<const char*>(data), length);
  if (IsDeviceTypeLetter(datagram[0])) {
    HandleDeviceReply(datagram, arrival);
  } else if (IsKind(datagram, MessageKind::Challenge)) {
    HandleChallenge(datagram);
  } else if (IsKind(datagram, MessageKind::UpdateAck)) {
    HandleUpdateAck(datagram);
  }
}

const std::string& DeviceProtocol::NameOfInterface(unsigned index) {
  for (const auto& [i, name] : interfaceNames_)
    if (i == index) return name;
  interfaceNames_.emplace_back(index, InterfaceName(index));
  return interfaceNames_.back().second;
}

void DeviceProtocol::HandleDeviceReply(std::string_view datagram, unsigned arrival) {
  auto reply = ParseDeviceReply(datagram);
  if (!reply) return;
  CAPinfo& fresh = reply->record;
  if (arrival != 0) {
    fresh.interfaceIndex = arrival;
    fresh.interfaceName = NameOfInterface(arrival);
  }
  if (reply->format == ReplyFormat::WithSsid)
    sender_.SendDatagramVia(KindMessage(MessageKind::MacNotice, fresh.mac), arrival);

  if (CAPinfo* known = apList.FindByMac(fresh)) {
    if (!known->seen) ++seenThisCycle_;
    known->Assign(fresh);
    known->seen = 1;
    lastMerged_ = known;
  } else {
    fresh.seen = 1;
    fresh.shown = 0;
    lastMerged_ = apList.AddTail(fresh);
    ++seenThisCycle_;
  }
  if (owner_) owner_->ShowNewDevices();
}

CAPinfo* DeviceProtocol::TakeRecordToShow(int row) {
  CAPinfo* record = lastMerged_;
  if (record == nullptr || !record->seen || record->shown) return nullptr;
  record->row = row;
  record->shown = 1;
  return record;
}

void DeviceProtocol::HandleChallenge(std::string_view datagram) {
  // Eight challenge bytes must follow the kind byte.
  if (datagram.size() < 9) return;
  std::string_view q = datagram.substr(1, 8);
  std::string_view mac = UpToZero(datagram.substr(9));
  // Only the challenge to a request of ours, once, and not long after it.
  const auto request = awaitingChallenge_.find(std::string(mac));
  if (request == awaitingChallenge_.end()) return;
  const bool fresh = now_() - request->second <= kChallengeWindow;
  awaitingChallenge_.erase(request);
  if (!fresh) return;
  CAPinfo* record = apList.FindByMac(mac);
  if (record == nullptr) return;
  // A '$' inside a value would shift every later field on the device.
  if (SettingsTextUnsafe(*record)) return;

  std::string response(1, KindByte(MessageKind::ChallengeResponse));
  response += AnswerChallenge(KeyText(), q);
  response += mac;
  response += SettingsText(*record);
  sender_.SendDatagramVia(response, record->interfaceIndex);
}

void DeviceProtocol::HandleUpdateAck(std::string_view datagram) {
  std::string_view mac = UpToZero(datagram.substr(1, 17));
  CAPinfo* record = apList.FindByMac(mac);
  if (record == nullptr) return;
  record->updated = 1;
  if (owner_) owner_->MarkUpdated(record->row);
}

void DeviceProtocol::ClearRoundFlags() {
  seenThisCycle_ = 0;
  interfaceNames_.clear();  // interfaces may have come and gone since
  for (CAPinfo& r : apList) {
    r.modified = 0;
    r.seen = 0;
    r.shown = 0;
    r.updated = 0;
  }
}

void DeviceProtocol::SendProbe() { sender_.SendDatagram(BuildProbe(KeyText())); }

void DeviceProtocol::SendProbeVia(unsigned interfaceIndex) {
  sender_.SendDatagramVia(BuildProbe(KeyText()), interfaceIndex);
}

void DeviceProtocol::UpdateSelected() {
  if (owner_ == nullptr) return;
  const auto now = now_();
  std::erase_if(awaitingChallenge_, [&](const auto& entry) { return now - entry.second > kChallengeWindow; });
  int sent = 0;
  int refused = 0;
  const int rows = owner_->GridRowCount();
  for (int row = 0; row < rows; ++row) {
    if (!owner_->IsRowSelected(row)) continue;
    CAPinfo* record = owner_->RecordOfRow(row);
    if (record == nullptr || !record->modified) continue;
    // Its answer to the challenge could not be sent: say so now rather
    // than leave the request unanswered. The record stays modified.
    if (const std::string_view field = UnsafeSettingsField(*record); !field.empty()) {
      owner_->ShowMessage("Device " + record->mac + " not updated: its " + std::string(field) +
                          " holds '$', which the device cannot read.");
      ++refused;
      continue;
    }
    sender_.SendDatagramVia(KindMessage(MessageKind::UpdateRequest, record->mac), record->interfaceIndex);
    awaitingChallenge_[record->mac] = now;
    record->modified = 0;
    ++sent;
  }
  if (sent == 0 && refused == 0) owner_->ShowMessage(std::string(kNoApUpdated));
}

}  // namespace tervane
