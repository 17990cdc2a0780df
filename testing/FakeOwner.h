#pragma once
// A stand-in for the AP list view: records the calls the protocol makes and
// inserts rows for new records the way the view does.

#include <set>
#include <string>
#include <vector>

#include "DeviceOwner.h"
#include "DeviceProtocol.h"

namespace tervane::testing {

class RecordingSender : public DatagramSender {
 public:
  void SendDatagram(std::string_view bytes, Route route = {}) override {
    sent.emplace_back(bytes);
    via.push_back(route.interfaceIndex);
    keySlots.push_back(route.keySlot);
  }
  void Clear() {
    sent.clear();
    via.clear();
    keySlots.clear();
  }
  std::vector<std::string> sent;
  std::vector<unsigned> via;       // the interface each went through; 0: every probed one
  std::vector<unsigned> keySlots;  // the socket (password) each left from
};

class FakeOwner : public DeviceOwner {
 public:
  void ShowNewDevices() override {
    ++showCalls;
    if (!protocol) return;
    // Inserts rows the way the view does.
    if (CAPinfo* r = protocol->TakeRecordToShow(static_cast<int>(rows.size()))) rows.push_back(r);
  }
  void MarkUpdated(int row) override { updatedRows.push_back(row); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::string KeyText() const override { return keyText; }

  // The records of the selected rows, as the view hands them to an Update.
  std::vector<CAPinfo*> Selected() const {
    std::vector<CAPinfo*> records;
    for (int row : selected) records.push_back(rows.at(static_cast<std::size_t>(row)));
    return records;
  }

  DeviceProtocol* protocol = nullptr;
  std::string keyText = "password";
  std::vector<CAPinfo*> rows;
  std::set<int> selected;
  std::vector<int> updatedRows;
  std::vector<std::string> messages;
  int showCalls = 0;
};

}  // namespace tervane::testing
