#include "WatchEvents.h"

#include <algorithm>

#include "MacText.h"

namespace tervane::inventory {

const char* EventName(WatchEvent::Kind kind) {
  switch (kind) {
    case WatchEvent::Kind::Appeared:
      return "appeared";
    case WatchEvent::Kind::Changed:
      return "changed";
    case WatchEvent::Kind::Missing:
      return "missing";
    case WatchEvent::Kind::Returned:
      return "returned";
  }
  return "";
}

WatchEvents::WatchEvents(int missingAfter) : missingAfter_(std::max(1, missingAfter)) {}

std::vector<WatchEvent> WatchEvents::Round(Time when, const std::vector<HeardDevice>& heard) {
  for (auto& [key, d] : devices_) d.heard = false;
  // Each device's events of this round; a device heard twice counts once, the later reply.
  std::map<std::string, std::vector<WatchEvent>> events;
  std::map<std::string, const HeardDevice*> latest;
  for (const HeardDevice& h : heard) latest[MacKey(h.mac)] = &h;

  for (const auto& [key, h] : latest) {
    auto [it, added] = devices_.try_emplace(key);
    Device& d = it->second;
    std::vector<WatchEvent>& mine = events[key];
    if (added) {
      mine.push_back({WatchEvent::Kind::Appeared, h->mac, when, h->settings, {}, {}});
    } else {
      if (d.missing) mine.push_back({WatchEvent::Kind::Returned, h->mac, when, h->settings, {}, {}});
      WatchEvent changed{WatchEvent::Kind::Changed, h->mac, when, {}, {}, {}};
      for (const auto& [field, value] : h->settings) {
        auto was = d.settings.find(field);
        if (was == d.settings.end() || was->second != value) {
          changed.fields[field] = value;
          changed.old[field] = was == d.settings.end() ? std::string() : was->second;
        }
      }
      for (const auto& [field, value] : d.settings) {
        if (!h->settings.count(field)) {
          changed.fields[field] = {};
          changed.old[field] = value;
        }
      }
      if (!changed.fields.empty()) mine.push_back(std::move(changed));
    }
    d.mac = h->mac;
    d.settings = h->settings;
    d.lastSeen = when;
    d.silentRounds = 0;
    d.missing = false;
    d.heard = true;
  }

  for (auto& [key, d] : devices_) {
    if (d.heard) continue;
    ++d.silentRounds;
    if (!d.missing && d.silentRounds >= missingAfter_) {
      d.missing = true;
      events[key].push_back({WatchEvent::Kind::Missing, d.mac, when, d.settings, {}, d.lastSeen});
    }
  }

  std::vector<WatchEvent> out;
  for (auto& [key, mine] : events) {
    for (WatchEvent& e : mine) out.push_back(std::move(e));
  }
  return out;
}

}  // namespace tervane::inventory
