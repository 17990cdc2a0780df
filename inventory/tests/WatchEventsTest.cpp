// The watch's events, round after round, from tables of what each round heard.
#include <gtest/gtest.h>

#include <sstream>

#include "WatchEvents.h"

using namespace tervane::inventory;

namespace {

// Rounds are ten seconds apart from a fixed start, so At(3) minus At(0) is 30 seconds. Text
// divides by ten seconds to turn a lastSeen time back into its round number.
Time At(int round) { return Time(std::chrono::seconds(1'700'000'000 + 10 * round)); }

// A round as text: "mac:name" words, e.g. "a:Lobby b:Yard".
std::vector<HeardDevice> Round(const std::string& text) {
  std::vector<HeardDevice> heard;
  std::istringstream in(text);
  std::string word;
  // A word without a colon gives a device with no name setting: "b" becomes MAC "b" carrying only
  // ip. Empty text gives an empty round.
  while (in >> word) {
    const auto colon = word.find(':');
    // Every device gets the same interface and ip, so only the name can differ from round to round
    // and cause a changed event.
    HeardDevice h{word.substr(0, colon), "eth0", {{"ip", "10.0.0.1"}}};
    if (colon != std::string::npos) h.settings["name"] = word.substr(colon + 1);
    heard.push_back(h);
  }
  return heard;
}

// The events as text: "appeared a, changed b name=New(Old), missing c@2".
std::string Text(const std::vector<WatchEvent>& events) {
  std::string out;
  for (const WatchEvent& e : events) {
    if (!out.empty()) out += ", ";
    out += std::string(EventName(e.kind)) + " " + e.mac;
    if (e.kind == WatchEvent::Kind::Changed) {
      // at throws when old lacks a changed field, failing the test. So old must list every changed
      // field, with an empty value where the field was not carried before, as in "name=C()".
      for (const auto& [field, value] : e.fields) out += " " + field + "=" + value + "(" + e.old.at(field) + ")";
    }
    if (e.kind == WatchEvent::Kind::Missing) {
      // A lastSeen of At(3) prints as "@3".
      out += "@" + std::to_string((e.lastSeen - At(0)) / std::chrono::seconds(10));
    }
  }
  return out;
}

struct Case {
  const char* name;
  int missingAfter;
  // Each pair is the text fed to Round and the Text expected for that round's events. An empty
  // string means no events.
  std::vector<std::pair<std::string, std::string>> rounds;  // heard, events expected
};

}  // namespace

TEST(WatchEvents, RoundAfterRound) {
  const std::vector<Case> cases = {
      {"every device of the first round appeared, later ones when they come",
       2,
       {{"a:A b:B", "appeared a, appeared b"}, {"a:A b:B", ""}, {"a:A b:B c:C", "appeared c"}}},
      {"missing after two silent rounds, once, and its last round named",
       2,
       {{"a b", "appeared a, appeared b"}, {"a", ""}, {"a", "missing b@0"}, {"a", ""}, {"a", ""}}},
      {"one silent round is no absence",
       2,
       {{"a b", "appeared a, appeared b"}, {"a", ""}, {"a b", ""}, {"a", ""}, {"a b", ""}}},
      {"a missing device that answers again returned, and changed if its settings did",
       2,
       {{"a:A b:B", "appeared a, appeared b"},
        {"a:A", ""},
        {"a:A", "missing b@0"},
        {"a:A b:B", "returned b"},
        {"a:A", ""},
        {"", "missing b@3"},
        {"", "missing a@4"},
        {"a:X b:B", "returned a, changed a name=X(A), returned b"}}},
      {"changed names the fields with their old values; a field no longer carried is empty",
       2,
       {{"a:A", "appeared a"},
        {"a:B", "changed a name=B(A)"},
        {"a", "changed a name=(B)"},
        {"a:C", "changed a name=C()"}}},
      {"missing after one silent round",
       1,
       {{"a b", "appeared a, appeared b"}, {"b", "missing a@0"}, {"a b", "returned a"}}},
      {"a MAC in other letter case is the same device, and two replies in a round count once",
       2,
       {{"a:A", "appeared a"}, {"A:A", ""}, {"a:B A:C", "changed A name=C(A)"}}},
      {"nothing heard at all", 2, {{"", ""}, {"", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh watch, so devices from earlier cases never carry over. In these
    // cases, missingAfter is the number of silent rounds after which missing is reported.
    WatchEvents watch(c.missingAfter);
    for (std::size_t i = 0; i < c.rounds.size(); ++i) {
      SCOPED_TRACE("round " + std::to_string(i));
      const auto events = watch.Round(At(static_cast<int>(i)), Round(c.rounds[i].first));
      EXPECT_EQ(c.rounds[i].second, Text(events));
      // Every event must carry the time of the round that produced it.
      for (const WatchEvent& e : events) EXPECT_EQ(At(static_cast<int>(i)), e.time);
    }
  }
}

TEST(WatchEvents, EventsCarryTheSettings) {
  WatchEvents watch(1);
  const Settings lobby = {{"ip", "10.0.0.1"}, {"name", "Lobby"}, {"type", "A"}};
  auto appeared = watch.Round(At(0), {{"02:00:00:00:00:01", "eth0", lobby}});
  ASSERT_EQ(1u, appeared.size());
  EXPECT_EQ(lobby, appeared[0].fields);
  auto missing = watch.Round(At(1), {});
  ASSERT_EQ(1u, missing.size());
  // The missing event repeats the settings last heard, and lastSeen names round 0, the last round
  // the device answered.
  EXPECT_EQ(lobby, missing[0].fields);  // what it reported last
  EXPECT_EQ(At(0), missing[0].lastSeen);
  // The device answers on another interface with the same settings. Only one Returned event is
  // expected, so a new interface alone is not a change.
  auto returned = watch.Round(At(2), {{"02:00:00:00:00:01", "eth1", lobby}});
  ASSERT_EQ(1u, returned.size());
  EXPECT_EQ(WatchEvent::Kind::Returned, returned[0].kind);
  EXPECT_EQ(lobby, returned[0].fields);
  // One MAC heard over several rounds stays a single device.
  EXPECT_EQ(1u, watch.deviceCount());
}
