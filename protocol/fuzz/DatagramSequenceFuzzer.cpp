// Sequences of what reaches the protocol engine: device replies, challenges, update
// acknowledgements and anything else a host on the segment may send, mixed with the
// operator's refreshes, edits and pushes and the passing of time. Checks that every
// datagram sent is one the engine may send, that a challenge is answered only for a request
// of ours that is recent and unanswered, and that every listed device is found by its MAC.

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "BlowfishCipher.h"
#include "DeviceOwner.h"
#include "DeviceProtocol.h"

using namespace tervane;
using Clock = std::chrono::steady_clock;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A few passwords, their key texts built once for the whole run.
const std::vector<std::string>& KeyTexts() {
  static const std::vector<std::string> texts = {BuildKeyText("kerbo"), BuildKeyText(""),
                                                 BuildKeyText("a much longer password")};
  return texts;
}

class Sender : public DatagramSender {
 public:
  void SendDatagram(std::string_view bytes) override { sent.emplace_back(bytes); }
  std::vector<std::string> sent;
};

// The grid: one row per record shown, in order; any rows may be selected.
class Owner : public DeviceOwner {
 public:
  void ShowNewDevices() override {
    for (CAPinfo& r : protocol->apList) {
      if (r.seen && !r.shown) {
        r.row = static_cast<int>(rows.size());
        r.shown = 1;
        rows.push_back(&r);
      }
    }
  }
  void MarkUpdated(int) override {}
  int GridRowCount() const override { return static_cast<int>(rows.size()); }
  bool IsRowSelected(int row) const override { return (selectMask >> (row % 64)) & 1; }
  CAPinfo* RecordOfRow(int row) const override { return rows.at(static_cast<std::size_t>(row)); }
  void ShowMessage(const std::string&) override {}
  std::string KeyText() const override { return KeyTexts()[key]; }

  DeviceProtocol* protocol = nullptr;
  std::vector<CAPinfo*> rows;
  std::uint64_t selectMask = 0;
  std::size_t key = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Sender sender;
  Owner owner;
  DeviceProtocol protocol(sender, &owner);
  owner.protocol = &protocol;
  Clock::time_point now{};
  protocol.SetClock([&now] { return now; });
  // MAC -> when our request for it went out, while no challenge to it was answered.
  std::map<std::string, Clock::time_point> requested;

  while (in.remaining_bytes() > 0) {
    sender.sent.clear();
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
      case 1:
      case 2: {
        const std::string datagram = in.ConsumeRandomLengthString(120);
        protocol.HandleDatagram(datagram);
        break;
      }
      case 3: {  // a challenge naming a listed device, as the device (or anyone) sends it
        if (protocol.apList.GetCount() == 0) break;
        const CAPinfo& r = protocol.apList.GetAt(in.ConsumeIntegral<std::uint16_t>() % protocol.apList.GetCount());
        std::string q = in.ConsumeBytesAsString(8);
        q.resize(8, 'q');
        protocol.HandleDatagram("2" + q + r.mac + in.ConsumeRandomLengthString(8));
        break;
      }
      case 4:
        protocol.ClearRoundFlags();
        owner.rows.clear();
        break;
      case 5: {  // the operator edits a row
        if (owner.rows.empty()) break;
        CAPinfo* r = owner.rows[in.ConsumeIntegral<std::uint16_t>() % owner.rows.size()];
        r->modified = 1;
        if (in.ConsumeBool()) r->devName = in.ConsumeRandomLengthString(8);
        break;
      }
      case 6:
        owner.selectMask = in.ConsumeIntegral<std::uint64_t>();
        protocol.UpdateSelected();
        break;
      case 7:
        now += std::chrono::milliseconds(in.ConsumeIntegralInRange<int>(0, 8000));
        break;
      case 8:
        owner.key = in.ConsumeIntegralInRange<std::size_t>(0, KeyTexts().size() - 1);
        break;
      case 9:
        protocol.SendProbe();
        Check(sender.sent.size() == 1 && sender.sent[0] == BuildProbe(KeyTexts()[owner.key]));
        break;
    }
    for (const std::string& d : sender.sent) {
      Check(!d.empty());
      switch (d[0]) {
        case '1':
          Check(protocol.apList.FindByMac(d.substr(1)) != nullptr);
          requested[d.substr(1)] = now;
          break;
        case '3': {
          Check(d.size() >= 9);
          // Answered only for a request of ours still waiting, and only once.
          bool found = false;
          for (auto it = requested.begin(); it != requested.end(); ++it) {
            if (d.compare(9, it->first.size(), it->first) == 0 &&
                now - it->second <= kChallengeWindow) {
              const CAPinfo* r = protocol.apList.FindByMac(it->first);
              if (r != nullptr && d.substr(9) == it->first + SettingsText(*r)) {
                requested.erase(it);
                found = true;
                break;
              }
            }
          }
          Check(found);
          break;
        }
        case '5':
          Check(protocol.apList.FindByMac(d.substr(1)) != nullptr);
          break;
        default:
          Check(d == BuildProbe(KeyTexts()[owner.key]));
      }
    }
  }
  // Every record is found by its MAC (the first of equal MACs).
  for (const CAPinfo& r : protocol.apList) {
    const CAPinfo* found = protocol.apList.FindByMac(r.mac);
    Check(found != nullptr && found->mac == r.mac);
  }
  return 0;
}
