/*
 * Turns each probe round into appeared, changed, missing and returned events by comparing it with
 * the devices remembered from earlier rounds. Round first clears every remembered device's heard
 * flag. It then collapses replies that share a MacKey, adds or updates each heard device, and
 * counts silent rounds for the rest. Events are gathered per key in an ordered map, so the result
 * follows key order. The devices_ map persists across calls, and no device is ever removed from
 * it.
 */
#include "WatchEvents.h"

#include <algorithm>
#include <unordered_map>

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

// Clamped so that a count of 0 or -3 becomes 1, which makes a device missing after its first
// silent round.
WatchEvents::WatchEvents(int missingAfter) : missingAfter_(std::max(1, missingAfter)) {}

std::vector<WatchEvent> WatchEvents::Round(Time when, const std::vector<HeardDevice>& heard) {
  // Without this reset, a device heard in an earlier round would be skipped by the silence loop
  // below.
  for (auto& [key, d] : devices_) d.heard = false;
  // A device heard twice in a round counts once, the later reply.
  std::unordered_map<std::string, const HeardDevice*> latest;
  latest.reserve(heard.size());
  // The pointer refers into heard, which outlives this call's use of it.
  for (const HeardDevice& h : heard) latest[MacKey(h.mac)] = &h;

  // Each device's events of this round, by key for the order they are told in.
  std::map<std::string, std::vector<WatchEvent>> events;
  for (const auto& [key, h] : latest) {
    auto [it, added] = devices_.try_emplace(key);
    Device& d = it->second;
    if (added) {
      events[key].push_back({WatchEvent::Kind::Appeared, h->mac, when, h->settings, {}, {}});
    } else {
      if (d.missing) events[key].push_back({WatchEvent::Kind::Returned, h->mac, when, h->settings, {}, {}});
      if (d.settings != h->settings) {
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
        events[key].push_back(std::move(changed));
        d.settings = h->settings;
      }
    }
    if (added) d.settings = h->settings;
    if (d.mac != h->mac) d.mac = h->mac;
    d.lastSeen = when;
    d.silentRounds = 0;
    d.missing = false;
    d.heard = true;
  }

  for (auto& [key, d] : devices_) {
    if (d.heard) continue;
    ++d.silentRounds;
    // With missingAfter_ at 2, the first silent round counts 1 and reports nothing. The second
    // reaches 2 and reports Missing. A third reports nothing, because missing is already set.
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
