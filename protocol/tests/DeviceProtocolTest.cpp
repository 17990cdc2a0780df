/*
 * Drives DeviceProtocol through a fixture that pairs it with a RecordingSender and a FakeOwner,
 * the owner pointing back at the protocol so it can take rows as replies merge. Tests feed raw
 * datagrams as if from the device port. They then inspect the device list, the owner's rows and
 * messages, the datagrams sent and the interfaces each went through. The ground covered: parsing
 * and dropping reply formats, length limits, merging by MAC within and across discovery cycles,
 * and the encrypted probe. Also covered: the settings text, update requests, answering a challenge
 * only for our own recent request, accepting acknowledgements, routing per interface, and the
 * round and list-size limits.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "BlowfishCipher.h"
#include "DeviceProtocol.h"
#include "FakeOwner.h"
#include "MacText.h"
#include "SettingsChecks.h"

using namespace tervane;
using namespace tervane::testing;

namespace {

class DeviceProtocolTest : public ::testing::Test {
 protected:
  // Sender and owner are declared before protocol, so both exist when it is built with them.
  // owner.protocol is filled in afterwards so the owner can call back into the protocol.
  DeviceProtocolTest() : protocol(sender, &owner) { owner.protocol = &protocol; }

  // A datagram from a device: from the device port.
  void Receive(std::string_view datagram, unsigned iface = 0) {
    protocol.HandleDatagram(datagram, {iface, kDevicePort, 0});
  }

  // Sends an update request for the listed device of that MAC, as a push from the grid does.
  void Request(const std::string& mac) {
    CAPinfo* record = protocol.apList.FindByMac(mac);
    ASSERT_NE(nullptr, record);
    record->modified = 1;
    protocol.UpdateSelected({record});
    // Clearing the sender lets later assertions see only the traffic that follows the request.
    sender.Clear();
  }

  RecordingSender sender;
  FakeOwner owner;
  DeviceProtocol protocol;
};

// The five fields every format shares, in order: ip, mask, mac, devName, gateway.
const std::string kBody = "10.0.0.2/255.255.255.0/00:11:22:33:44:55/Bridge1/10.0.0.1";

struct ReplyCase {
  std::string name;
  std::string datagram;
  std::string ip, mask, mac, devName, gateway, channel, dhcp, ssid;
  bool notice;
};

}  // namespace

TEST_F(DeviceProtocolTest, RepliesOfEveryFormat) {
  const std::string mac = "00:11:22:33:44:55";
  // Each case gives a datagram and the fields expected once it is merged into an empty protocol.
  // notice marks the cases that must also send "5" plus the MAC back, which here are only the -2
  // format.
  const ReplyCase cases[] = {
      {"base", "A/" + kBody, "10.0.0.2", "255.255.255.0", mac, "Bridge1", "10.0.0.1", "", "", "", false},
      {"base with trailing text", "A/" + kBody + "/more/text", "10.0.0.2", "255.255.255.0", mac, "Bridge1", "10.0.0.1",
       "", "", "", false},
      {"format -1", "SB-1/" + kBody + "/6/1/", "10.0.0.2", "255.255.255.0", mac, "Bridge1", "10.0.0.1", "6", "1", "",
       false},
      {"format -1 ignores the rest", "SB-1/" + kBody + "/6/1/ignored", "10.0.0.2", "255.255.255.0", mac, "Bridge1",
       "10.0.0.1", "6", "1", "", false},
      {"format -2, ssid with slashes", "RB-2/" + kBody + "/11/0/my/ssid", "10.0.0.2", "255.255.255.0", mac, "Bridge1",
       "10.0.0.1", "11", "0", "my/ssid", true},
      {"format -2, empty ssid", "IB-2/" + kBody + "/0/0/", "10.0.0.2", "255.255.255.0", mac, "Bridge1", "10.0.0.1", "0",
       "0", "", true},
      {"-3 is the base format", "AP-3/" + kBody + "/6/1/", "10.0.0.2", "255.255.255.0", mac, "Bridge1", "10.0.0.1", "",
       "", "", false},
      {"trailing spaces in the mac", "A/10.0.0.2/m/" + mac + "  \t/n/g", "10.0.0.2", "m", mac, "n", "g", "", "", "",
       false},
      {"empty fields", "A/////", "", "", "", "", "", "", "", "", false},
      {"zero byte ends the text", std::string("A/1/2/3/4/5\0/junk", 17), "1", "2", "3", "4", "5", "", "", "", false},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh protocol per case makes each reply the only record. Without an owner nothing takes
    // it into a row, hence shown 0 and row -1.
    DeviceProtocol fresh(sender, nullptr);
    sender.sent.clear();
    fresh.HandleDatagram(c.datagram);
    ASSERT_EQ(1u, fresh.apList.GetCount());
    const CAPinfo& r = fresh.apList.GetAt(0);
    // The stored type is the datagram's first byte, whatever format follows.
    EXPECT_EQ(c.datagram[0], r.type);
    EXPECT_EQ(c.ip, r.ip);
    EXPECT_EQ(c.mask, r.mask);
    EXPECT_EQ(c.mac, r.mac);
    EXPECT_EQ(c.devName, r.devName);
    EXPECT_EQ(c.gateway, r.gateway);
    EXPECT_EQ(c.channel, r.channel);
    EXPECT_EQ(c.dhcp, r.dhcp);
    EXPECT_EQ(c.ssid, r.ssid);
    EXPECT_EQ(1, r.seen);
    EXPECT_EQ(0, r.shown);
    EXPECT_EQ(-1, r.row);
    if (c.notice) {
      ASSERT_EQ(1u, sender.sent.size());
      EXPECT_EQ("5" + c.mac, sender.sent[0]);
    } else {
      EXPECT_TRUE(sender.sent.empty());
    }
  }
}

TEST_F(DeviceProtocolTest, RepliesThatAreDropped) {
  const std::string mac = "00:11:22:33:44:55";
  // Each case lacks a separator its format needs, or starts with a byte that is not an accepted
  // type letter.
  const std::pair<const char*, std::string> cases[] = {
      {"base lacking devName's separator", "A/10.0.0.2/255.255.255.0/" + mac + "/Bridge1"},
      {"no separator at all", "A"},
      {"format -1 lacking dhcp's separator", "AP-1/" + kBody + "/6/1"},
      {"format -2 with gateway at the end", "AP-2/" + kBody},
      {"lower-case type letter", "a/" + kBody},
      {"other first byte", "B/" + kBody},
  };
  for (const auto& [name, datagram] : cases) {
    SCOPED_TRACE(name);
    Receive(datagram);
  }
  EXPECT_EQ(0u, protocol.apList.GetCount());
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_EQ(0, owner.showCalls);
}

TEST_F(DeviceProtocolTest, DatagramLengthLimits) {
  // The 12-byte prefix padded to 100 bytes leaves 88 bytes for the gateway, the last field, so
  // exactly 100 bytes is still accepted.
  std::string exact = "A/1/2/mac/4/";
  exact.resize(100, 'g');
  Receive(exact);
  ASSERT_EQ(1u, protocol.apList.GetCount());
  EXPECT_EQ(std::string(88, 'g'), protocol.apList.GetAt(0).gateway);

  std::string tooLong = "A/1/2/other/4/";
  // At 101 bytes, one over, the reply is dropped.
  tooLong.resize(101, 'g');
  Receive(tooLong);
  Receive("");
  // A pointer with a length of 500 is over the limit as well, so only the first reply stays listed
  // and was shown once.
  protocol.HandleDatagram(reinterpret_cast<const std::uint8_t*>("A/1/2/x/4/5"), 500);
  EXPECT_EQ(1u, protocol.apList.GetCount());
  EXPECT_EQ(1, owner.showCalls);
}

TEST_F(DeviceProtocolTest, MergeWithinAndAcrossCycles) {
  Receive("A/" + kBody);
  Receive("S/10.0.0.3/255.0.0.0/other/Client/10.0.0.1");
  ASSERT_EQ(2u, owner.rows.size());
  CAPinfo* bridge = protocol.apList.FindByMac("00:11:22:33:44:55");
  ASSERT_NE(nullptr, bridge);
  EXPECT_EQ(0, bridge->row);

  // The same device answers again in this cycle: its values are taken, one row.
  bridge->reboot = 0;
  Receive("AP-1/10.0.0.9/255.255.255.0/00:11:22:33:44:55/Renamed/10.0.0.1/3/0/");
  EXPECT_EQ(2u, protocol.apList.GetCount());
  EXPECT_EQ(2u, owner.rows.size()) << "no second row";
  EXPECT_EQ("10.0.0.9", bridge->ip);
  EXPECT_EQ("Renamed", bridge->devName);
  // reboot was set to 0 above, and the merged reply brings it back to 1.
  EXPECT_EQ(1, bridge->reboot);
  // shown and row remain from the first merge: the record is not taken into a new row.
  EXPECT_EQ(1, bridge->shown);
  EXPECT_EQ(0, bridge->row);

  // An edit the device has not taken stands: the reply goes beside it.
  bridge->ip = "10.0.0.50";
  bridge->modified = 1;
  Receive("AP-1/10.0.0.9/255.255.255.0/00:11:22:33:44:55/Other/10.0.0.1/3/0/");
  EXPECT_EQ("10.0.0.50", bridge->ip);
  EXPECT_EQ("Renamed", bridge->devName);
  EXPECT_EQ(1, bridge->modified);
  // The device's values are kept in reported while the edited record keeps its own.
  EXPECT_EQ("Other", bridge->reported.devName);

  // A new cycle forgets the edit and lets go of the records; the devices that
  // answer again come back with their values.
  protocol.ClearRoundFlags();
  // Nothing was pushed here, so every record is let go. In ATypedSsidStandsUntilTheNextCycle, by
  // contrast, an acknowledged push keeps one.
  EXPECT_EQ(0u, protocol.apList.GetCount());
  owner.rows.clear();
  Receive("S/10.0.0.3/255.0.0.0/other/Client/10.0.0.1");
  Receive("A/" + kBody);
  ASSERT_EQ(2u, owner.rows.size());
  EXPECT_EQ("00:11:22:33:44:55", owner.rows[1]->mac);
  EXPECT_EQ("10.0.0.2", owner.rows[1]->ip);
  EXPECT_EQ(0, owner.rows[1]->modified + owner.rows[1]->updated);
  // Rows are numbered in showing order within the cycle. The bridge answered second, so it gets
  // row 1.
  EXPECT_EQ(1, owner.rows[1]->row);

  // Macs differing in letter case or padding name one device; its latest text stands.
  Receive("A/1/2/00:11:22:33:44:aa/4/5");
  Receive("A/1/2/00:11:22:33:44:AA/4/5");
  Receive("A/1/2/ 00:11:22:33:44:aA/4/5");
  // The three spellings collapse into one record, so the count is three: other, the bridge and
  // this device, whose MAC is the last text received.
  EXPECT_EQ(3u, protocol.apList.GetCount());
  EXPECT_EQ(3u, owner.rows.size());
  EXPECT_EQ(" 00:11:22:33:44:aA", owner.rows[2]->mac);
}

TEST_F(DeviceProtocolTest, ATypedSsidStandsUntilTheNextCycle) {
  const std::string mac = "00:11:22:33:44:55";
  Receive("RB-2/" + kBody + "/11/0/lab");
  CAPinfo* bridge = protocol.apList.FindByMac(mac);
  ASSERT_NE(nullptr, bridge);
  // Updated and acknowledged: its record outlives the cycle while it is verified.
  Request(mac);
  Receive("2" + std::string(8, 'q') + mac);
  Receive("4" + mac);
  ASSERT_EQ(PushOutcome::Acknowledged, protocol.engine().Latest(MacKey(mac))->outcome);

  bridge->ssid = "guest";  // typed in the grid: never sent, never marks the record
  Receive("RB-2/10.0.0.7/255.255.255.0/" + mac + "/Bridge1/10.0.0.1/11/0/lab");
  EXPECT_EQ("10.0.0.7", bridge->ip) << "the device's values are taken";
  EXPECT_EQ("guest", bridge->ssid) << "beside the typed SSID";
  EXPECT_EQ("lab", bridge->reported.ssid);

  protocol.ClearRoundFlags();
  // The record is looked up again because ClearRoundFlags may remove records.
  bridge = protocol.apList.FindByMac(mac);
  ASSERT_NE(nullptr, bridge) << "kept for its verification";
  ASSERT_EQ("guest", bridge->ssid);
  Receive("RB-2/" + kBody + "/11/0/lab");
  EXPECT_EQ("lab", bridge->ssid) << "a new cycle shows the device's own";
}

TEST(RecordToShow, OnlyTheRecordJustMergedAndOnlyOncePerCycle) {
  RecordingSender sender;
  DeviceProtocol protocol(sender, nullptr);  // no owner: nothing takes rows on its own
  EXPECT_EQ(nullptr, protocol.TakeRecordToShow(0)) << "before any reply";

  protocol.HandleDatagram("A/1/2/first/4/5");
  protocol.HandleDatagram("S/1/2/second/4/5");
  // Only the record most recently merged can be taken. TakeRecordToShow gives it the row number
  // passed and marks it shown.
  CAPinfo* second = protocol.TakeRecordToShow(7);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ("second", second->mac);
  EXPECT_EQ(7, second->row);
  EXPECT_EQ(1, second->shown);
  EXPECT_EQ(nullptr, protocol.TakeRecordToShow(8)) << "already shown";
  EXPECT_EQ(0, protocol.apList.FindByMac("first")->shown) << "only the record just merged";

  protocol.HandleDatagram("4second");  // not a reply: nothing new to show
  EXPECT_EQ(nullptr, protocol.TakeRecordToShow(8));
  protocol.HandleDatagram("S/1/2/second/4/5");  // again in the same cycle
  EXPECT_EQ(nullptr, protocol.TakeRecordToShow(8));

  protocol.ClearRoundFlags();
  protocol.HandleDatagram("S/1/2/second/4/5");
  CAPinfo* again = protocol.TakeRecordToShow(0);
  ASSERT_NE(nullptr, again) << "a new cycle shows it again";
  EXPECT_EQ("second", again->mac);
  EXPECT_EQ(0, again->row);
}

TEST_F(DeviceProtocolTest, ProbeIsTheEncryptedPlainText) {
  protocol.SendProbe();
  ASSERT_EQ(1u, sender.sent.size());
  ASSERT_EQ(8u, sender.sent[0].size());
  // The probe is one 8-byte block, encrypted in CBC mode under the key derived from the owner's
  // key text. Decrypting it with that key must give the fixed plain text.
  BlowfishCipher cipher(DeviceKey(owner.keyText));
  std::string plain(8, '\0');
  cipher.Decrypt(reinterpret_cast<const std::uint8_t*>(sender.sent[0].data()),
                 reinterpret_cast<std::uint8_t*>(plain.data()), 8, kModeCBC);
  EXPECT_EQ("all quve", plain);
}

// ---- Settings push ------------------------------------------------------

TEST(SettingsTextTest, FieldsJoinedByDollar) {
  // SettingsText joins ip, mask, gateway, devName, channel, dhcp and reboot, each followed by '$',
  // so empty fields leave "$$" and channel goes out as typed. SettingsTextUnsafe turns true once a
  // field holds '$', the separator itself.
  CAPinfo r;
  r.ip = "10.0.0.2";
  r.mask = "255.255.255.0";
  r.gateway = "10.0.0.1";
  r.devName = "Bridge1";
  r.channel = "6";
  r.dhcp = "0";
  r.reboot = 1;
  EXPECT_EQ("10.0.0.2$255.255.255.0$10.0.0.1$Bridge1$6$0$1$", SettingsText(r));
  r.channel = "";
  r.dhcp = "";
  r.reboot = 0;
  EXPECT_EQ("10.0.0.2$255.255.255.0$10.0.0.1$Bridge1$$$0$", SettingsText(r));
  r.channel = "Auto";
  EXPECT_EQ("10.0.0.2$255.255.255.0$10.0.0.1$Bridge1$Auto$$0$", SettingsText(r));
  EXPECT_FALSE(SettingsTextUnsafe(r));
  r.devName = "a$b";
  EXPECT_TRUE(SettingsTextUnsafe(r));
}

TEST_F(DeviceProtocolTest, UpdateSelectedSendsTheModifiedRecordsInRowOrder) {
  Receive("A/1/2/mac0/4/5");
  Receive("S/1/2/mac1/4/5");
  Receive("R/1/2/mac2/4/5");
  owner.rows[0]->modified = 1;
  owner.rows[1]->modified = 1;
  owner.rows[2]->modified = 1;
  // Rows are selected in the order 2, 0, yet requests ("1" plus the MAC) go out in row order. The
  // trailing null entry is skipped.
  owner.selected = {2, 0};
  // A row read from a saved document carries no record.
  std::vector<CAPinfo*> selected = owner.Selected();
  selected.push_back(nullptr);

  protocol.UpdateSelected(selected);
  EXPECT_EQ((std::vector<std::string>{"1mac0", "1mac2"}), sender.sent);
  EXPECT_TRUE(owner.messages.empty());
  EXPECT_EQ(0, owner.rows[0]->modified);
  EXPECT_EQ(1, owner.rows[1]->modified) << "not selected";

  sender.Clear();
  // No selected row is still modified, so nothing is sent and the owner gets the message.
  protocol.UpdateSelected(owner.Selected());
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_EQ((std::vector<std::string>{"No AP updated"}), owner.messages);

  // An edit followed by a refresh is not sent.
  owner.rows[1]->modified = 1;
  protocol.ClearRoundFlags();
  // After the refresh the edit is not sent, and a second message is added.
  protocol.UpdateSelected({});
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_EQ(2u, owner.messages.size());
}

TEST_F(DeviceProtocolTest, ChallengeIsAnsweredWithTheTransformedBytesAndSettings) {
  Receive("AP-1/10.0.0.2/255.255.255.0/00:11:22:33:44:55/Bridge1/10.0.0.1/6/0/");
  Request("00:11:22:33:44:55");

  BlowfishCipher cipher(DeviceKey(owner.keyText));
  // The bytes cover zero, 0x7F/0x80 and 0xFE/0xFF, so the bitwise complement is checked at each
  // edge.
  const std::uint8_t x[8] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, 0x55, 0xAA};
  std::string q(8, '\0');
  cipher.Encrypt(x, reinterpret_cast<std::uint8_t*>(q.data()), 8, kModeCBC);

  Receive("2" + q + "00:11:22:33:44:55");
  ASSERT_EQ(1u, sender.sent.size());
  const std::string& response = sender.sent[0];
  ASSERT_GE(response.size(), 9u);
  EXPECT_EQ('3', response[0]);
  // The answer is built by decrypting the challenge back to x, inverting every byte and encrypting
  // the result under the same key.
  std::uint8_t expected[8], notX[8];
  for (int i = 0; i < 8; ++i) notX[i] = static_cast<std::uint8_t>(~x[i]);
  cipher.Encrypt(notX, expected, 8, kModeCBC);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(expected), 8), response.substr(1, 8));
  // After the 8 answer bytes come the MAC and the record's settings text. reboot is 1 by default.
  EXPECT_EQ(
      "00:11:22:33:44:55"
      "10.0.0.2$255.255.255.0$10.0.0.1$Bridge1$6$0$1$",
      response.substr(9));
  EXPECT_EQ(AnswerChallenge(owner.keyText, q), response.substr(1, 8));
  // Only the first 8 challenge bytes count, and extra bytes change nothing.
  EXPECT_EQ(AnswerChallenge(owner.keyText, q), AnswerChallenge(owner.keyText, q + "more"));
  EXPECT_EQ("", AnswerChallenge(owner.keyText, q.substr(0, 7))) << "never reads past its input";
  EXPECT_EQ("", AnswerChallenge(owner.keyText, ""));
}

TEST(SplitChallengeTest, EightBytesAfterTheKindThenTheRest) {
  // A challenge needs the kind byte plus 8 bytes. Whatever follows them is rest, which for a
  // response is the MAC and settings.
  EXPECT_FALSE(SplitChallenge("2" + std::string(7, 'q')));
  const std::string challenge = "2" + std::string(8, 'q');
  auto bare = SplitChallenge(challenge);
  ASSERT_TRUE(bare);
  EXPECT_EQ(std::string(8, 'q'), bare->bytes);
  EXPECT_EQ("", bare->rest);
  const std::string response = "3abcdefghmac1$2$";
  auto full = SplitChallenge(response);
  ASSERT_TRUE(full);
  EXPECT_EQ("abcdefgh", full->bytes);
  EXPECT_EQ("mac1$2$", full->rest);
}

TEST_F(DeviceProtocolTest, ChallengesThatAreNotAnswered) {
  Receive("A/1/2/mac/4/5");
  Request("mac");
  Receive("2" + std::string(7, 'q'));              // fewer than 9 bytes
  Receive("2" + std::string(8, 'q') + "unknown");  // no such device
  EXPECT_TRUE(sender.sent.empty());
  Receive("2" + std::string(8, 'q') + std::string("mac\0tail", 8));  // the mac ends at a zero byte
  ASSERT_EQ(1u, sender.sent.size());
  // The settings come from the record "A/1/2/mac/4/5": ip 1, mask 2, gateway 5, devName 4, empty
  // channel and dhcp, reboot 1, giving "1$2$5$4$$$1$".
  EXPECT_EQ("mac1$2$5$4$$$1$", sender.sent[0].substr(9));
}

TEST_F(DeviceProtocolTest, OnlyTheChallengeToOurOwnRecentRequestIsAnsweredAndOnlyOnce) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  // The protocol's clock is driven by hand so the window's edge can be hit exactly.
  protocol.SetClock([&now] { return now; });
  Receive("A/1/2/m1/4/5");
  Receive("A/1/2/m2/4/5");
  const std::string q(8, 'q');
  sender.sent.clear();

  // A listed device, but no request of ours: someone else's challenge, not answered.
  Receive("2" + q + "m1");
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_EQ(1u, protocol.IgnoredCount(IgnoreReason::ChallengeRefused));

  Request("m1");
  Receive("2" + q + "m2");  // another device than the one asked
  EXPECT_TRUE(sender.sent.empty());
  // Exactly kChallengeWindow after the request is still inside, so the window's end is inclusive.
  now += kChallengeWindow;
  Receive("2" + q + "m1");  // at the end of the window: still ours
  EXPECT_EQ(1u, sender.sent.size());
  Receive("2" + q + "m1");  // a second challenge to the same request
  EXPECT_EQ(1u, sender.sent.size());

  Request("m2");
  // One millisecond past the window, and the challenge is refused.
  now += kChallengeWindow + std::chrono::milliseconds(1);
  Receive("2" + q + "m2");  // too late
  EXPECT_TRUE(sender.sent.empty());
  Request("m2");  // a new request opens a new window
  Receive("2" + q + "m2");
  EXPECT_EQ(1u, sender.sent.size());
}

TEST_F(DeviceProtocolTest, UpdateAckMarksTheRecordAndItsRow) {
  const std::string mac = "00:11:22:33:44:55";  // 17 characters
  Receive("S/1/2/zz/4/5");
  // The reply's MAC carries trailing spaces, which the merge trims, so the plain MAC finds this
  // record.
  Receive("A/1/2/" + mac + "   /4/5");
  Request(mac);
  Receive("2" + std::string(8, 'q') + mac);
  Receive("4" + mac + "trailing bytes");  // 30 bytes: only 1..17 are the mac
  // Row 1, because zz was shown first at row 0.
  EXPECT_EQ((std::vector<int>{1}), owner.updatedRows);
  EXPECT_EQ(1, protocol.apList.FindByMac(mac)->updated);

  Receive("4zz");  // nobody pushed to it
  Receive("4unknown");
  Receive("4");
  EXPECT_EQ((std::vector<int>{1}), owner.updatedRows);
  EXPECT_EQ(0, protocol.apList.FindByMac("zz")->updated);
  // Three refusals: zz had no push, unknown is not listed, and a bare "4" names nothing.
  EXPECT_EQ(3u, protocol.IgnoredCount(IgnoreReason::AckRefused));
}

// ---- Checks before a value is stored ---------------------------------------

TEST(SettingsChecks, AddressVerdicts) {
  // Refused means the text does not split into four parts. NotValid means it does, but a part is
  // empty, not a number, negative, or above 255.
  const std::pair<std::string, AddressVerdict> cases[] = {
      {"192.168.1.1", AddressVerdict::Valid},
      {"0.0.0.0", AddressVerdict::Valid},
      {" 10.0.0.1", AddressVerdict::Valid},    // stored as typed
      {"10.0.0.1/24", AddressVerdict::Valid},  // the number is read from the part's start
      {"192.168.1.300", AddressVerdict::NotValid},
      {"192.168.1.a", AddressVerdict::NotValid},
      {"192..1.1", AddressVerdict::NotValid},  // an empty part
      {"-1.0.0.0", AddressVerdict::NotValid},
      {"1.2.3.99999999999999999999999", AddressVerdict::NotValid},
      {"192.168.1", AddressVerdict::Refused},
      {"1.2.3.4.5", AddressVerdict::Refused},
      {"", AddressVerdict::Refused},
      {std::string(40, '1') + ".1.1.1", AddressVerdict::NotValid},  // long texts are checked whole
  };
  for (const auto& [text, verdict] : cases) EXPECT_EQ(verdict, CheckAddress(text)) << text;
}

TEST(SettingsChecks, LeadingNumbers) {
  // Leading spaces and a sign are accepted and digits are read until the first other character.
  // Without digits the result is 0. A valid name is 1 to 32 characters long.
  const std::pair<const char*, long> cases[] = {
      {"6", 6}, {" 7", 7}, {"+7", 7}, {"-3", -3}, {"11abc", 11}, {"Auto", 0}, {"", 0}, {"x7", 0}, {"-", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(value, LeadingNumber(text)) << text;
  EXPECT_TRUE(ValidNameLength(std::string(32, 'n')));
  EXPECT_FALSE(ValidNameLength(std::string(33, 'n')));
  EXPECT_FALSE(ValidNameLength(""));
}

TEST_F(DeviceProtocolTest, AnswersGoThroughTheInterfaceTheDeviceLastAnsweredOn) {
  const unsigned lo = 1;        // loopback's index on every Linux host
  const unsigned gone = 99999;  // an interface that has vanished since
  Receive("RB-2/" + kBody + "/11/0/ssid", lo);
  Receive("A/1/2/other/4/5");  // arrival not told
  ASSERT_EQ(2u, owner.rows.size());
  CAPinfo& device = *owner.rows[0];
  EXPECT_EQ(lo, device.interfaceIndex);
  EXPECT_EQ("lo", device.interfaceName);
  EXPECT_EQ(0u, owner.rows[1]->interfaceIndex);
  EXPECT_EQ("", owner.rows[1]->interfaceName);
  ASSERT_EQ(1u, sender.sent.size());
  EXPECT_EQ(
      "5"
      "00:11:22:33:44:55",
      sender.sent[0]);
  EXPECT_EQ(lo, sender.via[0]) << "the notice goes back where the reply came from";

  // Heard on a second interface: still one record and one row, now there.
  Receive("A/" + kBody, gone);
  EXPECT_EQ(2u, protocol.apList.GetCount());
  EXPECT_EQ(2u, owner.rows.size());
  EXPECT_EQ(gone, device.interfaceIndex);

  sender.Clear();
  device.modified = 1;
  owner.rows[1]->modified = 1;
  owner.selected = {0, 1};
  protocol.UpdateSelected(owner.Selected());
  Receive("2" + std::string(8, 'q') + "00:11:22:33:44:55", lo);  // not where the request went
  Receive("2" + std::string(8, 'q') + "00:11:22:33:44:55", gone);
  // Three datagrams go out: the two requests and one answer. The challenge arriving on lo is not
  // answered, because the request went out on gone.
  ASSERT_EQ(3u, sender.sent.size());
  EXPECT_EQ((std::vector<unsigned>{gone, 0u, gone}), sender.via)
      << "requests and the challenge response go where each device last answered; unknown: everywhere";
  EXPECT_EQ('3', sender.sent[2][0]);
}

TEST_F(DeviceProtocolTest, DevicesSeenThisCycleCountEachDeviceOnce) {
  Receive("A/1/2/mac0/4/5");
  Receive("A/1/2/mac0/4/5");
  Receive("S/1/2/mac1/4/5");
  // The repeated mac0 reply counts once, so two devices are seen.
  EXPECT_EQ(2u, protocol.seenThisCycle());
  protocol.ClearRoundFlags();
  EXPECT_EQ(0u, protocol.seenThisCycle());
  Receive("S/1/2/mac1/4/5");  // known from the last cycle, new to this one
  EXPECT_EQ(1u, protocol.seenThisCycle());
}

TEST_F(DeviceProtocolTest, RecordHoldingDollarGetsNoRequestButAMessage) {
  // The device itself reported the '$': its answer to a challenge could
  // never be sent, so no request goes out for it.
  Receive("SB-1/10.0.0.2/255.255.255.0/mac0/Bad$Name/10.0.0.1/6/1/");
  Receive("SB-1/10.0.0.3/255.255.255.0/mac1/Good/10.0.0.1/6$/1/");
  Receive("SB-1/10.0.0.4/255.255.255.0/mac2/Fine/10.0.0.1/6/1/");
  sender.Clear();
  for (CAPinfo* r : owner.rows) r->modified = 1;
  owner.selected = {0, 1, 2};

  protocol.UpdateSelected(owner.Selected());
  // mac0 is refused for its name and mac1 for its channel, so only mac2 is sent.
  EXPECT_EQ((std::vector<std::string>{"1mac2"}), sender.sent);
  EXPECT_EQ((std::vector<std::string>{"Device mac0 not updated: its Dev Name holds '$', which the device cannot read.",
                                      "Device mac1 not updated: its Ch holds '$', which the device cannot read."}),
            owner.messages);
  EXPECT_EQ(1, owner.rows[0]->modified) << "still waiting for a value that can be sent";

  // Nothing else selected: the refusal is the only message.
  owner.messages.clear();
  owner.selected = {0};
  protocol.UpdateSelected(owner.Selected());
  EXPECT_EQ(1u, owner.messages.size());
}

TEST_F(DeviceProtocolTest, AnUpdateThatSendsNothingKeepsTheLastRunsLateAcknowledgements) {
  const std::string mac = "00:11:22:33:44:55";
  auto t = std::chrono::steady_clock::now();
  protocol.SetClock([&t] { return t; });
  Receive("A/" + kBody);
  Request(mac);
  Receive("2" + std::string(8, 'q') + mac);  // challenge answered
  // Six seconds pass without an acknowledgement, and Advance marks the exchange NoAnswer.
  t += std::chrono::seconds(6);
  protocol.engine().Advance();
  ASSERT_EQ(PushOutcome::NoAnswer, protocol.engine().Latest(MacKey(mac))->outcome);
  // No new exchange starts, so the late acknowledgement still matches the old one and is accepted.
  protocol.UpdateSelected({});  // "No AP updated"
  const DatagramEvent late = protocol.HandleDatagram("4" + mac, {0, kDevicePort, 0});
  EXPECT_EQ(DatagramEvent::Kind::AckAccepted, late.kind) << PushVerdictText(late.verdict);
}

TEST_F(DeviceProtocolTest, RepliesAreTakenOnlyWhileARoundIsOpenAndUpToTheListsLimit) {
  protocol.SetRoundOpen(false);
  Receive("A/1/2/early/4/5");
  EXPECT_EQ(0u, protocol.apList.GetCount()) << "nobody asked";
  EXPECT_EQ(1u, protocol.IgnoredCount(IgnoreReason::NoRoundOpen));
  protocol.SetRoundOpen(true);
  // With a limit of 2, m3 is refused as a third device. M1 matches m1 and updates its devName to
  // 9.
  protocol.SetMaxDevices(2);
  Receive("A/1/2/m1/4/5");
  Receive("A/1/2/m2/4/5");
  Receive("A/1/2/m3/4/5");
  Receive("A/1/2/M1/9/5");  // a known device still answers
  EXPECT_EQ(2u, protocol.apList.GetCount());
  EXPECT_EQ("9", protocol.apList.FindByMac("m1")->devName);
  // Only m3 counts as refused, and ClearRoundFlags resets the count.
  EXPECT_EQ(1u, protocol.refusedThisCycle());
  protocol.ClearRoundFlags();
  EXPECT_EQ(0u, protocol.refusedThisCycle());
}
