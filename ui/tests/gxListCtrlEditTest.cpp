// Editing the AP grid: what a click opens, what a commit stores and marks,
// how the keys move between cells, and that editor keys stay in the editor.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "CCheckBox.h"
#include "CInPlaceList.h"
#include "GridFixture.h"
#include "Latin1.h"
#include "gxEditCell.h"

namespace tervane::testing {
namespace {

using EditTest = GridFixture;

// Names the kind of in-place editor that holds keyboard focus after an action; Nothing covers the
// grid itself and any other widget.
enum class Opens { Nothing, Text, List, Check };

// Classifies QApplication's focus widget by qobject_cast against the three editor classes, so an
// expectation of Nothing after a commit shows that focus left the editor, not that the editor
// object is gone.
Opens WhatHasFocus() {
  QWidget* focus = QApplication::focusWidget();
  if (qobject_cast<gxEditCell*>(focus)) return Opens::Text;
  if (qobject_cast<CInPlaceList*>(focus)) return Opens::List;
  if (qobject_cast<CCheckBox*>(focus)) return Opens::Check;
  return Opens::Nothing;
}

// One click on row 0: the column clicked, the edit-labels setting, the editor expected, and
// whether the click itself flips the dhcp or reboot field.
struct ClickCase {
  int column;
  bool editLabels;
  Opens opens;
  bool togglesDhcp;
  bool togglesReboot;
};

class ClickTest : public GridFixture, public ::testing::WithParamInterface<ClickCase> {};

// The first click on the Mac cell makes row 0 current, and the values are read only after it, so
// any change compared below comes from the second click alone.
TEST_P(ClickTest, OpensTheColumnsEditorAndTogglesChecks) {
  const ClickCase& c = GetParam();
  grid->SetEditLabels(c.editLabels);
  // Row 1 first, so that the Ch click lands on the focused row.
  Click(0, kColMac);
  // dhcp is kept as a string and reboot as an int, matching the record's fields, so each
  // comparison sees any change in value.
  const std::string dhcp = Record(0).dhcp;
  const int reboot = Record(0).reboot;
  Click(0, c.column);
  EXPECT_EQ(WhatHasFocus(), c.opens);
  EXPECT_EQ(Record(0).dhcp != dhcp, c.togglesDhcp);
  EXPECT_EQ(Record(0).reboot != reboot, c.togglesReboot);
  // The row must be marked exactly when a check flipped; text and list editors only open at the
  // click and store nothing until they commit.
  EXPECT_EQ(Record(0).modified != 0, c.togglesDhcp || c.togglesReboot);
  // The click on the edited column must not move the current row away from 0.
  EXPECT_EQ(grid->m_nCurRow, 0);
}

// Type and Mac open nothing, the five text columns open a text box, Ch opens the list, and Dhcp
// and Reboot open a check box and flip at the click. The last three cases show that with edit
// labels off, text and list columns open nothing while the Dhcp check still opens and flips.
INSTANTIATE_TEST_SUITE_P(Columns, ClickTest,
                         ::testing::Values(ClickCase{kColType, true, Opens::Nothing, false, false},
                                           ClickCase{kColMac, true, Opens::Nothing, false, false},
                                           ClickCase{kColIp, true, Opens::Text, false, false},
                                           ClickCase{kColMask, true, Opens::Text, false, false},
                                           ClickCase{kColGateway, true, Opens::Text, false, false},
                                           ClickCase{kColDevName, true, Opens::Text, false, false},
                                           ClickCase{kColSsid, true, Opens::Text, false, false},
                                           ClickCase{kColChannel, true, Opens::List, false, false},
                                           ClickCase{kColDhcp, true, Opens::Check, true, false},
                                           ClickCase{kColReboot, true, Opens::Check, false, true},
                                           ClickCase{kColIp, false, Opens::Nothing, false, false},
                                           ClickCase{kColChannel, false, Opens::Nothing, false, false},
                                           ClickCase{kColDhcp, false, Opens::Check, true, false}));

// Row 0 starts at "1", and the click already stores "0" with the box unchecked. Space checks the
// box again, and leaving stores the box's own state "1", not a second flip. The row stays marked
// even though the field ends where it began, and a check cell shows no text.
TEST_F(EditTest, CheckBoxShowsTheToggledStateAndCommitsItsOwnState) {
  ASSERT_EQ(Record(0).dhcp, "1");
  Click(0, kColDhcp);
  auto* box = Open<CCheckBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(Record(0).dhcp, "0");
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_TRUE(box->isChecked());
  grid->setFocus();
  Settle();
  EXPECT_EQ(Record(0).dhcp, "1");
  EXPECT_EQ(Record(0).modified, 1);
  EXPECT_TRUE(grid->GetItemText(0, kColDhcp).isEmpty());
}

// The characters '&' and '(' neither toggle the box nor become its label, and the same box stays
// open.
TEST_F(EditTest, CheckBoxIgnoresTypedCharacters) {
  Click(1, kColReboot);
  auto* box = Open<CCheckBox>();
  ASSERT_NE(box, nullptr);
  const bool before = box->isChecked();
  QTest::keyClicks(box, "&(");
  EXPECT_EQ(box->isChecked(), before);
  EXPECT_EQ(Open<CCheckBox>(), box);
  EXPECT_TRUE(box->text().isEmpty());
}

// --- Channel list ---------------------------------------------------------

struct ChannelCase {
  int row;  // 0 is the 'A' row
  const char* cell;
  // The expected list length: 11 for the access-point row, which lists "1" to "11", and 12 for
  // other rows, where "Auto" comes first.
  int itemCount;
  const char* preselected;  // nullptr: nothing
};

class ChannelItemsTest : public GridFixture, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ChannelItemsTest, ListsAndPreselectsPerRowType) {
  const ChannelCase& c = GetParam();
  // The channel is set before the clicks, so the list is built from this text.
  Record(c.row).channel = c.cell;
  Click(c.row, kColMac);
  Click(c.row, kColChannel);
  auto* list = Open<CInPlaceList>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), c.itemCount);
  // The first entry tells the two list kinds apart: "Auto" when there are 12 entries, "1" when
  // there are 11. Both end at "11".
  EXPECT_EQ(list->itemText(0), c.itemCount == 12 ? "Auto" : "1");
  EXPECT_EQ(list->itemText(list->count() - 1), "11");
  if (c.preselected) {
    EXPECT_EQ(list->currentText(), c.preselected);
  } else {
    EXPECT_EQ(list->currentIndex(), -1);
  }
}

// The channel text is read leniently: " 11x" preselects "11" and "0" preselects "Auto". "12" is
// outside every list, and "Auto" on row 0 is no entry of that row's list, so both leave the
// current index at -1.
INSTANTIATE_TEST_SUITE_P(Rows, ChannelItemsTest,
                         ::testing::Values(ChannelCase{0, "6", 11, "6"}, ChannelCase{1, "6", 12, "6"},
                                           ChannelCase{2, "6", 12, "6"}, ChannelCase{1, "Auto", 12, "Auto"},
                                           ChannelCase{1, "0", 12, "Auto"}, ChannelCase{1, " 11x", 12, "11"},
                                           ChannelCase{0, "Auto", 11, nullptr}, ChannelCase{1, "12", 12, nullptr}));

TEST_F(EditTest, AnEmptyChannelShowsAutoAndOpensTheList) {
  // A device whose reply carries no channel: automatic, as the cell says.
  Record(1).channel.clear();
  // The record holds an empty string, yet the cell reads "Auto".
  EXPECT_EQ(grid->GetItemText(1, kColChannel), "Auto");
  Click(1, kColMac);
  Click(1, kColChannel);
  auto* list = Open<CInPlaceList>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->currentText(), "Auto");
}

// Choosing "3" with Return stores and marks. Row 2's channel stays "Auto" in the second half, yet
// closing the list without a change still sets modified, unlike row 0's list without a selection
// further down.
TEST_F(EditTest, ChannelListCommitsTheChosenEntryAndAlwaysMarks) {
  Click(1, kColMac);
  Click(1, kColChannel);
  auto* list = Open<CInPlaceList>();
  ASSERT_NE(list, nullptr);
  list->setCurrentIndex(list->findText("3"));
  QTest::keyClick(list, Qt::Key_Return);
  Settle();
  EXPECT_EQ(Record(1).channel, "3");
  EXPECT_EQ(grid->GetItemText(1, kColChannel), "3");
  EXPECT_EQ(Record(1).modified, 1);

  // The mark is cleared first, so a 1 afterwards can only come from closing this list.
  Record(2).modified = 0;
  Click(2, kColMac);
  Click(2, kColChannel);
  ASSERT_NE(Open<CInPlaceList>(), nullptr);
  grid->setFocus();  // closed without a change
  Settle();
  EXPECT_EQ(Record(2).channel, "Auto");
  EXPECT_EQ(Record(2).modified, 1);
}

// A choice made while the popup is open, followed by hiding the popup, both stores "9" and closes
// the editor without any key press.
TEST_F(EditTest, ChoosingFromTheOpenDropDownEndsTheEdit) {
  Click(1, kColMac);
  Click(1, kColChannel);
  auto* list = Open<CInPlaceList>();
  ASSERT_NE(list, nullptr);
  list->showPopup();
  list->setCurrentIndex(list->findText("9"));
  list->hidePopup();
  Settle();
  EXPECT_EQ(Record(1).channel, "9");
  EXPECT_EQ(WhatHasFocus(), Opens::Nothing);
}

TEST_F(EditTest, ChannelClickedWithTheMouseIsStored) {
  Click(1, kColMac);
  Click(1, kColChannel);
  auto* list = Open<CInPlaceList>();
  ASSERT_NE(list, nullptr);
  // Open the drop-down part as the operator does, then click "7" in it.
  QTest::mouseClick(list, Qt::LeftButton, {}, list->rect().center());
  QAbstractItemView* popup = list->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->window()));
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  // The row index of "7" is looked up by text, because the list may or may not start with "Auto".
  const QModelIndex seven = popup->model()->index(list->findText("7"), 0);
  popup->scrollTo(seven);  // five entries show at a time
  // Aims at the horizontal middle of the viewport on the row of "7". The assert makes sure the
  // point really lies inside the visible part before clicking.
  const QPoint at(popup->viewport()->width() / 2, popup->visualRect(seven).center().y());
  ASSERT_TRUE(popup->viewport()->rect().contains(at));
  // The pointer is moved to the point before pressing, as a real mouse would arrive there first.
  QTest::mouseMove(popup->viewport(), at);
  QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, at);
  Settle();
  Settle();
  EXPECT_EQ(Record(1).channel, "7");
  EXPECT_EQ(grid->GetItemText(1, kColChannel), "7");
  EXPECT_EQ(WhatHasFocus(), Opens::Nothing) << "choosing an entry ends the edit";
}

// Row 0's list has no "Auto", so it opens with no selection. Closing it unchanged stores nothing
// and leaves modified at 0, whereas closing row 2's list unchanged marks the row.
TEST_F(EditTest, ChannelListWithoutSelectionLeavesTheChannel) {
  // "Auto" is no entry of an access point's list.
  Record(0).channel = "Auto";
  Click(0, kColMac);
  Click(0, kColChannel);
  ASSERT_NE(Open<CInPlaceList>(), nullptr);
  grid->setFocus();
  Settle();
  EXPECT_EQ(Record(0).channel, "Auto");
  EXPECT_EQ(grid->GetItemText(0, kColChannel), "Auto");
  EXPECT_EQ(Record(0).modified, 0);
}

// --- Commit rules -----------------------------------------------------------

struct CommitCase {
  // Used as the generated test name by the instantiation's name lambda.
  const char* name;
  int row;
  int column;
  QString typed;
  // false means the refused text leaves both the cell and the record field as they were.
  bool stored;  // cell and record field take the text
  bool modified;
  const char* message;  // nullptr: none
  // The expected dhcp field afterwards. Rows 0 and 3 start at "1" and row 1 starts at "0".
  const char* dhcpAfter;
};

// Maps a text or list column to the record field it edits. Every other column yields an empty
// string, so Field comparisons there are always equal.
std::string Field(const CAPinfo& r, int column) {
  switch (column) {
    case kColIp:
      return r.ip;
    case kColMask:
      return r.mask;
    case kColGateway:
      return r.gateway;
    case kColDevName:
      return r.devName;
    case kColSsid:
      return r.ssid;
    case kColChannel:
      return r.channel;
    default:
      return {};
  }
}

class CommitTest : public GridFixture, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(CommitTest, StoresMarksOrRefuses) {
  const CommitCase& c = GetParam();
  // Both the cell and the field are captured before typing, so a refusal can be checked against
  // exactly what was there.
  const QString oldCell = grid->GetItemText(c.row, c.column);
  const std::string oldField = Field(Record(c.row), c.column);
  TypeInto(c.row, c.column, c.typed);
  if (c.stored) {
    // The cell shows the record: a channel that reads as 0 as "Auto".
    const QString shown = c.column == kColChannel ? FromLatin1(ChannelText(ToLatin1(c.typed))) : c.typed;
    EXPECT_EQ(grid->GetItemText(c.row, c.column), shown);
    EXPECT_EQ(Field(Record(c.row), c.column), ToLatin1(c.typed));
  } else {
    EXPECT_EQ(grid->GetItemText(c.row, c.column), oldCell);
    EXPECT_EQ(Field(Record(c.row), c.column), oldField);
  }
  EXPECT_EQ(Record(c.row).modified != 0, c.modified);
  // A refusal yields either exactly one message or, for the silent cases, none at all; an accepted
  // text yields none.
  EXPECT_EQ(messages, c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{});
  EXPECT_EQ(Record(c.row).dhcp, c.dhcpAfter);
}

// The messages are compared verbatim with what the grid reports, wording included.
const char* const kBadAddress = "The address not valid";
const char* const kBadSsid = "SSID must not be empty and not more than 32 chars";
const char* const kDollar = "The value must not contain '$'";

INSTANTIATE_TEST_SUITE_P(
    Cells, CommitTest,
    ::testing::Values(
        CommitCase{"NewIpSwitchesDhcpOff", 0, kColIp, "192.168.1.1", true, true, nullptr, "0"},
        CommitCase{"NewIpWithoutDhcp", 1, kColIp, "192.168.1.1", true, true, nullptr, "0"},
        CommitCase{"SameIpDoesNotMark", 0, kColIp, "10.0.0.9", true, false, nullptr, "1"},
        CommitCase{"PartAbove255", 0, kColIp, "192.168.1.300", false, false, kBadAddress, "1"},
        CommitCase{"ThreePartsSilently", 0, kColIp, "192.168.1", false, false, nullptr, "1"},
        CommitCase{"FiveParts", 0, kColIp, "1.2.3.4.5", false, false, nullptr, "1"},
        CommitCase{"Letter", 0, kColIp, "10.0.0.x", false, false, kBadAddress, "1"},
        CommitCase{"EmptyPart", 0, kColIp, "10..0.1", false, false, kBadAddress, "1"},
        CommitCase{"Negative", 0, kColIp, "10.0.-1.1", false, false, kBadAddress, "1"},
        CommitCase{"SuffixKeptAsTyped", 0, kColIp, "10.0.0.7/24", true, true, nullptr, "0"},
        CommitCase{"LongTextCheckedInFull", 0, kColIp, "10.0.0.1" + QString(40, QLatin1Char('0')), false, false,
                   kBadAddress, "1"},
        CommitCase{"LongValidTextStored", 0, kColIp, QString(40, QLatin1Char(' ')) + "10.0.0.1", true, true, nullptr,
                   "0"},
        CommitCase{"DollarInIp", 0, kColIp, "10.0.0.1$", false, false, kDollar, "1"},
        CommitCase{"NewMaskSwitchesDhcpOff", 0, kColMask, "255.255.0.0", true, true, nullptr, "0"},
        CommitCase{"NewGateway", 3, kColGateway, "10.0.0.254", true, true, nullptr, "0"},
        CommitCase{"DollarInGateway", 3, kColGateway, "$10.0.0.1", false, false, kDollar, "1"},
        CommitCase{"DevName", 0, kColDevName, "Mast 2", true, true, nullptr, "1"},
        CommitCase{"EmptyDevNameSilently", 0, kColDevName, "", false, false, nullptr, "1"},
        CommitCase{"LongDevNameSilently", 0, kColDevName, QString(33, QLatin1Char('n')), false, false, nullptr, "1"},
        CommitCase{"DevNameOf32", 0, kColDevName, QString(32, QLatin1Char('n')), true, true, nullptr, "1"},
        CommitCase{"DollarInDevName", 0, kColDevName, "Roof$2", false, false, kDollar, "1"},
        CommitCase{"SsidIsNeverSent", 0, kColSsid, "guest", true, false, nullptr, "1"},
        CommitCase{"EmptySsid", 0, kColSsid, "", false, false, kBadSsid, "1"},
        CommitCase{"LongSsid", 0, kColSsid, QString(33, QLatin1Char('s')), false, false, kBadSsid, "1"},
        CommitCase{"TypedChannel", 1, kColChannel, "13", true, true, nullptr, "0"},
        CommitCase{"EmptyTypedChannel", 1, kColChannel, "", true, true, nullptr, "0"},
        CommitCase{"DollarInChannel", 1, kColChannel, "1$", false, false, kDollar, "0"},
        CommitCase{"Latin1DevName", 0, kColDevName, QString::fromLatin1("B\xE4ume"), true, true, nullptr, "1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditTest, Latin1TextIsStoredAsOneBytePerCharacter) {
  // The four Latin-1 characters must arrive as four bytes, with ü as the single byte 0xFC rather
  // than a multi-byte sequence.
  TypeInto(0, kColDevName, QString::fromLatin1("Gr\xFCn"));
  EXPECT_EQ(Record(0).devName, std::string("Gr\xFC"
                                           "n"));
}

TEST_F(EditTest, TextBoxRefusesCharactersLatin1CannotHold) {
  gxEditCell* editor = grid->OpenTextEditor(0, kColDevName);
  ASSERT_NE(editor, nullptr);
  // Typed one by one as a keyboard would send them.
  for (QChar c : QString::fromUtf8("A\u20AC\u0141B")) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(editor, &press);
  }
  EXPECT_EQ(editor->text(), "AB");
}

// Escape cancels in each editor. An emptied SSID, which would be refused with a message, leaves
// "office" and no message. A list moved to "2" leaves "6". A check box toggled by Space leaves
// reboot 0 and the row unmarked.
TEST_F(EditTest, EscapeCancelsInEveryEditor) {
  gxEditCell* editor = grid->OpenTextEditor(0, kColSsid);
  ASSERT_NE(editor, nullptr);
  editor->setText(QString());  // would be refused with a message if committed
  QTest::keyClick(editor, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(WhatHasFocus(), Opens::Nothing);
  EXPECT_EQ(grid->GetItemText(0, kColSsid), "office");

  Click(1, kColMac);
  Click(1, kColChannel);
  auto* list = Open<CInPlaceList>();
  ASSERT_NE(list, nullptr);
  list->setCurrentIndex(list->findText("2"));
  QTest::keyClick(list, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(Record(1).channel, "6");

  // The mark is cleared so that a cancelled toggle showing any mark would stand out.
  Record(1).modified = 0;
  CCheckBox* box = grid->OpenCheckEditor(1, kColReboot);
  ASSERT_NE(box, nullptr);
  QTest::keyClick(box, Qt::Key_Space);
  QTest::keyClick(box, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(Record(1).reboot, 0);
  EXPECT_EQ(Record(1).modified, 0);
  EXPECT_TRUE(messages.isEmpty());
}

// The text box is hidden as soon as it loses focus, while the list stays visible until Settle. The
// QPointers then show that both editor objects have been deleted.
TEST_F(EditTest, TextBoxIsGoneAtOnceListStaysUntilTheEventLoop) {
  QPointer<gxEditCell> editor = grid->OpenTextEditor(0, kColIp);
  ASSERT_TRUE(editor);
  grid->setFocus();
  EXPECT_FALSE(editor->isVisible());
  Click(1, kColMac);
  Click(1, kColChannel);
  QPointer<CInPlaceList> list = Open<CInPlaceList>();
  ASSERT_TRUE(list);
  grid->setFocus();
  EXPECT_TRUE(list->isVisible());
  Settle();
  EXPECT_FALSE(list);
  EXPECT_FALSE(editor);
}

// A row read from a file has no device: the refusal comes at the click or
// key that would open an editor, and none opens.
TEST_F(EditTest, RowsWithoutRecordOpenNoEditorAndSaySoAtOnce) {
  // InsertItem with plain text gives a row without a record, holding only the texts set below.
  const int row = grid->InsertItem(grid->GetItemCount(), QStringLiteral("saved"));
  grid->SetItemText(row, kColMac, QStringLiteral("00:40:96:00:00:99"));
  grid->SetItemText(row, kColChannel, QStringLiteral("6"));
  const QString refusal = QStringLiteral(
      "00:40:96:00:00:99 is not on the network: its row was read from a file. "
      "Refresh to find the device, then edit it.");
  Click(row, kColMac);  // the row becomes current: the Ch click that follows would open the list
  // Every editable column must refuse with the same single message naming the row's MAC, and no
  // editor may open.
  for (int column : {kColIp, kColMask, kColGateway, kColDevName, kColSsid, kColChannel, kColDhcp, kColReboot}) {
    SCOPED_TRACE(column);
    // Cleared each time, so each click must produce exactly one message.
    messages.clear();
    Click(row, column);
    EXPECT_EQ(WhatHasFocus(), Opens::Nothing);
    EXPECT_EQ(messages, QStringList{refusal});
  }
  // Down from the row above, and Tab along the row.
  messages.clear();
  // The editor opens on the last fixture row, so Down moves onto the file row and must be refused
  // there.
  gxEditCell* above = grid->OpenTextEditor(row - 1, kColIp);
  ASSERT_NE(above, nullptr);
  QTest::keyClick(above, Qt::Key_Down);
  Settle();
  EXPECT_EQ(WhatHasFocus(), Opens::Nothing);
  EXPECT_EQ(messages, QStringList{refusal});
  messages.clear();
  // The current row is still the file row from the clicks above. With the current column set to
  // IP, Tab from the grid tries to open an editor on this row.
  grid->m_nCurCol = kColIp;
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Tab);
  Settle();
  EXPECT_EQ(WhatHasFocus(), Opens::Nothing);
  EXPECT_EQ(messages, QStringList{refusal});
  // The refused Tab must also leave the file row's IP cell empty.
  EXPECT_TRUE(grid->GetItemText(row, kColIp).isEmpty());
}

// --- Replies while an editor is open ------------------------------------------

TEST_F(EditTest, RowsAppendedWhileEditingDoNotDisturbTheCommit) {
  gxEditCell* editor = grid->OpenTextEditor(1, kColDevName);
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("Lobby"));
  // Fifty rows are appended below while the editor is open on row 1; the commit must still land on
  // row 1's cell and record.
  for (int i = 0; i < 50; ++i) AddRow('S', "00:40:96:00:01:" + std::to_string(10 + i));
  grid->setFocus();
  Settle();
  EXPECT_EQ(Record(1).devName, "Lobby");
  EXPECT_EQ(grid->GetItemText(1, kColDevName), "Lobby");
}

TEST_F(EditTest, DeletingAllRowsEndsTheOpenEditorFirst) {
  gxEditCell* editor = grid->OpenTextEditor(2, kColDevName);
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("Barn"));
  // The record pointer is taken before DeleteAllItems and read after it, so the record must
  // outlive the grid rows it was shown in.
  CAPinfo* record = grid->GetItemData(2);
  grid->DeleteAllItems();
  Settle();
  EXPECT_EQ(grid->GetItemCount(), 0);
  // "Barn" arriving in the record shows that the open editor committed before the rows were
  // removed.
  EXPECT_EQ(record->devName, "Barn");
  EXPECT_EQ(WhatHasFocus(), Opens::Nothing);
}

TEST_F(EditTest, ReportForARowThatIsGoneChangesNothing) {
  const QString text = QStringLiteral("10.3.3.3");
  // Row 7 and row -1 are outside the four fixture rows; both reports must return 0 and change
  // nothing.
  EXPECT_EQ(grid->OnEndLabelEdit(7, kColIp, 1001, &text, 8), 0);
  EXPECT_EQ(grid->OnEndLabelEdit(-1, kColIp, 1001, &text, 8), 0);
  // A text report for a check column cannot switch it.
  const QString empty;
  // An empty text report for the Dhcp column is ignored: the field stays "1" and the row stays
  // unmarked.
  grid->OnEndLabelEdit(0, kColDhcp, 1001, &empty, 0);
  EXPECT_EQ(Record(0).dhcp, "1");
  EXPECT_EQ(Record(0).modified, 0);
}

TEST_F(EditTest, HeaderClickEndsTheOpenEditorBeforeSwitchingAll) {
  Click(1, kColDhcp);  // "0" becomes "1", the box opens checked
  auto* box = Open<CCheckBox>();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isChecked());
  // The editor must commit before the header switches all rows. Row 1 ending at "0" shows that the
  // box's checked state was not applied after the switch.
  grid->OnColumnClick(kColDhcp);  // first click: all off
  Settle();
  EXPECT_EQ(WhatHasFocus(), Opens::Nothing);
  for (int row = 0; row < 4; ++row) EXPECT_EQ(Record(row).dhcp, "0") << row;
}

// --- Navigation ---------------------------------------------------------------

enum class Start { Text, List, Check, Grid };

// toRow and toColumn are checked only when an editor opens; the cases that open nothing pass 0, 0.
struct NavCase {
  const char* name;
  Start start;
  int row;
  int column;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  Opens opens;
  int toRow;
  int toColumn;
};

class NavigationTest : public GridFixture, public ::testing::WithParamInterface<NavCase> {};

TEST_P(NavigationTest, KeyMovesToTheNextEditor) {
  const NavCase& c = GetParam();
  QWidget* first = nullptr;
  switch (c.start) {
    case Start::Text:
      first = grid->OpenTextEditor(c.row, c.column);
      break;
    case Start::List: {
      int selection = -1;
      // The selection is filled by ChannelItems and handed to OpenChannelList, which builds the
      // list the same way a click does.
      const QStringList items = grid->ChannelItems(c.row, &selection);
      first = grid->OpenChannelList(c.row, c.column, items, selection);
      break;
    }
    case Start::Check:
      first = grid->OpenCheckEditor(c.row, c.column);
      break;
    case Start::Grid:
      // A grid start only sets the current cell and gives the grid focus, so the key goes to the
      // grid's own key handling.
      grid->m_nCurRow = c.row;
      grid->m_nCurCol = c.column;
      grid->setFocus();
      first = grid;
      break;
  }
  ASSERT_NE(first, nullptr);
  // The key below is sent to `first`, so focus must already be on it; otherwise the result would
  // not reflect a real key press.
  ASSERT_EQ(Focus(), first);
  QTest::keyClick(first, c.key, c.modifiers);
  Settle();
  EXPECT_EQ(WhatHasFocus(), c.opens);
  if (c.opens != Opens::Nothing) {
    EXPECT_EQ(grid->m_nCurRow, c.toRow);
    EXPECT_EQ(grid->m_nCurCol, c.toColumn);
    // The focused editor must be a gxEditorLink whose Row and Column agree with the grid's current
    // cell.
    auto* link = dynamic_cast<gxEditorLink*>(Focus());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Row(), c.toRow);
    EXPECT_EQ(link->Column(), c.toColumn);
  }
}

constexpr auto kNone = Qt::NoModifier;
constexpr auto kShift = Qt::ShiftModifier;

// Tab and Return move right, and Shift with either ends the edit. Return in a list or check box
// ends the edit, and Tab from Reboot goes to the next row's IP, from row 3 back to row 0. A text
// box's Down wraps from the last row, but Up on row 0 stays. Check boxes stay at both ends, while
// the grid wraps both ways. Down from the grid on Ch opens a text box, not the list, and Mac opens
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, NavigationTest,
    ::testing::Values(
        NavCase{"TabIpToMask", Start::Text, 0, kColIp, Qt::Key_Tab, kNone, Opens::Text, 0, kColMask},
        NavCase{"EnterIpToMask", Start::Text, 0, kColIp, Qt::Key_Return, kNone, Opens::Text, 0, kColMask},
        NavCase{"ShiftTabEnds", Start::Text, 0, kColIp, Qt::Key_Tab, kShift, Opens::Nothing, 0, 0},
        NavCase{"ShiftEnterEnds", Start::Text, 0, kColIp, Qt::Key_Return, kShift, Opens::Nothing, 0, 0},
        NavCase{"TabDevNameToSsid", Start::Text, 1, kColDevName, Qt::Key_Tab, kNone, Opens::Text, 1, kColSsid},
        NavCase{"TabSsidToChannel", Start::Text, 1, kColSsid, Qt::Key_Tab, kNone, Opens::List, 1, kColChannel},
        NavCase{"TabChannelToDhcp", Start::List, 1, kColChannel, Qt::Key_Tab, kNone, Opens::Check, 1, kColDhcp},
        NavCase{"EnterInListEnds", Start::List, 1, kColChannel, Qt::Key_Return, kNone, Opens::Nothing, 0, 0},
        NavCase{"TabDhcpToReboot", Start::Check, 1, kColDhcp, Qt::Key_Tab, kNone, Opens::Check, 1, kColReboot},
        NavCase{"TabRebootToNextIp", Start::Check, 1, kColReboot, Qt::Key_Tab, kNone, Opens::Text, 2, kColIp},
        NavCase{"TabRebootLastWraps", Start::Check, 3, kColReboot, Qt::Key_Tab, kNone, Opens::Text, 0, kColIp},
        NavCase{"EnterInCheckEnds", Start::Check, 1, kColDhcp, Qt::Key_Return, kNone, Opens::Nothing, 0, 0},
        NavCase{"TextUpOnRowZeroStays", Start::Text, 0, kColMask, Qt::Key_Up, kNone, Opens::Text, 0, kColMask},
        NavCase{"TextUp", Start::Text, 2, kColMask, Qt::Key_Up, kNone, Opens::Text, 1, kColMask},
        NavCase{"TextDown", Start::Text, 1, kColGateway, Qt::Key_Down, kNone, Opens::Text, 2, kColGateway},
        NavCase{"TextDownLastWraps", Start::Text, 3, kColGateway, Qt::Key_Down, kNone, Opens::Text, 0, kColGateway},
        NavCase{"CheckUpOnRowZeroStays", Start::Check, 0, kColDhcp, Qt::Key_Up, kNone, Opens::Check, 0, kColDhcp},
        NavCase{"CheckDownOnLastStays", Start::Check, 3, kColReboot, Qt::Key_Down, kNone, Opens::Check, 3, kColReboot},
        NavCase{"CheckDown", Start::Check, 1, kColDhcp, Qt::Key_Down, kNone, Opens::Check, 2, kColDhcp},
        NavCase{"CheckUp", Start::Check, 2, kColReboot, Qt::Key_Up, kNone, Opens::Check, 1, kColReboot},
        NavCase{"GridTabFromStartOpensIp", Start::Grid, 0, kColMac, Qt::Key_Tab, kNone, Opens::Text, 0, kColIp},
        NavCase{"GridUpOnRowZeroWraps", Start::Grid, 0, kColDevName, Qt::Key_Up, kNone, Opens::Text, 3, kColDevName},
        NavCase{"GridDownOnLastWraps", Start::Grid, 3, kColDevName, Qt::Key_Down, kNone, Opens::Text, 0, kColDevName},
        NavCase{"GridDownOnChannelTypes", Start::Grid, 1, kColChannel, Qt::Key_Down, kNone, Opens::Text, 2,
                kColChannel},
        NavCase{"GridDownOnDhcpKeepsCheck", Start::Grid, 1, kColDhcp, Qt::Key_Down, kNone, Opens::Check, 2, kColDhcp},
        NavCase{"GridUpOnMacOpensNothing", Start::Grid, 1, kColMac, Qt::Key_Up, kNone, Opens::Nothing, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditTest, TabFromSsidOpensTheChannelListOfADeviceWithoutChannel) {
  // The empty channel still yields a list, as the "Auto" reading of an empty channel suggests.
  Record(2).channel.clear();
  gxEditCell* editor = grid->OpenTextEditor(2, kColSsid);
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Tab);
  Settle();
  EXPECT_EQ(WhatHasFocus(), Opens::List);
  EXPECT_EQ(grid->m_nCurCol, kColChannel);
}

TEST_F(EditTest, TabCommitsTheCellItLeaves) {
  gxEditCell* editor = grid->OpenTextEditor(2, kColMask);
  ASSERT_NE(editor, nullptr);
  // Tab must both store this text and open the next text box.
  editor->setText(QStringLiteral("255.0.0.0"));
  QTest::keyClick(editor, Qt::Key_Tab);
  Settle();
  EXPECT_EQ(Record(2).mask, "255.0.0.0");
  EXPECT_EQ(WhatHasFocus(), Opens::Text);
}

// --- Keys that stay in the text box -------------------------------------------

TEST_F(EditTest, WindowShortcutsWorkFromTheGrid) {
  // The fixture counts each window shortcut; from the grid, each key triggers its shortcut exactly
  // once.
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(grid, Qt::Key_R, Qt::ControlModifier);
  QTest::keyClick(grid, Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(selectAllShortcut, 1);
  EXPECT_EQ(refreshShortcut, 1);
  EXPECT_EQ(updateShortcut, 1);
}

TEST_F(EditTest, CtrlKeysInATextBoxStayInTheTextBox) {
  gxEditCell* editor = grid->OpenTextEditor(1, kColDevName);
  ASSERT_NE(editor, nullptr);
  // With nothing selected, a later Ctrl+A that selects "Hall" shows the text box handled it.
  editor->deselect();
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(selectAllShortcut, 0);
  EXPECT_EQ(refreshShortcut, 0);
  EXPECT_EQ(updateShortcut, 0);
  EXPECT_EQ(Focus(), editor);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  // Row 1's dev name is "Hall". The grid's row 0 staying unselected shows that Ctrl+A never
  // reached the window.
  EXPECT_EQ(editor->selectedText(), "Hall");  // Ctrl+A selected the text
  EXPECT_FALSE(grid->GetItemSelected(0));
}

TEST_F(EditTest, EnterAndEscapeInListAndCheckBoxReachTheEditor) {
  // A window action bound to Return and Escape would catch these keys if they escaped the editors;
  // its count must stay 0 while each editor closes.
  auto* action = new QAction(window.get());
  int triggered = 0;
  action->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Escape)});
  QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
  window->addAction(action);
  CCheckBox* box = grid->OpenCheckEditor(1, kColDhcp);
  ASSERT_NE(box, nullptr);
  QTest::keyClick(box, Qt::Key_Escape);
  Settle();
  int selection = -1;
  const QStringList items = grid->ChannelItems(1, &selection);
  CInPlaceList* list = grid->OpenChannelList(1, kColChannel, items, selection);
  ASSERT_NE(list, nullptr);
  QTest::keyClick(list, Qt::Key_Return);
  Settle();
  EXPECT_EQ(triggered, 0);
  EXPECT_EQ(WhatHasFocus(), Opens::Nothing);
}

TEST_F(EditTest, DeleteInATextBoxDeletesTextNotAWindowCommand) {
  auto* action = new QAction(window.get());
  int triggered = 0;
  action->setShortcut(QKeySequence(Qt::Key_Delete));
  QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
  window->addAction(action);
  gxEditCell* editor = grid->OpenTextEditor(0, kColDevName);
  ASSERT_NE(editor, nullptr);
  // With the cursor at 0, Delete removes the first character of "Roof", leaving "oof", instead of
  // firing the window's Delete action.
  editor->setCursorPosition(0);
  QTest::keyClick(editor, Qt::Key_Delete);
  EXPECT_EQ(triggered, 0);
  EXPECT_EQ(editor->text(), "oof");
}

TEST_F(EditTest, ScrollingByTheOperatorEndsTheOpenEditor) {
  // A hundred extra rows give the vertical scroll bar a page to move.
  for (int i = 0; i < 100; ++i) AddRow('R', "00:40:96:00:03:" + std::to_string(i));
  Settle();
  gxEditCell* editor = grid->OpenTextEditor(1, kColDevName);
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("Cellar"));
  // A page step, as the operator would make, must close the editor and commit "Cellar" to row 1.
  grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  Settle();
  EXPECT_EQ(WhatHasFocus(), Opens::Nothing);
  EXPECT_EQ(Record(1).devName, "Cellar");
}

// --- Placement ------------------------------------------------------------------

TEST_F(EditTest, EditorSitsOverItsCell) {
  gxEditCell* editor = grid->OpenTextEditor(2, kColMask);
  ASSERT_NE(editor, nullptr);
  const QRect cell = grid->visualRect(grid->Model()->index(2, kColMask));
  // The box starts 4 pixels right of the cell and is 3 narrower. For a cell at left 100 and width
  // 80, the box spans from 104 with width 77, at the cell's top and height.
  EXPECT_EQ(editor->geometry().left(), cell.left() + 4);
  EXPECT_EQ(editor->geometry().width(), cell.width() - 3);
  EXPECT_EQ(editor->geometry().top(), cell.top());
  EXPECT_EQ(editor->geometry().height(), cell.height());
}

TEST_F(EditTest, TypingWidensTheTextBoxUpToTheGridsEdge) {
  gxEditCell* editor = grid->OpenTextEditor(0, kColDevName);
  ASSERT_NE(editor, nullptr);
  const int startWidth = editor->width();
  const int edge = grid->viewport()->width();
  QTest::keyClicks(editor, "Rooftop mast 1");
  EXPECT_GT(editor->width(), startWidth);
  // After 14 characters the box is wider but still short of the viewport's right edge.
  EXPECT_LT(editor->geometry().right() + 1, edge);
  QTest::keyClicks(editor, QString(120, QLatin1Char('x')));
  // After 120 more characters the growth stops exactly at the viewport's edge.
  EXPECT_EQ(editor->geometry().right() + 1, edge);
}

TEST_F(EditTest, NarrowColumnsOpenNoEditor) {
  // At 4 and 9 pixels wide the columns are too narrow for an editor, and both open calls return
  // null.
  grid->setColumnWidth(kColMask, 4);
  grid->setColumnWidth(kColChannel, 9);
  EXPECT_EQ(grid->OpenTextEditor(0, kColMask), nullptr);
  EXPECT_EQ(grid->OpenChannelList(0, kColChannel, {"1"}, 0), nullptr);
  // The Mac column never takes a text box, and row 4 lies past the last fixture row.
  EXPECT_EQ(grid->OpenTextEditor(0, kColMac), nullptr);
  EXPECT_EQ(grid->OpenTextEditor(4, kColIp), nullptr);
}

TEST_F(EditTest, EditorOfAHiddenColumnScrollsItIntoView) {
  // The small client area leaves the SSID column outside the view until the editor is opened.
  grid->FitToClient(300, 200);
  Settle();
  gxEditCell* editor = grid->OpenTextEditor(0, kColSsid);
  ASSERT_NE(editor, nullptr);
  // After scrolling, the same 4-pixel offset applies to the column's new viewport position, and
  // the box lies fully inside the viewport.
  EXPECT_EQ(grid->columnViewportPosition(6) + 4, editor->geometry().left());
  EXPECT_GE(editor->geometry().left(), 0);
  EXPECT_LE(editor->geometry().right(), grid->viewport()->width());
}

}  // namespace
}  // namespace tervane::testing

namespace tervane::testing {
namespace {

// --- The SSID stays in the grid ----------------------------------------------------

TEST_F(EditTest, ATypedSsidSaysAtOnceThatItIsNotSent) {
  // Counts StatusText emissions, so the note must be emitted exactly once for the whole edit.
  QSignalSpy status(grid, &gxListCtrl::StatusText);
  gxEditCell* editor = grid->OpenTextEditor(1, kColSsid);
  ASSERT_NE(editor, nullptr);
  // The note is already the box's tool tip before anything is committed.
  EXPECT_EQ(editor->toolTip(), gxGridModel::SsidNotSent()) << "while typing";
  editor->setText(QStringLiteral("guest"));
  grid->setFocus();
  Settle();
  EXPECT_EQ(Record(1).ssid, "guest");
  // The SSID is stored but the row is neither marked nor selected, so Update has nothing to send
  // for it.
  EXPECT_EQ(Record(1).modified, 0) << "nothing for Update to send";
  EXPECT_FALSE(grid->GetItemSelected(1));
  ASSERT_EQ(status.count(), 1);
  EXPECT_EQ(status[0][0].toString(), gxGridModel::SsidNotSent());
  // The tool tip key is built as row * 1024 + column + 1, as in SaveShot. It lists the typed SSID,
  // the note, and the SSID the device still has.
  EXPECT_EQ(grid->ToolTipText(1 * 1024 + kColSsid + 1),
            QStringLiteral("guest\n") + gxGridModel::SsidNotSent() + QStringLiteral(" The device keeps \"office\"."));
  EXPECT_EQ(grid->ToolTipText(0 * 1024 + kColSsid + 1), QStringLiteral("office")) << "an SSID as reported";

  // Typed back to the device's own: nothing to tell any more.
  TypeInto(1, kColSsid, QStringLiteral("office"));
  EXPECT_EQ(grid->ToolTipText(1 * 1024 + kColSsid + 1), QStringLiteral("office"));
  EXPECT_EQ(status.count(), 1);
  EXPECT_TRUE(messages.isEmpty());
}

// --- Passing through a cell is no edit ------------------------------------------------

struct PassCase {
  const char* name;
  const char* ssid;   // what the device reports
  const char* typed;  // nullptr: nothing typed
  Qt::Key key;
  bool message;
};

class PassThroughTest : public GridFixture, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PassThroughTest, OnlyATypedTextIsChecked) {
  const PassCase& c = GetParam();
  Record(2).ssid = c.ssid;  // a device whose reply carries no SSID reports none
  // The current and reported SSID are set alike, so the cell starts in agreement with the device.
  Record(2).reported.ssid = c.ssid;
  gxEditCell* editor = grid->OpenTextEditor(2, kColSsid);
  ASSERT_NE(editor, nullptr);
  // Select-all plus Delete before typing, so a typed "" still counts as typed text.
  if (c.typed) {
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, QString::fromLatin1(c.typed));
  }
  QTest::keyClick(editor, c.key);
  Settle();
  const QString kBad = QStringLiteral("SSID must not be empty and not more than 32 chars");
  EXPECT_EQ(messages, c.message ? QStringList{kBad} : QStringList{});
  // The SSID stays as reported in every case: refusals keep it, and a pass-through stores nothing.
  EXPECT_EQ(Record(2).ssid, c.ssid);
}

// Passing through an empty SSID with Enter or Tab gives no message, although the same empty text
// is refused once typed. Typing 34 characters is refused too.
INSTANTIATE_TEST_SUITE_P(Keys, PassThroughTest,
                         ::testing::Values(PassCase{"EnterThroughAnEmptySsid", "", nullptr, Qt::Key_Return, false},
                                           PassCase{"TabThroughAnEmptySsid", "", nullptr, Qt::Key_Tab, false},
                                           PassCase{"TypedEmpty", "lab", "", Qt::Key_Return, true},
                                           PassCase{"TypedTooLong", "", "0123456789012345678901234567890123",
                                                    Qt::Key_Tab, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditTest, MovingAlongARowWithTheKeysStoresAndMarksNothing) {
  Record(2).ssid.clear();
  Record(2).reported.ssid.clear();
  gxEditCell* editor = grid->OpenTextEditor(2, kColIp);
  ASSERT_NE(editor, nullptr);
  // Four Returns walk IP, Mask, Gateway and Dev Name, ending on the SSID with every box left
  // unchanged.
  for (int step = 0; step < 4; ++step) {  // IP, Mask, Gateway, Dev Name, on to the SSID
    QTest::keyClick(Focus(), Qt::Key_Return);
    Settle();
  }
  ASSERT_EQ(grid->m_nCurCol, kColSsid);
  // Shift+Return ends on the empty SSID without a message, and the row is still unmarked.
  QTest::keyClick(Focus(), Qt::Key_Return, Qt::ShiftModifier);
  Settle();
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(Record(2).modified, 0);
  // A text box on the Ch cell (Down from the grid) left as it opened stores
  // nothing: on every commit it would mark the row.
  Record(1).channel = "0";
  // From the grid on row 0's Ch cell, Down opens a text box on row 1's Ch cell rather than the
  // list.
  grid->m_nCurRow = 0;
  grid->m_nCurCol = kColChannel;
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Down);
  Settle();
  ASSERT_NE(Open<gxEditCell>(), nullptr);
  grid->setFocus();
  Settle();
  EXPECT_EQ(Record(1).modified, 0);
  EXPECT_EQ(Record(1).channel, "0") << "not the \"Auto\" the cell shows";
}

// --- An edit selects its row ---------------------------------------------------------

TEST_F(EditTest, EditingSeveralRowsLeavesThemAllSelected) {
  // With the mouse: each click into a cell edits on, the edited rows stay selected.
  Click(0, kColDevName);
  // Each click commits the previous box before opening the next one, so all three rows get their
  // edits.
  Open<gxEditCell>()->setText(QStringLiteral("Mast"));
  Click(2, kColIp);
  Open<gxEditCell>()->setText(QStringLiteral("10.0.0.3"));
  Click(3, kColDhcp);  // switched by the click
  grid->setFocus();
  Settle();
  // Every row with a stored edit, including the Dhcp switched by the click, is both marked and
  // selected.
  for (int row : {0, 2, 3}) {
    EXPECT_EQ(Record(row).modified, 1) << row;
    EXPECT_TRUE(grid->GetItemSelected(row)) << row;
  }
  EXPECT_FALSE(grid->GetItemSelected(1)) << "a row without an edit is not selected";

  // A click on a MAC selects that row alone, as a list does.
  Click(1, kColMac);
  // The Mac click drops the selection of rows 0, 2 and 3 and selects row 1 alone.
  for (int row : {0, 2, 3}) EXPECT_FALSE(grid->GetItemSelected(row)) << row;
  EXPECT_TRUE(grid->GetItemSelected(1));

  // With the keys: Tab from one row's Reboot to the next row's IP.
  grid->clearSelection();
  CCheckBox* box = grid->OpenCheckEditor(0, kColReboot);
  ASSERT_NE(box, nullptr);
  // Space toggles row 0's Reboot, and Tab commits it and opens row 1's IP, so both rows end up
  // selected.
  QTest::keyClick(box, Qt::Key_Space);
  QTest::keyClick(box, Qt::Key_Tab);
  Settle();
  auto* next = Open<gxEditCell>();
  ASSERT_NE(next, nullptr);
  next->setText(QStringLiteral("10.0.0.11"));
  grid->setFocus();
  Settle();
  EXPECT_TRUE(grid->GetItemSelected(0));
  EXPECT_TRUE(grid->GetItemSelected(1));
  // A refused edit selects nothing.
  TypeInto(2, kColIp, QStringLiteral("10.0.0.300"));
  // Row 2 is unselected at this point, and the refused address must not select it.
  EXPECT_FALSE(grid->GetItemSelected(2));
}

}  // namespace
}  // namespace tervane::testing
