/*
 * Tests the device list and its records. CAPinfo starts with fixed defaults, SetMac trims trailing
 * whitespace while the constructor keeps the text as given, and Assign copies device values but
 * leaves the target's grid place (shown, updated, row) alone. The APList tests check that AddTail
 * clears grid fields and that its pointers stay valid across thousands of later additions. They
 * also check that FindByMac ignores letter case and end padding, returns the first of equal keys,
 * and follows MAC changes made through returned pointers, iterators, GetAt or RemoveIf. MacKey and
 * SameMac are checked last, as the normalisation that lookup relies on.
 */
#include <gtest/gtest.h>

#include "APList.h"
#include "MacText.h"

using namespace tervane;

TEST(CAPinfo, DefaultsAndMacTrimming) {
  CAPinfo r;
  EXPECT_EQ(0, r.modified);
  EXPECT_EQ(0, r.seen);
  EXPECT_EQ(0, r.shown);
  EXPECT_EQ(0, r.updated);
  EXPECT_EQ(-1, r.row);
  EXPECT_EQ(1, r.reboot);
  EXPECT_EQ(0, r.type);
  EXPECT_TRUE(r.ip.empty() && r.mac.empty() && r.channel.empty() && r.dhcp.empty());

  // Every kind of trailing whitespace here (space, tab, CR, LF, VT, FF) is stripped. A text of
  // only spaces becomes empty.
  r.SetMac("00:11:22:33:44:55 \t\r\n\v\f");
  EXPECT_EQ("00:11:22:33:44:55", r.mac);
  r.SetMac("   ");
  EXPECT_EQ("", r.mac);
  // The constructor stores the MAC exactly as given, leading or trailing spaces included, unlike
  // SetMac.
  EXPECT_EQ(" lead", CAPinfo(" lead").mac);
  EXPECT_EQ("key ", CAPinfo("key ").mac) << "key-only records keep their text";

  r.SetType('S');
  EXPECT_EQ('S', r.type);
  // 0xC1 is 193, and stored in a signed type it reads back as 193 - 256 = -63.
  r.SetType(static_cast<char>(0xC1));
  EXPECT_EQ(-63, r.type) << "sign-extended";
}

TEST(CAPinfo, AssignCopiesDeviceValuesButNotGridPlace) {
  CAPinfo from;
  from.ip = "10.0.0.2";
  from.mac = "m";
  from.mask = "255.0.0.0";
  from.gateway = "10.0.0.1";
  from.devName = "Bridge1";
  from.channel = "6";
  from.dhcp = "1";
  from.ssid = "net";
  from.type = 'A';
  from.reboot = 0;
  from.modified = 1;
  from.seen = 1;
  from.shown = 1;
  from.updated = 1;
  from.row = 4;
  from.interfaceIndex = 3;
  from.interfaceName = "eth1";

  // The target's grid fields are set apart from the source's (shown 0 vs 1, updated 0 vs 1, row 9
  // vs 4), so the checks can tell they were kept.
  CAPinfo to;
  to.shown = 0;
  to.updated = 0;
  to.row = 9;
  to.Assign(from);
  EXPECT_EQ("10.0.0.2", to.ip);
  EXPECT_EQ("255.0.0.0", to.mask);
  EXPECT_EQ("10.0.0.1", to.gateway);
  EXPECT_EQ("Bridge1", to.devName);
  EXPECT_EQ("6", to.channel);
  EXPECT_EQ("1", to.dhcp);
  EXPECT_EQ("net", to.ssid);
  EXPECT_EQ('A', to.type);
  EXPECT_EQ(0, to.reboot);
  EXPECT_EQ(1, to.modified);
  EXPECT_EQ(1, to.seen);
  EXPECT_EQ(3u, to.interfaceIndex);
  EXPECT_EQ("eth1", to.interfaceName);
  EXPECT_EQ(0, to.shown);
  EXPECT_EQ(0, to.updated);
  EXPECT_EQ(9, to.row);

  to = to;  // self-assignment changes nothing
  EXPECT_EQ("10.0.0.2", to.ip);
}

TEST(APList, AddTailStartsFreshAndPointersStayValid) {
  APList list;
  CAPinfo r;
  r.mac = "first";
  r.shown = 1;
  r.row = 3;
  r.seen = 1;
  // AddTail stores a copy with shown cleared and row reset to -1 but keeps seen, so a record
  // enters the list with no place in the grid.
  CAPinfo* first = list.AddTail(r);
  EXPECT_EQ(0, first->shown);
  EXPECT_EQ(-1, first->row);
  EXPECT_EQ(1, first->seen);

  // Five thousand more additions, yet first must still point at the same record, so records keep
  // stable addresses as the list grows.
  for (int i = 0; i < 5000; ++i) {
    CAPinfo more;
    more.mac = "mac" + std::to_string(i);
    list.AddTail(more);
  }
  EXPECT_EQ(first, list.FindByMac("first"));
  EXPECT_EQ("first", first->mac);
  EXPECT_EQ(5001u, list.GetCount());
  // FindByMac also accepts a CAPinfo. mac0 was the second record added, hence index 1.
  EXPECT_EQ(&list.GetAt(1), list.FindByMac(CAPinfo("mac0")));
}

TEST(APList, FindByMacNamesTheDeviceWhateverTheCaseAndReturnsTheFirst) {
  APList list;
  CAPinfo a;
  a.mac = "aa:bb";
  a.ip = "first";
  list.AddTail(a);
  CAPinfo other;
  other.mac = "AA:BC";
  list.AddTail(other);
  CAPinfo upper;
  upper.mac = "AA:BB";
  upper.ip = "second";
  list.AddTail(upper);  // a duplicate added by hand: the first still wins

  EXPECT_EQ(3u, list.GetCount());
  // Each spelling differs from the stored key only in case or end padding. Each must reach index 0
  // (ip "first"), not the later duplicate at index 2.
  for (const char* key : {"aa:bb", "AA:BB", "aA:Bb", " aa:bb", "aa:bb \t"}) {
    ASSERT_NE(nullptr, list.FindByMac(key)) << key;
    EXPECT_EQ("first", list.FindByMac(key)->ip) << key;
  }
  EXPECT_EQ(&list.GetAt(1), list.FindByMac("aa:bc"));
  // A prefix, an inner space and an empty key match nothing: apart from case and end trimming, the
  // comparison is exact.
  EXPECT_EQ(nullptr, list.FindByMac("aa:b"));
  EXPECT_EQ(nullptr, list.FindByMac("aa: bb"));
  EXPECT_EQ(nullptr, list.FindByMac(""));

  // A key changed in place is no longer found by its old text, and is found by its new one.
  list.GetAt(1).mac = "cc";
  EXPECT_EQ(nullptr, list.FindByMac("AA:BC"));
  EXPECT_EQ(&list.GetAt(1), list.FindByMac("CC"));
}

TEST(APList, RemoveIfKeepsTheOthersInOrderAndFindable) {
  APList list;
  for (const char* mac : {"m0", "m1", "m2", "m3"}) {
    CAPinfo r;
    r.mac = mac;
    list.AddTail(r);
  }
  // Indexes 1 and 3 go. The survivors shift down, so m2 moves from index 2 to 1 and lookup must
  // follow that move.
  list.RemoveIf([](const CAPinfo& r) { return r.mac == "m1" || r.mac == "m3"; });
  ASSERT_EQ(2u, list.GetCount());
  EXPECT_EQ("m0", list.GetAt(0).mac);
  EXPECT_EQ("m2", list.GetAt(1).mac);
  EXPECT_EQ(&list.GetAt(1), list.FindByMac("M2"));
  EXPECT_EQ(nullptr, list.FindByMac("m3"));
}

TEST(APList, MacIndexFollowsChangesThroughEveryMutableAccess) {
  APList list;
  for (const char* mac : {"m0", "m1", "m2", "m3"}) {
    CAPinfo r;
    r.mac = mac;
    list.AddTail(r);
  }
  CAPinfo* found = list.FindByMac("m1");
  ASSERT_NE(nullptr, found);
  found->mac = "x1";  // through a pointer the list returned
  EXPECT_EQ(found, list.FindByMac("x1"));
  EXPECT_EQ(nullptr, list.FindByMac("m1"));

  for (CAPinfo& r : list) {  // through an iterator
    if (r.mac == "m3") r.mac = "m0";
  }
  EXPECT_EQ(&list.GetAt(0), list.FindByMac("m0")) << "the first of equal texts still wins";
  // Renaming index 0 leaves the record at index 3 as the only m0, so lookup must now land there.
  list.GetAt(0).mac = "y0";
  EXPECT_EQ(&list.GetAt(3), list.FindByMac("m0"));
  EXPECT_EQ(&list.GetAt(0), list.FindByMac("y0"));

  CAPinfo* added = list.AddTail(CAPinfo("new"));  // through the pointer AddTail returned
  added->mac = "z";
  EXPECT_EQ(added, list.FindByMac("z"));
}

namespace tervane {
namespace {

// MacKey upper-cases ASCII letters and trims both ends. SameMac treats two texts as one device
// when case and end padding are all that differ.
TEST(MacKeyTest, NamesOneDeviceWhateverTheCaseAndThePadding) {
  const struct {
    const char* text;
    const char* key;
  } cases[] = {
      {"02:00:5e:00:00:aa", "02:00:5E:00:00:AA"},
      {"02:00:5E:00:00:aA", "02:00:5E:00:00:AA"},
      {" 02:00:5E:00:00:AA", "02:00:5E:00:00:AA"},
      {"02:00:5E:00:00:AA\t\r\n", "02:00:5E:00:00:AA"},
      {"", ""},
      {"  ", ""},
      {"a b", "A B"},    // only the ends are trimmed
      {"\xe9", "\xe9"},  // Latin-1 letters stay as they are
  };
  for (const auto& c : cases) EXPECT_EQ(MacKey(c.text), c.key) << c.text;
  EXPECT_TRUE(SameMac("02:00:5e:00:00:aa", " 02:00:5E:00:00:AA"));
  EXPECT_FALSE(SameMac("02:00:5E:00:00:AA", "02:00:5E:00:00:AB"));
}

}  // namespace
}  // namespace tervane
