// The push engine against a scripted segment with a fake clock: each row of
// the table is a sequence of events and the outcome every device must reach.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "DeviceColumns.h"
#include "DeviceProtocol.h"
#include "EditRules.h"
#include "FakeOwner.h"
#include "MacText.h"

namespace tervane {
namespace {

using testing::FakeOwner;
using testing::RecordingSender;
using namespace std::chrono_literals;

// A source port other than kDevicePort; challenges and acknowledgements from it stand for
// datagrams the engine must not believe.
constexpr std::uint16_t kForeignPort = 40000;

// A simulated segment: a DeviceProtocol sending through a RecordingSender, reporting to a
// FakeOwner, reading time from `now`, and telling each decided outcome to a listener that appends
// it under the device's MAC in `decided`.
class Segment {
 public:
  // The clock and listener lambdas capture this, so a Segment must stay where it was built; each
  // test creates one on the stack and never copies it.
  Segment() : protocol(sender, &owner) {
    owner.protocol = &protocol;
    protocol.SetClock([this] { return now; });
    protocol.engine().SetListener([this](const PushExchange& e) { decided[e.mac].push_back(OutcomeText(e)); });
  }

  // A device's reply in the form that carries channel and DHCP.
  void Reply(const std::string& mac, const std::string& name, unsigned iface = 0, const std::string& ip = "10.0.0.2") {
    // The reply arrives from kDevicePort on interface `iface`; its fields are separated by '/',
    // with channel 6 and DHCP 1 after the gateway.
    protocol.HandleDatagram("SB-1/" + ip + "/255.255.255.0/" + mac + "/" + name + "/10.0.0.1/6/1/",
                            {iface, kDevicePort, 0});
  }
  // FindByMac is dereferenced without a check, so the MAC must have been heard through Reply
  // first.
  CAPinfo& Record(const std::string& mac) { return *protocol.apList.FindByMac(mac); }
  void Edit(const std::string& mac, int column, const std::string& value) {
    CAPinfo& r = Record(mac);
    // Edits go through the grid rule with the cell's current text as the old text, as typing
    // would; a refused edit is reported as a fatal failure.
    ASSERT_TRUE(ApplyEdit(r, column, value, CellText(r, column), EditMode::Grid).stored);
  }
  void Update(const std::vector<std::string>& macs) {
    std::vector<CAPinfo*> records;
    for (const auto& m : macs) records.push_back(&Record(m));
    protocol.UpdateSelected(records);
  }
  // The challenge a device sends, as it arrived: how many responses went out for it.
  int Challenge(const std::string& mac, std::uint16_t port = kDevicePort, unsigned iface = 0) {
    const std::size_t before = Responses();
    protocol.HandleDatagram("2" + std::string(8, 'q') + mac, {iface, port, 0});
    return static_cast<int>(Responses() - before);
  }
  void Ack(const std::string& mac, std::uint16_t port = kDevicePort, unsigned iface = 0) {
    protocol.HandleDatagram("4" + mac, {iface, port, 0});
  }
  // The clock moves before Advance so that the engine sees the new time when it checks its
  // deadlines.
  void Advance(std::chrono::milliseconds ms) {
    now += ms;
    protocol.engine().Advance();
  }
  std::size_t Responses() const {
    std::size_t n = 0;
    for (const auto& d : sender.sent) n += IsKind(d, MessageKind::ChallengeResponse);
    return n;
  }
  std::string LastResponseSettings() const {
    for (auto it = sender.sent.rbegin(); it != sender.sent.rend(); ++it)
      if (IsKind(*it, MessageKind::ChallengeResponse)) return it->substr(1 + kChallengeSize);
    return {};
  }
  std::string Outcome(const std::string& mac) const {
    const PushExchange* e = protocol.engine().Latest(MacKey(mac));
    return e ? OutcomeText(*e) : "none";
  }

  RecordingSender sender;
  FakeOwner owner;
  DeviceProtocol protocol;
  TimePoint now = TimePoint{} + 1h;
  // Every outcome is kept, not only the last, so a sequence can check that one was told only once.
  std::map<std::string, std::vector<std::string>> decided;  // every outcome each device was told
};

struct Sequence {
  const char* name;
  std::function<void(Segment&)> events;
  std::map<std::string, std::string> outcomes;  // device -> the outcome it must reach
  int responses;                                // challenge responses sent in all
};

// Two devices on the segment, heard before anything is pushed.
void TwoDevices(Segment& s) {
  s.Reply("AA", "alpha");
  s.Reply("BB", "bravo");
}

// The two devices, and AA renamed "new" and pushed.
void PushNewName(Segment& s) {
  TwoDevices(s);
  s.Edit("AA", kColDevName, "new");
  s.Update({"AA"});
}

// Timings the rows rely on: after an acknowledgement, 1000ms brings the verification probe and
// 3000ms more without a reply ends in "not verified"; 5000ms without a challenge ends in "no
// challenge", and 5000ms after an unacknowledged challenge in "no answer". A row that stops before
// these ends in "waiting" or, once acknowledged, "acknowledged".
const Sequence kSequences[] = {
    {"confirmed and reporting the values sent",
     [](Segment& s) {
       PushNewName(s);
       s.Challenge("AA");
       s.Ack("AA");
       s.Advance(1000ms);  // the verification probe goes out
       s.Reply("AA", "new");
     },
     {{"AA", "verified"}, {"BB", "none"}},
     1},
    {"confirmed but reporting another name",
     [](Segment& s) {
       PushNewName(s);
       s.Challenge("AA");
       s.Ack("AA");
       s.Advance(1000ms);
       // The device is heard after the probe but with its old name, so the verdict names the field
       // that differs.
       s.Reply("AA", "alpha");
     },
     {{"AA", "not verified: name"}},
     1},
    {"a reply before the verification probe is not the verdict",
     [](Segment& s) {
       PushNewName(s);
       s.Challenge("AA");
       s.Ack("AA");
       s.Reply("AA", "alpha");  // from before the device applied
       s.Advance(1000ms);
       s.Reply("AA", "new");
     },
     {{"AA", "verified"}},
     1},
    {"confirmed, then silent to the verification probe",
     [](Segment& s) {
       PushNewName(s);
       s.Challenge("AA");
       s.Ack("AA");
       s.Advance(1000ms);
       s.Advance(3000ms);
     },
     {{"AA", "not verified: no answer to the verification probe"}},
     1},
    {"never challenged",
     [](Segment& s) {
       PushNewName(s);
       s.Advance(5000ms);
     },
     {{"AA", "no challenge"}},
     0},
    {"challenged, never confirmed",
     [](Segment& s) {
       PushNewName(s);
       s.Challenge("AA");
       s.Advance(5000ms);
     },
     {{"AA", "no answer"}},
     1},
    {"a late acknowledgement still counts",
     [](Segment& s) {
       PushNewName(s);
       s.Challenge("AA");
       s.Advance(5000ms);
       // The challenge wait is already over, yet this acknowledgement still leads to the
       // verification probe and a verified outcome.
       s.Ack("AA");
       s.Advance(1000ms);
       s.Reply("AA", "new");
     },
     {{"AA", "verified"}},
     1},
    {"an acknowledgement before the challenge is not believed",
     [](Segment& s) {
       PushNewName(s);
       // Arrives before any challenge was answered, so it is ignored and the later challenge ends
       // without an answer.
       s.Ack("AA");
       s.Challenge("AA");
       s.Advance(5000ms);
     },
     {{"AA", "no answer"}},
     1},
    {"an acknowledgement from another port is not believed",
     [](Segment& s) {
       PushNewName(s);
       s.Challenge("AA");
       s.Ack("AA", kForeignPort);
       s.Advance(5000ms);
     },
     {{"AA", "no answer"}},
     1},
    {"a challenge forged from another port is not answered, the device's own is",
     [](Segment& s) {
       PushNewName(s);
       EXPECT_EQ(0, s.Challenge("AA", kForeignPort));
       EXPECT_EQ(1, s.Challenge("AA"));
       s.Ack("AA");
     },
     {{"AA", "acknowledged"}},
     1},
    {"a challenge on another interface than the request's is not answered",
     [](Segment& s) {
       s.Reply("AA", "alpha", 2);
       s.Edit("AA", kColDevName, "new");
       s.Update({"AA"});
       // The device was heard only on interface 2; a challenge arriving on interface 3 draws
       // nothing, the one on 2 is answered.
       EXPECT_EQ(0, s.Challenge("AA", kDevicePort, 3));
       EXPECT_EQ(1, s.Challenge("AA", kDevicePort, 2));
     },
     {{"AA", "waiting"}},
     1},
    {"a second challenge to one request is not answered",
     [](Segment& s) {
       PushNewName(s);
       s.Challenge("AA");
       s.Challenge("AA");
     },
     {{"AA", "waiting"}},
     1},
    {"a challenge after the window is not answered",
     [](Segment& s) {
       PushNewName(s);
       // The clock passes the challenge window without Advance, so the late challenge reaches an
       // engine that has not yet timed out the request; it still draws no response, and the
       // Advance after it gives "no challenge".
       s.now += kChallengeWindow + 1ms;
       s.Challenge("AA");
       s.protocol.engine().Advance();
     },
     {{"AA", "no challenge"}},
     0},
    {"an acknowledgement for a device nobody pushed to changes nothing",
     [](Segment& s) {
       PushNewName(s);
       // BB was not in the Update: its acknowledgements and challenge draw no response, leave its
       // updated count at 0 and report no updated row to the owner.
       s.Ack("BB");
       s.Challenge("BB");
       s.Ack("BB");
       EXPECT_EQ(0, s.Record("BB").updated);
       EXPECT_TRUE(s.owner.updatedRows.empty());
     },
     {{"AA", "waiting"}, {"BB", "none"}},
     0},
    {"acknowledgements in another order than the requests, and repeated",
     [](Segment& s) {
       TwoDevices(s);
       s.Edit("AA", kColDevName, "new-a");
       s.Edit("BB", kColDevName, "new-b");
       s.Update({"AA", "BB"});
       s.Challenge("BB");
       s.Challenge("AA");
       s.Ack("BB");
       s.Ack("BB");
       s.Ack("AA");
       EXPECT_EQ(1u, s.decided["BB"].size()) << "one acknowledgement counted once";
       s.Advance(1000ms);
       s.Reply("BB", "new-b");
       s.Reply("AA", "new-a");
     },
     {{"AA", "verified"}, {"BB", "verified"}},
     2},
    {"a device heard on two interfaces is acknowledged once",
     [](Segment& s) {
       s.Reply("AA", "alpha", 1);
       s.Reply("AA", "alpha", 2);
       s.Edit("AA", kColDevName, "new");
       s.Update({"AA"});
       // Heard on interfaces 1 and 2; the acknowledgement on 2 settles the exchange, and the one
       // on 1 after it is not counted again.
       s.Challenge("AA", kDevicePort, 2);
       s.Ack("AA", kDevicePort, 2);
       s.Ack("AA", kDevicePort, 1);
       EXPECT_EQ((std::vector<std::string>{"acknowledged"}), s.decided["AA"]);
     },
     {{"AA", "acknowledged"}},
     1},
    {"a second Update while the first waits keeps the first's exchanges",
     [](Segment& s) {
       TwoDevices(s);
       s.Edit("AA", kColDevName, "new-a");
       s.Update({"AA"});
       // BB's push starts 2000ms after AA's, so the Advance of 3000ms below reaches AA's 5000ms
       // but not BB's.
       s.Advance(2000ms);
       s.Edit("BB", kColDevName, "new-b");
       s.Update({"BB"});
       s.Challenge("AA");
       s.Ack("AA");
       s.Advance(3000ms);  // AA's wait is over; BB's goes on
     },
     {{"AA", "acknowledged"}, {"BB", "waiting"}},
     1},
    {"a device in both Updates is sent its newest values",
     [](Segment& s) {
       TwoDevices(s);
       s.Edit("AA", kColDevName, "first");
       s.Update({"AA"});
       // AA is pushed again before any challenge; the single response must carry the newest name.
       s.Edit("AA", kColDevName, "second");
       s.Update({"AA"});
       s.Challenge("AA");
       EXPECT_NE(std::string::npos, s.LastResponseSettings().find("$second$"));
       s.Ack("AA");
       s.Advance(1000ms);
       s.Reply("AA", "second");
     },
     {{"AA", "verified"}},
     1},
};

class PushSequences : public ::testing::TestWithParam<Sequence> {};

TEST_P(PushSequences, ReachTheirOutcomes) {
  const Sequence& sequence = GetParam();
  Segment segment;
  sequence.events(segment);
  for (const auto& [mac, outcome] : sequence.outcomes) EXPECT_EQ(outcome, segment.Outcome(mac)) << mac;
  EXPECT_EQ(static_cast<std::size_t>(sequence.responses), segment.Responses());
}

INSTANTIATE_TEST_SUITE_P(Engine, PushSequences, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// An edit is replaced only by what the device reports after it confirmed the
// exchange that sent it: verification replies of other devices, and replies
// to devices left without answer, leave the edits standing.
TEST(PushEdits, StandUntilTheDeviceConfirmsThem) {
  Segment s;
  s.Reply("AA", "alpha");
  s.Reply("BB", "bravo");
  s.Reply("CC", "charlie");
  s.Edit("AA", kColDevName, "new-a");
  s.Edit("BB", kColDevName, "kept-b");  // edited, never sent
  s.Edit("CC", kColDevName, "kept-c");
  s.Update({"AA", "CC"});
  s.Challenge("AA");
  s.Ack("AA");
  s.Advance(1000ms);
  // The verification probe's replies, the others' before and after AA's.
  s.Reply("BB", "bravo");
  s.Reply("CC", "charlie");
  s.Reply("AA", "new-a");
  s.Reply("BB", "bravo");
  EXPECT_EQ("verified", s.Outcome("AA"));
  EXPECT_EQ("kept-b", s.Record("BB").devName);
  EXPECT_EQ(1, s.Record("BB").modified);
  EXPECT_EQ("bravo", s.Record("BB").reported.devName) << "what the device reports is kept beside the edit";
  EXPECT_EQ("kept-c", s.Record("CC").devName) << "sent, not confirmed";

  s.Advance(5000ms);  // CC is left without answer
  // CC was never challenged, so its wait ends as "no challenge", and its reply afterwards leaves
  // the edit in place.
  EXPECT_EQ("no challenge", s.Outcome("CC"));
  s.Reply("CC", "charlie");
  EXPECT_EQ("kept-c", s.Record("CC").devName);
  EXPECT_EQ("new-a", s.Record("AA").devName);

  // Once confirmed, the device's word is taken again.
  s.Reply("AA", "renamed-on-the-device");
  // AA's exchange was verified, so a later report that differs from the sent name replaces the
  // record's name.
  EXPECT_EQ("renamed-on-the-device", s.Record("AA").devName);
}

// The '$' is set directly on the record, past ApplyEdit, which refuses it; UpdateSelected then
// sends nothing, tells the owner once why, keeps the record marked and opens no exchange.
TEST(PushEdits, ARecordHoldingDollarIsNeverSent) {
  Segment s;
  s.Reply("AA", "alpha");
  s.Record("AA").devName = "a$b";
  s.Record("AA").modified = 1;
  s.Update({"AA"});
  EXPECT_EQ(0u, s.sender.sent.size());
  ASSERT_EQ(1u, s.owner.messages.size());
  EXPECT_EQ("Device AA not updated: its Dev Name holds '$', which the device cannot read.", s.owner.messages[0]);
  EXPECT_EQ(1, s.Record("AA").modified);
  EXPECT_EQ("none", s.Outcome("AA"));
}

// DifferingFields compares only what a reply format carries: Base leaves channel and DHCP out,
// WithChannel holds them to the report, and a sent "Auto" matches a reported channel "0".
TEST(PushEdits, VerificationDoesNotClaimFieldsTheDeviceDoesNotReport) {
  CAPinfo sent;
  sent.ip = "10.0.0.2";
  sent.channel = "6";
  sent.dhcp = "1";
  DeviceValues reported;
  reported.ip = "10.0.0.2";
  EXPECT_TRUE(DifferingFields(sent, reported, ReplyFormat::Base).empty());
  EXPECT_EQ((std::vector<std::string>{"channel", "dhcp"}), DifferingFields(sent, reported, ReplyFormat::WithChannel));
  reported.channel = "0";
  sent.channel = "Auto";
  reported.dhcp = "1";  // a DHCP value the device reports is held to it
  EXPECT_TRUE(DifferingFields(sent, reported, ReplyFormat::WithChannel).empty()) << "Auto is channel 0";
  reported.ip = "10.0.0.3";
  EXPECT_EQ((std::vector<std::string>{"ip"}), DifferingFields(sent, reported, ReplyFormat::WithSsid));
}

}  // namespace
}  // namespace tervane
