#pragma once
// What a watch of the segment tells after each probe round: a device appeared,
// changed its reported settings, went missing (silent for a number of rounds
// in a row) or returned. Plain C++: the rounds come from whoever probes
// (tervanectl watch, Tervane's View > Watch), and nothing is forgotten.

#include <map>
#include <string>
#include <vector>

#include "Inventory.h"

namespace tervane::inventory {

struct WatchEvent {
  enum class Kind { Appeared, Changed, Missing, Returned };
  Kind kind = Kind::Appeared;
  std::string mac;  // the device's own text, as last heard
  Time time{};      // the round's
  // Appeared, Returned: the settings reported. Changed: the new values of the
  // fields that changed (empty where a field is no longer carried), with their
  // old values in `old`. Missing: the settings last reported.
  Settings fields;
  Settings old;
  Time lastSeen{};  // Missing: the last round that heard it
};

// "appeared", "changed", "missing", "returned"
const char* EventName(WatchEvent::Kind kind);

class WatchEvents {
 public:
  // A device is missing after `missingAfter` silent rounds in a row (at least 1).
  explicit WatchEvents(int missingAfter = 2);

  // The events of one round, in MAC order (letter case aside). A device heard
  // for the first time appeared; one reported missing and heard again
  // returned, then changed if its settings differ from those last heard.
  std::vector<WatchEvent> Round(Time when, const std::vector<HeardDevice>& heard);

  std::size_t deviceCount() const { return devices_.size(); }

 private:
  struct Device {
    std::string mac;
    Settings settings;
    Time lastSeen{};
    int silentRounds = 0;
    bool missing = false;
    bool heard = false;  // in the round being judged
  };
  int missingAfter_;
  std::map<std::string, Device> devices_;  // by MacKey
};

}  // namespace tervane::inventory
