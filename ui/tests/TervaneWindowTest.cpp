// Tervane's main window, view, status bar, tray icon and dialogs on the
// offscreen platform. The view opens its socket and broadcasts its probe as
// it starts, so these tests run inside a private network namespace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QMenuBar>
#include <QSettings>
#include <QStatusTipEvent>
#include <QTest>
#include <fstream>
#include <sstream>

#include "BlowfishCipher.h"
#include "CAboutDlg.h"
#include "CMainFrame.h"
#include "CPrefDialog.h"
#include "CVantelApp.h"
#include "MessageBox.h"
#include "SpinUntil.h"
#include "TervaneTestDir.h"
#include "TervaneWindowFixture.h"
#include "UserSettings.h"
#include "gxEditCell.h"
#include "gxListCtrl.h"

using namespace tervane;
using tervane::testing::SpinUntil;
using tervane::testing::TestDirectory;

namespace {

// Reads the whole file as bytes. A file that cannot be opened reads as an empty string, which the
// ping test counts as no lines yet.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binary and truncating, so zero bytes inside the document images are written as they are and no
// tail of an earlier file remains.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every test starts from a new main window. MakeFrame runs after the base fixture has caught
// message boxes and switched the tray off.
class TervaneWindow : public tervane::testing::TervaneWindowFixture {
 protected:
  void SetUp() override {
    TervaneWindowFixture::SetUp();
    MakeFrame();
  }
  // Text as the grid shows it, which after a sort follows the sorted order rather than arrival
  // order.
  QString Cell(int row, int column) const { return grid->GetItemText(row, column); }
};

}  // namespace

TEST_F(TervaneWindow, StartsWithTenHeadersNoRowsAndZeroCounts) {
  EXPECT_EQ(QStringLiteral(" - Tervane -"), frame->windowTitle());
  EXPECT_EQ(frame->DefaultSize(), frame->size());
  const char* headers[] = {"Type", "MAC", "IP", "Mask", "Gateway", "Dev Name", "SSID", "Ch", "DHCP", "Reboot"};
  // Starting widths in pixels, per column in header order. The column-fitting test reuses them as
  // lower bounds.
  const int widths[] = {40, 100, 100, 100, 100, 70, 50, 40, 45, 55};
  ASSERT_EQ(10, grid->model()->columnCount());
  for (int c = 0; c < 10; ++c) {
    EXPECT_EQ(QString::fromLatin1(headers[c]),
              grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    EXPECT_EQ(widths[c], grid->horizontalHeader()->sectionSize(c)) << c;
  }
  EXPECT_EQ(0, grid->GetItemCount());
  EXPECT_EQ(QStringLiteral("0"), frame->statusBarTT()->PaneText(CMainFrame::kApPane));
  EXPECT_EQ(QStringLiteral("0"), frame->statusBarTT()->PaneText(CMainFrame::kClientPane));
  EXPECT_EQ(QStringLiteral("Ready"), frame->statusBarTT()->Message());
  // theView, the view reachable without the frame, must be this window's view.
  EXPECT_EQ(view, theView);
  EXPECT_TRUE(view->socket()->isOpen());
  EXPECT_TRUE(messages.empty());
}

TEST_F(TervaneWindow, RepliesBecomeRowsWithImagesAndCounts) {
  // Replies are slash-separated: type, IP, mask, MAC, device name, gateway, then optional channel,
  // DHCP and SSID. The SSID keeps any further slashes, as "lab/net" shows. A channel of 0, a
  // missing channel or one that is not a number shows as Auto.
  Feed("AP-1/10.0.0.2/255.255.255.0/02:00:00:00:00:01/Lobby/10.0.0.1/0/1/");
  Feed("SB-2/10.0.0.3/255.255.255.0/02:00:00:00:00:02/Store/10.0.0.1/11/0/lab/net");
  Feed("IB/10.0.0.4/255.255.255.0/02:00:00:00:00:03/Infra/10.0.0.1");
  Feed("RB-1/10.0.0.5/255.255.255.0/02:00:00:00:00:04/Yard/10.0.0.1/x/0/");
  // A second reply from the same MAC in one cycle changes row 0 in place, so row 0 then shows
  // 10.0.0.9.
  Feed("AP-1/10.0.0.9/255.255.255.0/02:00:00:00:00:01/Again/10.0.0.1/0/1/");  // same cycle: no new row

  ASSERT_EQ(4, grid->GetItemCount());
  const char* macs[] = {"02:00:00:00:00:01", "02:00:00:00:00:02", "02:00:00:00:00:03", "02:00:00:00:00:04"};
  const char* channels[] = {"Auto", "11", "Auto", "Auto"};
  // AP and IB replies show image 0, SB and RB replies image 1.
  const int images[] = {0, 1, 0, 1};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(QString::fromLatin1(macs[r]), Cell(r, kColMac));
    EXPECT_EQ(QString::fromLatin1(channels[r]), Cell(r, kColChannel)) << r;
    EXPECT_EQ(images[r], grid->GetItemImage(r)) << r;
    // Each record's row field follows its position in the grid.
    EXPECT_EQ(r, grid->GetItemData(r)->row);
  }
  EXPECT_EQ(QStringLiteral("10.0.0.9"), Cell(0, kColIp)) << "the row shows what its device reported last";
  EXPECT_EQ(QStringLiteral("lab/net"), Cell(1, kColSsid));
  EXPECT_EQ(QStringLiteral("255.255.255.0"), Cell(1, kColMask));
  EXPECT_EQ(QStringLiteral("10.0.0.1"), Cell(1, kColGateway));
  EXPECT_EQ(QStringLiteral("Store"), Cell(1, kColDevName));
  EXPECT_EQ(QString(), Cell(0, kColType));
  EXPECT_EQ(QStringLiteral("1"), frame->statusBarTT()->PaneText(CMainFrame::kApPane));
  EXPECT_EQ(QStringLiteral("2"), frame->statusBarTT()->PaneText(CMainFrame::kClientPane));

  // Refresh empties the grid and the counts; answers bring the rows back.
  grid->SetItemSelected(0, true);
  // Row 0 is selected first, yet Refresh still empties the grid and zeroes both counts.
  frame->refreshAction()->trigger();
  EXPECT_EQ(0, grid->GetItemCount());
  EXPECT_EQ(QStringLiteral("0"), frame->statusBarTT()->PaneText(CMainFrame::kApPane));
  EXPECT_EQ(QStringLiteral("0"), frame->statusBarTT()->PaneText(CMainFrame::kClientPane));
  Feed("SB-2/10.0.0.3/255.255.255.0/02:00:00:00:00:02/Store/10.0.0.1/11/0/lab/net");
  ASSERT_EQ(1, grid->GetItemCount());
  EXPECT_EQ(0, grid->GetItemData(0)->row);
  // Only the device heard since the Refresh stays in the protocol's list.
  EXPECT_EQ(1u, view->socket()->protocol().apList.GetCount()) << "the devices not heard again are let go";
}

TEST_F(TervaneWindow, AcknowledgedRowsAreDeselectedAndMarkedAfterASort) {
  Feed("AP/10.0.0.9/255.0.0.0/02:00:00:00:00:01/A1/10.0.0.1");
  Feed("SB/10.0.0.10/255.0.0.0/02:00:00:00:00:02/S1/10.0.0.1");
  Feed("IB/10.0.0.8/255.0.0.0/02:00:00:00:00:03/I1/10.0.0.1");
  frame->selectAllAction()->trigger();
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(grid->GetItemSelected(r));
  // Marking each record modified gives Update something to send without opening editors.
  for (int r = 0; r < 3; ++r) grid->GetItemData(r)->modified = 1;
  frame->updateAction()->trigger();
  // Sent rows stay selected until their device acknowledges.
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(grid->GetItemSelected(r)) << "selected until acknowledged";

  // Sorting by IP puts 10.0.0.10 first; the ack for the bridge must reach its row.
  grid->OnColumnClick(kColIp);
  ASSERT_EQ(QStringLiteral("02:00:00:00:00:02"), Cell(0, kColMac));
  Confirm("02:00:00:00:00:02");
  EXPECT_FALSE(grid->GetItemSelected(0));
  // An acknowledged bridge shows image 3. An acknowledged access point shows 2 below, and an 'I'
  // device keeps 0.
  EXPECT_EQ(3, grid->GetItemImage(0));
  EXPECT_TRUE(grid->GetItemSelected(1));
  EXPECT_TRUE(grid->GetItemSelected(2));

  Confirm("02:00:00:00:00:01");
  // The order of rows 1 and 2 after the sort is not fixed by this test, so the access point's row
  // is looked up. Rows 1 and 2 add up to 3, which gives the other row.
  const int accessPointRow = Cell(1, kColMac) == QStringLiteral("02:00:00:00:00:01") ? 1 : 2;
  EXPECT_EQ(2, grid->GetItemImage(accessPointRow));
  EXPECT_FALSE(grid->GetItemSelected(accessPointRow));
  Confirm("02:00:00:00:00:03");  // an 'I' device keeps its image
  const int otherRow = 3 - accessPointRow;
  EXPECT_EQ(0, grid->GetItemImage(otherRow));
  EXPECT_FALSE(grid->GetItemSelected(otherRow));

  // The next cycle shows the plain images again.
  frame->refreshAction()->trigger();
  // After Refresh, the same bridge reply shows the plain image 1 again.
  Feed("SB/10.0.0.10/255.0.0.0/02:00:00:00:00:02/S1/10.0.0.1");
  EXPECT_EQ(1, grid->GetItemImage(0));
}

TEST_F(TervaneWindow, UpdateWithNothingToSendSaysSo) {
  Feed("AP/10.0.0.9/255.0.0.0/02:00:00:00:00:01/A1/10.0.0.1");
  frame->updateAction()->trigger();
  // Nothing selected gives the message.
  ASSERT_EQ(1, messages.size());
  EXPECT_EQ(QStringLiteral("No AP updated"), messages[0]);
  grid->SetItemSelected(0, true);
  frame->updateAction()->trigger();
  // A selected row that is not modified gives it a second time.
  EXPECT_EQ(2, messages.size()) << "selected but not modified";
}

TEST_F(TervaneWindow, PingStartsOneToolPerSelectedRowTopFirst) {
  const std::string record = TestDirectory().file("pinged.txt");
  const std::string tool = TestDirectory().file("fake-tolvex");
  // Removing the record first keeps lines from an earlier run out of the count.
  std::remove(record.c_str());
  WriteFile(tool, "#!/bin/sh\necho \"$#:$1\" >> '" + record + "'\n");
  ::chmod(tool.c_str(), 0755);
  // The script must be executable for the view to start it.
  view->SetPingToolPath(QString::fromStdString(tool));

  // With no row selected nothing starts. The later count of exactly two lines shows that this
  // trigger wrote none.
  frame->pingAction()->trigger();  // nothing selected: nothing starts
  Feed("AP/10.0.0.2/255.0.0.0/02:00:00:00:00:01/A1/10.0.0.1");
  Feed("AP/10.0.0.3/255.0.0.0/02:00:00:00:00:02/A2/10.0.0.1");
  Feed("AP/10.0.0.4 -x/255.0.0.0/02:00:00:00:00:03/A3/10.0.0.1");
  grid->SetItemSelected(0, true);
  grid->SetItemSelected(2, true);
  frame->pingAction()->trigger();
  // Each tool runs detached, so the test polls until both have written their line.
  ASSERT_TRUE(SpinUntil([&] {
    const std::string lines = ReadFile(record);
    return std::count(lines.begin(), lines.end(), '\n') == 2;
  }));
  const std::string lines = ReadFile(record);
  // Detached processes may finish in any order; both ran with one argument each.
  EXPECT_NE(std::string::npos, lines.find("1:10.0.0.2\n"));
  EXPECT_NE(std::string::npos, lines.find("1:10.0.0.4 -x\n"));
  EXPECT_TRUE(messages.empty());

  // Rows 0 and 2 are still selected, so the single message comes from failing to start the tool,
  // not from an empty selection.
  view->SetPingToolPath(QString::fromStdString(TestDirectory().file("no-such-tool")));
  frame->pingAction()->trigger();
  ASSERT_EQ(1, messages.size());
  EXPECT_TRUE(messages[0].contains(QStringLiteral("could not be started")));
}

TEST_F(TervaneWindow, PingStartsInRowOrderBesideTervane) {
  std::vector<std::pair<QString, QStringList>> started;
  // The starter records each program and argument list instead of starting a process, and reports
  // success.
  view->SetProcessStarter([&](const QString& program, const QStringList& args) {
    started.emplace_back(program, args);
    return true;
  });
  for (int i = 1; i <= 4; ++i) {
    Feed("AP/10.0.0." + std::to_string(i) + "/255.0.0.0/02:00:00:00:00:0" + std::to_string(i) + "/A/10.0.0.1");
  }
  grid->SetItemSelected(3, true);
  grid->SetItemSelected(1, true);
  frame->pingAction()->trigger();
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/tolvex");
  ASSERT_EQ(2u, started.size());
  EXPECT_EQ(beside, started[0].first);
  EXPECT_EQ(QStringList{QStringLiteral("10.0.0.2")}, started[0].second);
  EXPECT_EQ(QStringList{QStringLiteral("10.0.0.4")}, started[1].second);
}

TEST_F(TervaneWindow, OptionDialogRewritesConfigOrChangesNothing) {
  CConfig& config = CVantelApp::instance()->m_config;
  config.userId = "kerbo";
  config.password = "kerbo";
  config.keyText = BuildKeyText("kerbo");
  config.sysTray = 0;
  // Removing config.xml first makes its absence after Cancel show that Cancel wrote nothing.
  std::remove("config.xml");
  {
    CPrefDialog dlg(config, frame.get());
    EXPECT_EQ(QStringLiteral("Option"), dlg.windowTitle());
    EXPECT_EQ(QStringLiteral("kerbo"), dlg.PasswordEdit()->text());
    EXPECT_EQ(QLineEdit::Normal, dlg.PasswordEdit()->echoMode()) << "the password shows in clear";
    // With sysTray 0 the tray check box is hidden, yet its value is kept.
    EXPECT_FALSE(dlg.TrayCheck()->isVisible());
    EXPECT_TRUE(dlg.OkButton()->isDefault());
    dlg.PasswordEdit()->setText(QStringLiteral("Secret9"));
    dlg.UserIdEdit()->setText(QStringLiteral("operator"));
    dlg.CancelButton()->click();
  }
  EXPECT_EQ("kerbo", config.password);
  EXPECT_EQ("kerbo", config.userId);
  EXPECT_FALSE(QFile::exists(QStringLiteral("config.xml")));

  {
    CPrefDialog dlg(config, frame.get());
    dlg.PasswordEdit()->setText(QStringLiteral("Secret9"));
    // Byte 0xE9 is é in Latin-1. It reaches userId and config.xml as that single byte, as the
    // expected file text shows.
    dlg.UserIdEdit()->setText(QString::fromLatin1("op\xE9rator"));
    dlg.OkButton()->click();
  }
  EXPECT_EQ("Secret9", config.password);
  EXPECT_EQ(BuildKeyText("Secret9"), config.keyText);
  EXPECT_EQ("op\xE9rator", config.userId);
  EXPECT_EQ(0, config.sysTray) << "the hidden box carries the flag through";
  // The layout is exact: CRLF line ends, tab indents, and only the user, password and systray
  // elements; the key text is not written.
  EXPECT_EQ(
      "<vireo>\r\n\t<config>\r\n\t\t<user>op\xE9rator</user>\r\n\t\t<password>Secret9</password>\r\n"
      "\t\t<systray>0</systray>\r\n\t</config>\r\n</vireo>\r\n",
      ReadFile("config.xml"));
  EXPECT_TRUE(messages.empty());

  // The new key is used at once: the next probe is made with it.
  EXPECT_EQ(BuildKeyText("Secret9"), view->KeyText());

  // A config.xml that cannot be written is reported; the values stay.
  std::remove("config.xml");
  ::mkdir("config.xml", 0755);
  {
    // config.xml is now a directory, so writing fails while the dialog's values are still applied.
    // The directory is removed again so later tests can write the file.
    CPrefDialog dlg(config, frame.get());
    dlg.UserIdEdit()->setText(QStringLiteral("later"));
    dlg.OkButton()->click();
  }
  ::rmdir("config.xml");
  EXPECT_EQ("later", config.userId);
  ASSERT_EQ(1, messages.size());
  EXPECT_EQ(QStringLiteral("config.xml could not be written"), messages[0]);
}

TEST_F(TervaneWindow, DocumentRoundTripAndDamagedFiles) {
  Feed("AP/10.0.0.2/255.0.0.0/02:00:00:00:00:01/A1/10.0.0.1");
  // The bridge reply has an empty IP field.
  Feed("SB//255.0.0.0/02:00:00:00:00:02/S1/10.0.0.1");
  const std::string path = TestDirectory().file("two-rows.tvd");
  // The chooser is asked because the document has no name yet.
  frame->SetPathChooser([&](QWidget*, bool save) {
    EXPECT_TRUE(save) << "the first save asks for a name";
    return QString::fromStdString(path);
  });
  ASSERT_TRUE(frame->OnFileSave());
  EXPECT_EQ(std::string("\x02\0\0\0", 4) + '\0' + '\x11' + "02:00:00:00:00:01" + '\x08' + "10.0.0.2" + '\0' + '\x11' +
                "02:00:00:00:00:02" + '\0',
            ReadFile(path));
  EXPECT_EQ(QStringLiteral("two-rows.tvd - Tervane -"), frame->windowTitle());
  // Once the document has a name, Save writes to it without asking.
  frame->SetPathChooser([&](QWidget*, bool) {
    ADD_FAILURE() << "a saved document is saved again under its name";
    return QString();
  });
  ASSERT_TRUE(frame->OnFileSave());

  // Read back: rows without records, counters untouched.
  frame->refreshAction()->trigger();
  // Refresh emptied the grid first, so the two rows counted next come from the file.
  ASSERT_TRUE(frame->OpenDocument(QString::fromStdString(path)));
  ASSERT_EQ(2, grid->GetItemCount());
  EXPECT_EQ(QStringLiteral("02:00:00:00:00:02"), Cell(1, kColMac));
  EXPECT_EQ(QString(), Cell(1, kColIp));
  // Rows read from a file have no device record, and opening does not change the status counts.
  EXPECT_EQ(nullptr, grid->GetItemData(0));
  EXPECT_EQ(QStringLiteral("0"), frame->statusBarTT()->PaneText(CMainFrame::kApPane));
  EXPECT_TRUE(messages.empty());

  // Damaged files: a message, and the grid as it was.
  const std::string good = ReadFile(path);
  // The damaged images are: the file cut short by three bytes; a count of -2 read as signed
  // 32-bit; the largest positive count with 30 bytes after it; a first string claiming 0x40, that
  // is 64, bytes when 5 remain; and one byte, too few for the count.
  const std::pair<const char*, std::string> damaged[] = {
      {"truncated", good.substr(0, good.size() - 3)},
      {"negative count", std::string("\xFE\xFF\xFF\xFF", 4)},
      {"huge count", std::string("\xFF\xFF\xFF\x7F", 4) + std::string(30, '\0')},
      {"string beyond the end", std::string("\x01\0\0\0\x40"
                                            "abc\0\0",
                                            10)},
      {"too short", std::string("\x01", 1)},
  };
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    messages.clear();
    const std::string bad = TestDirectory().file("bad.tvd");
    WriteFile(bad, bytes);
    EXPECT_FALSE(frame->OpenDocument(QString::fromStdString(bad)));
    ASSERT_EQ(1, messages.size());
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Cannot open "))) << messages[0].toStdString();
    // The two rows read earlier stay, so a failed open changes nothing shown.
    EXPECT_EQ(2, grid->GetItemCount());
    EXPECT_EQ(QStringLiteral("02:00:00:00:00:01"), Cell(0, kColMac));
  }
  messages.clear();
  // A missing file also gives exactly one message.
  EXPECT_FALSE(frame->OpenDocument(QString::fromStdString(TestDirectory().file("missing.tvd"))));
  EXPECT_EQ(1, messages.size());

  // A document that cannot be written: a message, nothing reported as saved.
  messages.clear();
  // The directory does not exist, so Save As fails and the title keeps the earlier name.
  frame->SetPathChooser(
      [&](QWidget*, bool) { return QString::fromStdString(TestDirectory().file("no/such/dir/x.tvd")); });
  EXPECT_FALSE(frame->OnFileSaveAs());
  ASSERT_EQ(1, messages.size());
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Cannot save ")));
  EXPECT_EQ(QStringLiteral("two-rows.tvd - Tervane -"), frame->windowTitle());

  // New: an empty title, and a new discovery cycle.
  frame->OnFileNew();
  // New clears the name from the title and empties the grid.
  EXPECT_EQ(QStringLiteral(" - Tervane -"), frame->windowTitle());
  EXPECT_EQ(0, grid->GetItemCount());
}

TEST_F(TervaneWindow, RepliesWhileAnEditorIsOpenKeepItsRow) {
  Feed("AP/10.0.0.2/255.0.0.0/02:00:00:00:00:01/A1/10.0.0.1");
  Feed("AP/10.0.0.3/255.0.0.0/02:00:00:00:00:02/A2/10.0.0.1");
  gxEditCell* editor = grid->OpenTextEditor(1, kColIp);
  ASSERT_NE(nullptr, editor);
  QTest::keyClicks(editor, QStringLiteral("10.0.0.7"));
  // i from 3 to 39 adds 37 rows to the first 2, giving the 39 checked next. Their MACs end in 13
  // to 49, so none matches the edited row.
  for (int i = 3; i < 40; ++i) {
    Feed("SB/10.1.0." + std::to_string(i) + "/255.0.0.0/02:00:00:00:01:" + std::to_string(10 + i) + "/S/10.0.0.1");
  }
  EXPECT_EQ(39, grid->GetItemCount());
  grid->setFocus();  // ends the editor with its text
  QCoreApplication::processEvents();
  // The typed address lands in the record of the device whose row held the editor, and row 0's
  // record keeps its address.
  const CAPinfo* edited = view->socket()->protocol().apList.FindByMac("02:00:00:00:00:02");
  EXPECT_EQ("10.0.0.7", edited->ip);
  EXPECT_EQ(1, edited->modified);
  EXPECT_EQ(QStringLiteral("10.0.0.7"), Cell(1, kColIp));
  EXPECT_EQ("10.0.0.2", view->socket()->protocol().apList.FindByMac("02:00:00:00:00:01")->ip);

  // A Refresh with an editor open ends it first.
  editor = grid->OpenTextEditor(0, kColDevName);
  // The editor is open on row 0 when Refresh empties the grid. Processing events afterwards lets
  // the ended editor finish before the fixture tears the window down.
  ASSERT_NE(nullptr, editor);
  frame->refreshAction()->trigger();
  EXPECT_EQ(0, grid->GetItemCount());
  QCoreApplication::processEvents();
}

TEST_F(TervaneWindow, StatusBarTipsAndPrompts) {
  CStatusBarTT* bar = frame->statusBarTT();
  EXPECT_EQ(QStringLiteral("APs discovered"), bar->PaneTip(CMainFrame::kApPane));
  EXPECT_EQ(QStringLiteral("Ethernet Clients discovered"), bar->PaneTip(CMainFrame::kClientPane));
  EXPECT_EQ(QString(), bar->PaneTip(0));
  // The AP pane is at least as wide as "9999" in its own font.
  const int fourDigits = bar->Pane(CMainFrame::kApPane)->fontMetrics().horizontalAdvance(QStringLiteral("9999"));
  EXPECT_GE(bar->Pane(CMainFrame::kApPane)->minimumWidth(), fourDigits);

  QStatusTipEvent tip(frame->refreshAction()->statusTip());
  // Sending the Refresh action's status tip to the frame shows it in the message area; an empty
  // tip returns "Ready".
  QCoreApplication::sendEvent(frame.get(), &tip);
  EXPECT_EQ(QStringLiteral("Search for wireless Access Point/Bridge"), bar->Message());
  QStatusTipEvent none{QString()};
  QCoreApplication::sendEvent(frame.get(), &none);
  EXPECT_EQ(QStringLiteral("Ready"), bar->Message());

  // Pane texts follow the counts, beyond four digits too.
  for (int i = 0; i < 3; ++i) Feed("AP/1/2/m" + std::to_string(i) + "/4/5");
  // Replies with only six fields still count. MACs m0, m1 and m2 keep the three devices apart.
  EXPECT_EQ(QStringLiteral("3"), bar->PaneText(CMainFrame::kApPane));
}

TEST_F(TervaneWindow, MenusToolbarAndShortcuts) {
  QStringList menus;
  for (QAction* a : frame->menuBar()->actions()) menus << a->text();
  EXPECT_EQ((QStringList{"&File", "&View", "Tools", "&Help"}), menus);
  QStringList fileEntries;
  for (QAction* a : frame->menuBar()->actions()[0]->menu()->actions()) {
    fileEntries << (a->isSeparator() ? QStringLiteral("-") : a->text());
  }
  // Separators are written as "-" so the list shows where the menu is divided.
  EXPECT_EQ((QStringList{"&Open...", "&Save", "Save &As...", "-", "&Import...", "&Export...", "-", "E&xit"}),
            fileEntries);
  EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+O")), frame->openAction()->shortcut());
  EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+S")), frame->saveAction()->shortcut());
  // Refresh has two shortcuts with Ctrl+R first, which is also what shortcut() returns later.
  EXPECT_EQ((QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+R")), QKeySequence(QStringLiteral("F5"))}),
            frame->refreshAction()->shortcuts());
  QMenu* viewMenu = frame->menuBar()->actions()[1]->menu();
  QStringList entries;
  for (QAction* a : viewMenu->actions()) entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ((QStringList{"&Refresh", "&Update", "Select &All", "&Filter", "-", "&Interfaces", "&Watch",
                         "&Known Devices", "Filter &Bar", "-", "&Status Bar", "&Toolbar"}),
            entries);
  EXPECT_EQ(QKeySequence(QKeySequence::Find), frame->findAction()->shortcut());
  EXPECT_TRUE(frame->watchAction()->isCheckable());
  EXPECT_TRUE(frame->knownDevicesAction()->isCheckable());
  QStringList toolEntries;
  for (QAction* a : frame->menuBar()->actions()[2]->menu()->actions())
    toolEntries << (a->isSeparator() ? QStringLiteral("-") : a->text());
  // History must be the second Tools entry; a failure prints the whole menu.
  EXPECT_EQ(QStringLiteral("&History..."), toolEntries.value(1)) << toolEntries.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+R")), frame->refreshAction()->shortcut());
  EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+U")), frame->updateAction()->shortcut());
  EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+A")), frame->selectAllAction()->shortcut());
  EXPECT_EQ(QStringLiteral("Find"), frame->refreshAction()->toolTip());
  EXPECT_EQ(QStringLiteral("Update"), frame->updateAction()->toolTip());
  EXPECT_EQ(QStringLiteral("Update selected wireless Access Point/Bridge"), frame->updateAction()->statusTip());
  EXPECT_EQ(QStringLiteral("Select all entries"), frame->selectAllAction()->statusTip());
  // The toolbar holds four entries, the third a separator.
  ASSERT_EQ(4, frame->toolBar()->actions().size());
  EXPECT_TRUE(frame->toolBar()->actions()[2]->isSeparator());

  // Ctrl+A in the window selects every row; a typed Ctrl+A in a text box does not.
  Feed("AP/1/2/m1/4/5");
  // Focus on the grid, so Ctrl+A goes to the window's Select All and selects both rows.
  Feed("AP/1/2/m2/4/5");
  frame->activateWindow();
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(grid->GetItemSelected(0) && grid->GetItemSelected(1));
  grid->SetItemSelected(0, false);
  grid->SetItemSelected(1, false);
  gxEditCell* editor = grid->OpenTextEditor(0, kColDevName);
  ASSERT_NE(nullptr, editor);
  // Inside an open editor, Ctrl+A stays with the editor, and row 1 stays unselected.
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  EXPECT_FALSE(grid->GetItemSelected(1));
  grid->setFocus();

  // Ctrl+U in a text box is Update, not "delete to the start of the line":
  // the text typed is committed and sent.
  grid->SetItemSelected(0, true);
  // Ctrl+U typed in the editor commits "Hall" to row 0's record and starts an Update with one
  // entry in the engine's run. Row 0 is selected, and no message is shown.
  editor = grid->OpenTextEditor(0, kColDevName);
  ASSERT_NE(nullptr, editor);
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("Hall"));
  QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ("Hall", grid->GetItemData(0)->devName);
  EXPECT_EQ(1u, view->socket()->protocol().engine().Run().size());
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TervaneWindow, TrayIconMenuAndDoubleClick) {
  // Tray availability is switched on and a new window is made, because the fixture's window was
  // created with none.
  CSystemTray::SetAvailabilityForTesting(1);
  MakeFrame();
  CSystemTray& tray = frame->tray();
  ASSERT_TRUE(tray.IsEnabled());
  EXPECT_EQ(QStringLiteral("Tervane - right click for menu!"), tray.Icon()->toolTip());
  ASSERT_EQ(2, frame->trayMenu()->actions().size());
  QAction* refresh = frame->trayMenu()->actions()[0];
  EXPECT_EQ(QStringLiteral("Refresh"), refresh->text());
  EXPECT_EQ(QStringLiteral("Exit"), frame->trayMenu()->actions()[1]->text());
  EXPECT_TRUE(refresh->font().bold());
  EXPECT_FALSE(frame->trayMenu()->actions()[1]->font().bold());
  EXPECT_EQ(refresh, tray.DefaultAction());
  // Setting entry 0 as default again, with the values already stored, succeeds.
  EXPECT_TRUE(tray.SetDefaultItem(0)) << "the values already stored";

  Feed("AP/1/2/m1/4/5");
  // The window is minimized first so the double click must also restore it.
  frame->showMinimized();
  tray.HandleNotify(QSystemTrayIcon::Trigger);  // a single click does nothing
  EXPECT_EQ(1, grid->GetItemCount());
  // A double click runs the default entry, Refresh, which empties the grid and brings the window
  // back from minimized.
  tray.HandleNotify(QSystemTrayIcon::DoubleClick);  // the default entry: Refresh
  EXPECT_EQ(0, grid->GetItemCount());
  EXPECT_FALSE(frame->isMinimized());
}

TEST_F(TervaneWindow, StartsWithoutATrayWhereTheDesktopHasNone) {
  // The fixture set availability to 0, so the window has no tray yet is shown.
  EXPECT_FALSE(frame->tray().IsEnabled());
  EXPECT_TRUE(frame->isVisible());
}

TEST_F(TervaneWindow, AboutBox) {
  CAboutDlg about(frame.get());
  EXPECT_EQ(QStringLiteral("About Tervane"), about.windowTitle());
  bool foundText = false;
  // The version text may sit in any of the dialog's labels.
  for (QLabel* l : about.findChildren<QLabel*>()) foundText |= l->text() == QStringLiteral("Tervane Version 1.1");
  EXPECT_TRUE(foundText);
  auto buttons = about.findChildren<QPushButton*>();
  ASSERT_EQ(1, buttons.size());
  EXPECT_EQ(QStringLiteral("OK"), buttons[0]->text());
  EXPECT_TRUE(buttons[0]->isDefault());
}

namespace {

QStringList MenuTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* a : menu->actions()) {
    // Checked entries get " *" and separators "-", so one string list holds both the texts and the
    // check states.
    texts << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isChecked() ? QStringLiteral(" *") : QString()));
  }
  return texts;
}

}  // namespace

TEST_F(TervaneWindow, InterfacesMenuChoosesTheProbedInterfacesAndRemembersThem) {
  QMenu* menu = frame->interfacesMenu();
  frame->FillInterfacesMenu();
  // In the namespace only lo has an address at first; it is listed and checked together with "All
  // interfaces".
  EXPECT_EQ((QStringList{"All interfaces *", "-", "lo (127.0.0.1) *"}), MenuTexts(menu))
      << "loopback stands in where it is the only interface";

  // Two segments appear: the menu offers them at its next opening.
  ASSERT_EQ(0, std::system("ip link add tvw0 type veth peer name tvw1 && ip link add tvw2 type veth peer name tvw3 && "
                           "ip addr add 10.7.0.1/24 dev tvw0 && ip addr add 10.8.0.1/24 dev tvw2 && "
                           "for l in tvw0 tvw1 tvw2 tvw3; do ip link set $l up; done"));
  // Two veth pairs are made, and one end of each gets an address. The peers tvw1 and tvw3 have
  // none and are not listed, and lo no longer appears once other interfaces exist.
  frame->FillInterfacesMenu();
  EXPECT_EQ((QStringList{"All interfaces *", "-", "tvw0 (10.7.0.1) *", "tvw2 (10.8.0.1) *"}), MenuTexts(menu));
  const int probesBefore = view->socket()->probesSent();

  // Unchecking tvw2 sets the probed interfaces to tvw0 and refreshes at once: exactly one more
  // probe.
  menu->actions()[3]->setChecked(false);  // leave tvw2 out: a Refresh follows
  EXPECT_EQ(QStringList{"tvw0"}, view->ProbedInterfaces());
  EXPECT_EQ(probesBefore + 1, view->socket()->probesSent()) << "one probe, through tvw0 only";
  frame->FillInterfacesMenu();
  EXPECT_EQ((QStringList{"All interfaces", "-", "tvw0 (10.7.0.1) *", "tvw2 (10.8.0.1)"}), MenuTexts(menu));
  // The choice goes to network/interfaces in the user's Qt settings.
  EXPECT_EQ(QStringList{"tvw0"}, UserSettings().value(QStringLiteral("network/interfaces")).toStringList());

  // A new window remembers the choice.
  MakeFrame();
  // The new window reads that setting as it starts.
  EXPECT_EQ(QStringList{"tvw0"}, view->ProbedInterfaces());
  frame->FillInterfacesMenu();
  // Entry 0, All interfaces, clears the choice.
  frame->interfacesMenu()->actions()[0]->trigger();
  EXPECT_TRUE(view->ProbedInterfaces().isEmpty());
  // The new window's socket counts from zero. One probe goes through tvw0 as it starts, then one
  // through each of tvw0 and tvw2 after All interfaces: 1 + 2 = 3.
  EXPECT_EQ(1 + 2, view->socket()->probesSent()) << "the new window's first probe through tvw0, then one through each";
  std::system("ip link del tvw0; ip link del tvw2");
  EXPECT_TRUE(UserSettings().value(QStringLiteral("network/interfaces")).toStringList().isEmpty());
  // Nothing of it went into config.xml.
  std::ifstream config(TestDirectory().file("config.xml"));
  // config.xml must not mention the interface.
  std::string text((std::istreambuf_iterator<char>(config)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::string::npos, text.find("tvw0"));
}

TEST_F(TervaneWindow, TheMacToolTipNamesTheInterface) {
  // The reply's source interface 1 is shown by name, lo. A reply from interface 0 gets no
  // interface in its tip.
  Feed("AP-1/10.0.0.2/255.255.255.0/02:00:00:00:00:01/Lobby/10.0.0.1/0/1/", 1);
  Feed("AP-1/10.0.0.3/255.255.255.0/02:00:00:00:00:02/Hall/10.0.0.1/0/1/");
  ASSERT_EQ(2, grid->GetItemCount());
  // 0 * 1024 + 1 + 1 is row 0's MAC cell, and 0 * 1024 + 2 + 1 its IP cell.
  EXPECT_EQ(QStringLiteral("02:00:00:00:00:01 on interface lo"), grid->ToolTipText(0 * 1024 + 1 + 1));
  EXPECT_EQ(QStringLiteral("10.0.0.2"), grid->ToolTipText(0 * 1024 + 2 + 1)) << "only the MAC cell says it";
  EXPECT_EQ(QStringLiteral("02:00:00:00:00:02"), grid->ToolTipText(1 * 1024 + 1 + 1)) << "interface not known";
}

TEST_F(TervaneWindow, ARefreshThatNobodyAnswersShowsTheChecksInTheStatusBar) {
  CStatusBarTT* bar = frame->statusBarTT();
  // No reply is fed, so after kNoAnswerMs the findings replace "Ready". The wait allows 3000 ms
  // more than that.
  EXPECT_EQ(QStringLiteral("Ready"), bar->Message());
  ASSERT_TRUE(SpinUntil([&] { return bar->Message().startsWith(QStringLiteral("No device answered.")); },
                        CVantelView::kNoAnswerMs + 3000))
      << bar->Message().toStdString();
  EXPECT_TRUE(messages.empty()) << "no modal box";
  // The message's tip lists the checks made, such as the probed interfaces and the receive buffer.
  EXPECT_TRUE(bar->MessageTip().contains(QStringLiteral("interfaces: ok: probing through lo (127.0.0.1)")))
      << bar->MessageTip().toStdString();
  EXPECT_TRUE(bar->MessageTip().contains(QStringLiteral("receive buffer: "))) << bar->MessageTip().toStdString();
  // A command's prompt passes over it and the findings come back.
  QStatusTipEvent none{QString()};
  // An empty status tip would bring back "Ready", but here the findings return instead.
  QCoreApplication::sendEvent(frame.get(), &none);
  EXPECT_TRUE(bar->Message().startsWith(QStringLiteral("No device answered.")));

  // A reply before the time is up: nothing to explain.
  view->Refresh();
  // Refresh resets the message to "Ready". A reply before kNoAnswerMs keeps it, checked 300 ms
  // past that time.
  EXPECT_EQ(QStringLiteral("Ready"), bar->Message());
  Feed("AP-1/10.0.0.2/255.255.255.0/02:00:00:00:00:01/Lobby/10.0.0.1/0/1/");
  QTest::qWait(CVantelView::kNoAnswerMs + 300);
  EXPECT_EQ(QStringLiteral("Ready"), bar->Message());
}

TEST_F(TervaneWindow, CaptionsCarryNoAppendedProgramName) {
  // The window system appends an explicitly set display name to every
  // caption (" - Tervane - — Tervane"); none may be set.
  const QString name = QCoreApplication::applicationName();
  // Setting an application name also changes the display name when none has been set explicitly.
  // Seeing "probe" shows none was set, and the name is restored at once for the other tests.
  QCoreApplication::setApplicationName(QStringLiteral("probe"));
  EXPECT_EQ(QStringLiteral("probe"), QGuiApplication::applicationDisplayName());
  QCoreApplication::setApplicationName(name);
  EXPECT_EQ(QStringLiteral(" - Tervane -"), frame->windowTitle());
  CPrefDialog dlg(CVantelApp::instance()->m_config, frame.get());
  EXPECT_EQ(QStringLiteral("Option"), dlg.windowTitle());
}

TEST_F(TervaneWindow, TrayMenuPromptsReachTheStatusBar) {
  QMenu* menu = frame->trayMenu();
  ASSERT_NE(nullptr, menu);
  menu->popup(QPoint(10, 10));
  // The menu must be on screen before hovering over its entries.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(2, actions.size());
  const QString prompts[] = {QStringLiteral("Refresh the current list of AP/Bridges"), QStringLiteral("Quit Tervane")};
  for (int i = 0; i < 2; ++i) {
    // Hovering over an entry and making it active shows its status tip in the main window's status
    // bar.
    QTest::mouseMove(menu, menu->actionGeometry(actions[i]).center());
    menu->setActiveAction(actions[i]);
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts[i], frame->statusBarTT()->Message());
  }
  menu->hide();
}

TEST_F(TervaneWindow, UpdateOfARecordHoldingDollarNamesDeviceAndField) {
  // A '$' in the name stops the Update with one message naming both the device's MAC and the
  // column.
  Feed("SB-1/10.0.0.3/255.255.255.0/02:00:00:00:00:02/Dollar$Name/10.0.0.1/6/1/");
  grid->GetItemData(0)->modified = 1;
  grid->SetItemSelected(0, true);
  frame->updateAction()->trigger();
  ASSERT_EQ(1, messages.size());
  EXPECT_TRUE(messages[0].contains(QStringLiteral("02:00:00:00:00:02"))) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains(QStringLiteral("Dev Name"))) << messages[0].toStdString();
}

TEST_F(TervaneWindow, ColumnsFitTheirContentAndADividerDoubleClickFitsOne) {
  const int initial[] = {40, 100, 100, 100, 100, 70, 50, 40, 45, 55};
  const std::string longName(30, 'W');
  Feed("SB-1/10.0.0.3/255.255.255.0/02:00:5E:10:00:02/" + longName + "/10.0.0.1/6/1/");
  const QFontMetrics metrics = grid->fontMetrics();
  // After one reply, the MAC and name columns are wider than their texts, and no column is below
  // its starting width.
  EXPECT_GT(grid->columnWidth(kColMac), metrics.horizontalAdvance(Cell(0, kColMac)));
  EXPECT_GT(grid->columnWidth(kColDevName), metrics.horizontalAdvance(QString::fromStdString(longName)));
  for (int c = 0; c < kColumnCount; ++c) EXPECT_GE(grid->columnWidth(c), initial[c]) << c;

  // The operator narrows a column; a double click on its right divider fits it again.
  grid->setColumnWidth(kColDevName, 70);
  // The point is one pixel inside the right edge of the name column's header section, half way
  // down, where the divider sits.
  QHeaderView* header = grid->horizontalHeader();
  const QPoint divider(header->sectionViewportPosition(kColDevName) + header->sectionSize(kColDevName) - 1,
                       header->height() / 2);
  QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, divider);
  EXPECT_GT(grid->columnWidth(kColDevName), metrics.horizontalAdvance(QString::fromStdString(longName)));

  // Rows read from a file are fitted too.
  const std::string path = TestDirectory().file("wide.tvd");
  const std::string mac = "02:00:5E:10:00:99 with a long note";
  // A one-row document: count 1, type "A" with length 1, the 34-character MAC text after its
  // length byte, and an empty IP.
  WriteFile(path, std::string("\x01\0\0\0", 4) + '\x01' + 'A' + char(mac.size()) + mac + '\0');
  ASSERT_TRUE(frame->OpenDocument(QString::fromStdString(path)));
  EXPECT_GT(grid->columnWidth(kColMac), metrics.horizontalAdvance(QString::fromStdString(mac)));
}

TEST_F(TervaneWindow, GeometryAndColumnWidthsAreRememberedInTheUserSettings) {
  // The column width is set directly, so no fitting follows.
  frame->resize(640, 420);  // within the offscreen screen of 800 by 600
  grid->setColumnWidth(kColSsid, 150);
  // Closing saves size and widths to the user settings, not to config.xml.
  frame->close();
  EXPECT_FALSE(QFile::exists(QStringLiteral("config.xml"))) << "not in the program's config.xml";
  MakeFrame();
  EXPECT_EQ(QSize(640, 420), frame->size());
  EXPECT_EQ(150, grid->columnWidth(kColSsid));
  // The untouched Type column keeps its starting 40.
  EXPECT_EQ(40, grid->columnWidth(kColType));
}

TEST_F(TervaneWindow, SortIndicatorFollowsTheSortedColumn) {
  Feed("AP/10.0.0.9/255.0.0.0/02:00:00:00:00:01/A1/10.0.0.1");
  Feed("SB/10.0.0.10/255.0.0.0/02:00:00:00:00:02/S1/10.0.0.1");
  QHeaderView* header = grid->horizontalHeader();
  EXPECT_TRUE(header->isSortIndicatorShown());
  // No column is sorted at first, shown as -1.
  EXPECT_EQ(-1, header->sortIndicatorSection());
  auto clickHeader = [&](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
  };
  clickHeader(kColIp);
  EXPECT_EQ(kColIp, header->sortIndicatorSection());
  EXPECT_EQ(Qt::AscendingOrder, header->sortIndicatorOrder());
  clickHeader(kColIp);
  EXPECT_EQ(Qt::DescendingOrder, header->sortIndicatorOrder());
  // Clicking the DHCP header flips the box in every row and leaves the sort column and order as
  // they were.
  clickHeader(kColDhcp);  // switches every row, sorts nothing
  EXPECT_EQ(kColIp, header->sortIndicatorSection());
  EXPECT_EQ(Qt::DescendingOrder, header->sortIndicatorOrder());
}

TEST_F(TervaneWindow, CtrlCCopiesTheSelectedRowsWithAHeaderLine) {
  Feed("AP-1/10.0.0.2/255.255.255.0/02:00:00:00:00:01/Lobby/10.0.0.1/0/1/");
  Feed("SB-2/10.0.0.3/255.255.255.0/02:00:00:00:00:02/Store/10.0.0.1/11/0/lab");
  Feed("AP/10.0.0.4/255.255.255.0/02:00:00:00:00:03/Hall/10.0.0.1");
  // Row 1 is selected before row 0, yet the lines come out in row order after a tab-separated
  // header. The types are written as the letters A and S, and the unselected row 2 is left out.
  grid->SetItemSelected(1, true);
  grid->SetItemSelected(0, true);
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(std::string("Type\tMAC\tIP\tMask\tGateway\tDev Name\tSSID\tCh\tDHCP\tReboot\n"
                        "A\t02:00:00:00:00:01\t10.0.0.2\t255.255.255.0\t10.0.0.1\tLobby\t\tAuto\t1\t1\n"
                        "S\t02:00:00:00:00:02\t10.0.0.3\t255.255.255.0\t10.0.0.1\tStore\tlab\t11\t0\t1\n"),
            QApplication::clipboard()->text().toStdString());
}

TEST_F(TervaneWindow, UpdateCountsAcksAndMarksRowsWithoutAnswer) {
  Feed("AP/10.0.0.9/255.0.0.0/02:00:00:00:00:01/A1/10.0.0.1");
  Feed("SB/10.0.0.10/255.0.0.0/02:00:00:00:00:02/S1/10.0.0.1");
  // The IP column is checked, so an edit of the name makes the whole row italic.
  auto italic = [&](int row) { return grid->model()->index(row, kColIp).data(Qt::FontRole).value<QFont>().italic(); };
  EXPECT_FALSE(italic(0));
  // An edit waits for Update in italics.
  gxEditCell* editor = grid->OpenTextEditor(0, kColDevName);
  ASSERT_NE(nullptr, editor);
  editor->setText(QStringLiteral("Roof"));
  grid->setFocus();
  QCoreApplication::processEvents();
  EXPECT_TRUE(italic(0));
  EXPECT_FALSE(italic(1));
  // Row 1 is marked modified directly, so both rows go out but only row 0 is in italics.
  grid->GetItemData(1)->modified = 1;

  // A 200 ms acknowledgement timeout lets the silent row be marked quickly.
  view->SetAckTimeout(200);
  frame->selectAllAction()->trigger();
  frame->updateAction()->trigger();
  // The pane counts requests sent and acknowledgements as they arrive.
  EXPECT_EQ(QStringLiteral("Update: 2 request(s) sent, 0 acknowledged"),
            frame->statusBarTT()->PaneText(CMainFrame::kUpdatePane));
  Confirm("02:00:00:00:00:02");
  EXPECT_EQ(QStringLiteral("Update: 2 request(s) sent, 1 acknowledged"),
            frame->statusBarTT()->PaneText(CMainFrame::kUpdatePane));
  ASSERT_TRUE(SpinUntil([&] {
    return frame->statusBarTT()->PaneText(CMainFrame::kUpdatePane).contains(QStringLiteral("without answer"));
  }));
  EXPECT_EQ(QStringLiteral("Update: 2 request(s) sent, 1 acknowledged, 1 without answer"),
            frame->statusBarTT()->PaneText(CMainFrame::kUpdatePane));

  // The silent device's row: marked, still selected and edited, so the next Update sends it again.
  EXPECT_TRUE(grid->ToolTipText(0 * 1024 + kColMac + 1).endsWith(QStringLiteral("\nno answer")));
  // The silent row keeps its selection, its modified flag and its italics, ready for the next
  // Update.
  EXPECT_TRUE(grid->GetItemSelected(0));
  EXPECT_EQ(1, grid->GetItemData(0)->modified);
  EXPECT_TRUE(italic(0));
  // The acknowledged one: updated, deselected, no note.
  EXPECT_FALSE(grid->GetItemSelected(1));
  EXPECT_EQ(QStringLiteral("02:00:00:00:00:02"), grid->ToolTipText(1 * 1024 + kColMac + 1));
  EXPECT_FALSE(italic(1));
  messages.clear();
  // The second Update sends row 0 again without a message, and the pane still reads 2 sent, 1
  // acknowledged.
  frame->updateAction()->trigger();
  EXPECT_TRUE(messages.empty());
  // The first device's verification still runs: one run, its device sent again.
  EXPECT_EQ(QStringLiteral("Update: 2 request(s) sent, 1 acknowledged"),
            frame->statusBarTT()->PaneText(CMainFrame::kUpdatePane));
}

TEST_F(TervaneWindow, VerificationComparesTheNextRepliesWithWhatWasSent) {
  // Four devices renamed and updated: 01 takes the name, 02 acknowledges but
  // keeps its old name, 03 never acknowledges, 04 acknowledges and then is silent.
  for (int i = 1; i <= 4; ++i)
    Feed("AP/10.0.0." + std::to_string(i) + "/255.0.0.0/02:00:00:00:00:0" + std::to_string(i) + "/Old" +
         std::to_string(i) + "/10.0.0.254");
  // Each device starts with the name OldN and the gateway 10.0.0.254.
  ASSERT_EQ(4, grid->GetItemCount());
  for (int r = 0; r < 4; ++r) {
    // Both the record and the cell are set, since no editor commits them.
    grid->GetItemData(r)->devName = "New" + std::to_string(r + 1);
    grid->SetItemText(r, kColDevName, QStringLiteral("New%1").arg(r + 1));
    grid->GetItemData(r)->modified = 1;
  }
  view->SetAckTimeout(1000);
  // SetVerifyTiming(50, 400). The test then waits 150 ms after the acknowledgements before feeding
  // replies.
  view->SetVerifyTiming(50, 400);
  frame->selectAllAction()->trigger();
  frame->updateAction()->trigger();
  ASSERT_TRUE(messages.empty());
  // 03 never acknowledges.
  for (const char* mac : {"02:00:00:00:00:01", "02:00:00:00:00:02", "02:00:00:00:00:04"}) Confirm(mac);
  QTest::qWait(150);  // the verification probe has gone out
  Feed("AP/10.0.0.1/255.0.0.0/02:00:00:00:00:01/New1/10.0.0.254");
  Feed("AP/10.0.0.2/255.0.0.0/02:00:00:00:00:02/Old2/10.0.0.254");
  // 03's reply carries its old name, but its unacknowledged edit stays in the record and the cell.
  Feed("AP/10.0.0.3/255.0.0.0/02:00:00:00:00:03/Old3/10.0.0.254");  // the silent one's old values
  // After these three replies: 01 is verified, 02 is not verified, and 04 and 03 are still open.
  EXPECT_EQ(QStringLiteral("Update: 4 request(s) sent, 3 acknowledged, 1 verified, 1 not verified"),
            frame->statusBarTT()->PaneText(CMainFrame::kUpdatePane));
  auto note = [&](int row) { return grid->Model()->Note(row); };
  EXPECT_EQ(CVantelView::VerifiedNote(), note(0));
  EXPECT_EQ(2, grid->GetItemImage(0)) << "a verified row keeps the updated image";
  EXPECT_EQ(QStringLiteral("not verified: name"), note(1));
  EXPECT_TRUE(grid->ToolTipText(1 * 1024 + kColDevName + 1).endsWith(QStringLiteral("\nnot verified: name")));
  // A row that is not verified gets image 0, not the updated image.
  EXPECT_EQ(0, grid->GetItemImage(1));
  EXPECT_EQ(QStringLiteral("Old2"), Cell(1, kColDevName)) << "the cell shows what the device reports";
  // A reply never replaces an edit the device has not acknowledged.
  EXPECT_EQ("New3", grid->GetItemData(2)->devName);
  EXPECT_EQ(QStringLiteral("New3"), Cell(2, kColDevName));

  // 04 sent no reply to the verification probe; 03's acknowledgement wait then ends with the
  // no-answer note, and the pane gives the final counts.
  ASSERT_TRUE(SpinUntil([&] { return !note(3).isEmpty(); }, 3000));
  EXPECT_EQ(QStringLiteral("not verified: no answer to the verification probe"), note(3));
  ASSERT_TRUE(SpinUntil([&] { return !note(2).isEmpty(); }, 3000));
  EXPECT_EQ(CVantelView::NoAnswerNote(), note(2));
  EXPECT_EQ(QStringLiteral("Update: 4 request(s) sent, 3 acknowledged, 1 without answer, 1 verified, 2 not verified"),
            frame->statusBarTT()->PaneText(CMainFrame::kUpdatePane));
  // The unanswered edit goes out again with the operator's value.
  EXPECT_EQ(1, grid->GetItemData(2)->modified);
  // The unanswered row stays selected and modified, with the operator's name.
  EXPECT_TRUE(grid->GetItemSelected(2));
  EXPECT_EQ("New3", grid->GetItemData(2)->devName);
}

TEST_F(TervaneWindow, RowsReadFromAFileAreOfflineAndRefuseEdits) {
  Feed("AP/10.0.0.2/255.0.0.0/02:00:00:00:00:01/A1/10.0.0.1");
  auto foreground = [&](int row, int column) {
    return grid->model()->index(row, column).data(Qt::ForegroundRole).value<QBrush>().color();
  };
  // A live row shows its MAC in kAccessPointMac and its other cells in kCellText.
  EXPECT_EQ(kAccessPointMac, foreground(0, kColMac));
  EXPECT_EQ(kCellText, foreground(0, kColIp));
  const std::string path = TestDirectory().file("offline.tvd");
  frame->SetPathChooser([&](QWidget*, bool) { return QString::fromStdString(path); });
  ASSERT_TRUE(frame->OnFileSave());
  // Saving and opening the same device's row replaces the live row with the one read from the
  // file.
  ASSERT_TRUE(frame->OpenDocument(QString::fromStdString(path)));

  ASSERT_EQ(1, grid->GetItemCount());
  // Every column of the file's row uses kOfflineText, and the MAC tip names the file it came from.
  for (int column : {kColType, kColMac, kColIp, kColDhcp}) EXPECT_EQ(kOfflineText, foreground(0, column)) << column;
  EXPECT_EQ(QStringLiteral("02:00:00:00:00:01\nnot on the network: read from %1").arg(QString::fromStdString(path)),
            grid->ToolTipText(0 * 1024 + kColMac + 1));

  // A click on an address and on a box: the operator is told at once, no editor opens, and the
  // device's record (still known) is untouched.
  CAPinfo* known = view->socket()->protocol().apList.FindByMac(std::string("02:00:00:00:00:01"));
  // The device's record is still in the protocol's list.
  ASSERT_NE(nullptr, known);
  // A click on the IP cell gives one message at once, and no editor takes the focus.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, kColIp)).center());
  ASSERT_EQ(1, messages.size());
  EXPECT_EQ(QStringLiteral("02:00:00:00:00:01 is not on the network: its row was read from a file. "
                           "Refresh to find the device, then edit it."),
            messages[0]);
  EXPECT_EQ(nullptr, qobject_cast<gxEditCell*>(QApplication::focusWidget()));
  // A click on the DHCP box gives a second message and flips nothing: the cell, the record's IP
  // and its modified flag are unchanged.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, kColDhcp)).center());
  EXPECT_EQ(2, messages.size());
  EXPECT_EQ(QStringLiteral("10.0.0.2"), Cell(0, kColIp));
  EXPECT_EQ("10.0.0.2", known->ip);
  EXPECT_EQ(0, known->modified);

  // A Refresh that finds the device shows it live again.
  frame->refreshAction()->trigger();
  // After Refresh the reply makes the row live again, with its colours back and no note.
  Feed("AP/10.0.0.2/255.0.0.0/02:00:00:00:00:01/A1/10.0.0.1");
  ASSERT_EQ(1, grid->GetItemCount());
  EXPECT_EQ(kAccessPointMac, foreground(0, kColMac));
  EXPECT_EQ(QString(), grid->Model()->Note(0));
}

TEST_F(TervaneWindow, AChosenInterfaceThatIsGoneMeansNoProbeAndSaysSo) {
  const int probesBefore = view->socket()->probesSent();
  // Only gone0 is chosen and no such interface exists, so no probe is sent and the status bar says
  // why.
  view->SetProbedInterfaces({QStringLiteral("gone0")});
  EXPECT_EQ(probesBefore, view->socket()->probesSent()) << "not through the interfaces left out";
  EXPECT_EQ(QStringLiteral("No probe went out: gone0 chosen in View \u203a Interfaces is not there. "
                           "Choose again in View \u203a Interfaces."),
            frame->statusBarTT()->Message());
  // An empty list means all interfaces, and one probe goes out.
  view->SetProbedInterfaces({});
  EXPECT_EQ(probesBefore + 1, view->socket()->probesSent());
}

TEST_F(TervaneWindow, ASocketThatCannotBeOpenedIsSaidSoNotBlamedOnTheNetwork) {
  // Another program holds the fixed source port.
  UdpSocket holder;
  // Port 0 lets the system choose a free port. Its number is stored as the source port, so the new
  // window's socket cannot bind it.
  ASSERT_TRUE(holder.Open(0));
  UserSettings().setValue(QStringLiteral("network/sourcePort"), QString::number(holder.LocalPort()));
  MakeFrame();
  // The setting is removed right after the window has read it, so it does not outlive this test.
  UserSettings().remove(QStringLiteral("network/sourcePort"));
  EXPECT_FALSE(view->socket()->isOpen());
  ASSERT_FALSE(messages.empty());
  // The message ends with the system's own error text.
  EXPECT_EQ(QStringLiteral("The device socket could not be opened: Address already in use"), messages.back());
  EXPECT_EQ(QStringLiteral("No probe went out: the device socket could not be opened (Address already in use)."),
            frame->statusBarTT()->Message());
  frame->refreshAction()->trigger();
  // After a tenth of kNoAnswerMs the bar still says no probe went out; it never reports that no
  // device answered.
  QTest::qWait(CVantelView::kNoAnswerMs / 10);
  EXPECT_TRUE(frame->statusBarTT()->Message().startsWith(QStringLiteral("No probe went out")));
}

TEST_F(TervaneWindow, MacsThatDifferInLetterCaseOrPaddingAreOneRow) {
  // Lower case, upper case, mixed case and a leading space all name one device: one row and an AP
  // count of 1.
  for (const char* mac : {"02:00:5e:00:00:aa", "02:00:5E:00:00:AA", "02:00:5E:00:00:aA", " 02:00:5E:00:00:AA"})
    Feed(std::string("AP/10.0.0.9/255.0.0.0/") + mac + "/A1/10.0.0.1");
  ASSERT_EQ(1, grid->GetItemCount());
  EXPECT_EQ(QStringLiteral("1"), frame->statusBarTT()->PaneText(CMainFrame::kApPane));
  // The device's own text, as it last wrote it, is what the row shows and what is sent back.
  EXPECT_EQ(QStringLiteral(" 02:00:5E:00:00:AA"), Cell(0, kColMac));
}
