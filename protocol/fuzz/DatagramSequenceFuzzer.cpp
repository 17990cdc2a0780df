// Sequences of what reaches the protocol engine: device replies, challenges, update
// acknowledgements and anything else a host on the segment may send (from the device port
// or another, on any interface), mixed with the operator's refreshes, edits and pushes, the
// opening and closing of discovery rounds and the passing of time. Checks that every
// datagram sent is one the engine may send, that a challenge is answered only for a request
// of ours that is recent and unanswered, that an edited value is replaced only once the
// device acknowledged the exchange that sent it, and that every listed device is found by
// its MAC.

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BlowfishCipher.h"
#include "DeviceOwner.h"
#include "DeviceProtocol.h"
#include "MacText.h"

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
  void SendDatagram(std::string_view bytes, Route) override { sent.emplace_back(bytes); }
  std::vector<std::string> sent;
};

// The grid: one row per record shown, in order.
class Owner : public DeviceOwner {
 public:
  void ShowNewDevices() override {
    if (CAPinfo* r = protocol->TakeRecordToShow(static_cast<int>(rows.size()))) rows.push_back(r);
  }
  void MarkUpdated(int) override {}
  void ShowMessage(const std::string&) override {}
  std::string KeyText() const override { return KeyTexts()[key]; }

  DeviceProtocol* protocol = nullptr;
  std::vector<CAPinfo*> rows;
  std::size_t key = 0;
};

// An edit the device has not confirmed: the name typed, and the exchange
// that sent it (0: not sent yet).
struct Edit {
  std::string name;
  std::uint64_t exchange = 0;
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
  std::map<std::string, Edit> edits;  // by MacKey
  std::set<std::uint64_t> answered;   // exchanges whose challenge was answered
  protocol.engine().SetListener([&](const PushExchange& e) {
    // The device confirmed the exchange that sent the edit: its word counts again.
    if (e.outcome != PushOutcome::Acknowledged) return;
    auto it = edits.find(MacKey(e.mac));
    if (it != edits.end() && it->second.exchange == e.id) edits.erase(it);
  });
  auto arrival = [&] {
    return Arrival{in.ConsumeIntegralInRange<unsigned>(0, 2), in.ConsumeBool() ? kDevicePort : std::uint16_t{5000}, 0};
  };
  auto someRecord = [&]() -> CAPinfo* {
    if (protocol.apList.GetCount() == 0) return nullptr;
    return &protocol.apList.GetAt(in.ConsumeIntegral<std::uint16_t>() % protocol.apList.GetCount());
  };

  while (in.remaining_bytes() > 0) {
    sender.sent.clear();
    switch (in.ConsumeIntegralInRange<int>(0, 12)) {
      case 0:
      case 1:
      case 2: {
        const Arrival from = arrival();
        protocol.HandleDatagram(in.ConsumeRandomLengthString(120), from);
        break;
      }
      case 3: {  // a challenge naming a listed device, as the device (or anyone) sends it
        const CAPinfo* r = someRecord();
        if (r == nullptr) break;
        std::string q = in.ConsumeBytesAsString(8);
        q.resize(8, 'q');
        const Arrival from = arrival();
        protocol.HandleDatagram("2" + q + r->mac + in.ConsumeRandomLengthString(8), from);
        break;
      }
      case 4:
        protocol.ClearRoundFlags();
        owner.rows.clear();
        // A new cycle forgets the edits never sent, and those whose exchange is over.
        std::erase_if(edits, [&](const auto& e) {
          const PushExchange* x = protocol.engine().Latest(e.first);
          return e.second.exchange == 0 || x == nullptr || x->id != e.second.exchange;
        });
        break;
      case 5: {  // the operator edits a row
        if (owner.rows.empty()) break;
        CAPinfo* r = owner.rows[in.ConsumeIntegral<std::uint16_t>() % owner.rows.size()];
        r->modified = 1;
        r->devName = in.ConsumeRandomLengthString(8);
        edits[MacKey(r->mac)] = {r->devName, 0};
        break;
      }
      case 6: {  // Update with some rows selected
        std::vector<CAPinfo*> selected;
        const std::uint64_t mask = in.ConsumeIntegral<std::uint64_t>();
        for (std::size_t i = 0; i < owner.rows.size(); ++i)
          if ((mask >> (i % 64)) & 1) selected.push_back(owner.rows[i]);
        const DeviceProtocol::UpdateResult result = protocol.UpdateSelected(selected);
        for (CAPinfo* r : result.sent) {
          const std::string key = MacKey(r->mac);
          const PushExchange* x = protocol.engine().Latest(key);
          Check(x != nullptr && x->sent.devName == r->devName);
          if (auto it = edits.find(key); it != edits.end()) it->second.exchange = x->id;
        }
        break;
      }
      case 7:
        now += std::chrono::milliseconds(in.ConsumeIntegralInRange<int>(0, 8000));
        protocol.engine().Advance();
        break;
      case 8:
        owner.key = in.ConsumeIntegralInRange<std::size_t>(0, KeyTexts().size() - 1);
        break;
      case 9:
        protocol.SendProbe();
        Check(sender.sent.size() == 1 && sender.sent[0] == BuildProbe(KeyTexts()[owner.key]));
        break;
      case 10: {  // an acknowledgement naming a listed device
        const CAPinfo* r = someRecord();
        if (r == nullptr) break;
        const Arrival from = arrival();
        protocol.HandleDatagram("4" + r->mac + in.ConsumeRandomLengthString(8), from);
        break;
      }
      case 11:
        protocol.SetRoundOpen(in.ConsumeBool());
        break;
      case 12: {  // a listed device answers again, with any name
        const CAPinfo* r = someRecord();
        if (r == nullptr) break;
        const Arrival from = arrival();
        protocol.HandleDatagram("SB-1/1/2/" + r->mac + "/" + in.ConsumeRandomLengthString(8) + "/5/6/1/", from);
        break;
      }
    }
    for (const std::string& d : sender.sent) {
      Check(!d.empty());
      switch (d[0]) {
        case '1':
          Check(protocol.apList.FindByMac(d.substr(1)) != nullptr);
          break;
        case '3': {
          Check(d.size() >= 9);
          // Answered only for the waiting request of ours, within its window,
          // with the values it snapshotted, once.
          const std::string rest = d.substr(9);
          bool found = false;
          for (const CAPinfo& r : protocol.apList) {
            const PushExchange* x = protocol.engine().Latest(MacKey(r.mac));
            if (x == nullptr || !x->challenged || *x->challenged != now) continue;
            if (rest.size() < x->mac.size() ||
                !SameMac(rest.substr(0, rest.size() - SettingsText(x->sent).size()), x->mac))
              continue;
            Check(now - x->requested <= kChallengeWindow);
            Check(rest.substr(rest.size() - SettingsText(x->sent).size()) == SettingsText(x->sent));
            Check(answered.insert(x->id).second);
            found = true;
            break;
          }
          Check(found);
          break;
        }
        case '5':
          Check(protocol.apList.FindByMac(d.substr(1)) != nullptr);
          break;
        default: {
          bool probe = false;
          for (const std::string& k : KeyTexts()) probe |= d == BuildProbe(k);
          Check(probe);
        }
      }
    }
    // An edited value stands until the device confirmed the exchange that sent it.
    for (const auto& [key, edit] : edits) {
      const CAPinfo* r = protocol.apList.FindByMac(key);
      Check(r != nullptr && r->devName == edit.name);
    }
  }
  // Every record is found by its MAC (the first of equal MACs).
  for (const CAPinfo& r : protocol.apList) {
    const CAPinfo* found = protocol.apList.FindByMac(r.mac);
    Check(found != nullptr && SameMac(found->mac, r.mac));
  }
  return 0;
}
