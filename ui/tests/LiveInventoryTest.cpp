// Tervane's live inventory through the real window, offscreen and inside a
// private network namespace: the filter over the grid, View > Watch, View >
// Known Devices, Tools > History, and the rounds and pushes written to the
// inventory. Each case has an inventory of its own (XDG_DATA_HOME).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <chrono>
#include <filesystem>

#include "BlowfishCipher.h"
#include "BulkEdits.h"
#include "CFilterBox.h"
#include "CHistoryDialog.h"
#include "CLiveInventory.h"
#include "CMainFrame.h"
#include "CVantelApp.h"
#include "Inventory.h"
#include "MacText.h"
#include "MessageBox.h"
#include "ReadOnlyFolder.h"
#include "RunProcess.h"
#include "SimProcess.h"
#include "SpinUntil.h"
#include "TempDir.h"
#include "TervaneTestDir.h"
#include "TervaneWindowFixture.h"
#include "UserSettings.h"
#include "WindowShot.h"
#include "gxListCtrl.h"

using namespace tervane;
using namespace tervane::testing;

namespace {

const char kMacA[] = "02:00:00:00:00:0A";
const char kMacB[] = "02:00:00:00:00:0B";
const char kMacC[] = "02:00:00:00:00:0C";
const char kMacD[] = "02:00:00:00:00:0D";

// A reply of the format that carries channel and DHCP.
std::string Reply(const std::string& mac, const std::string& ip, const std::string& name, char type = 'A') {
  return std::string(1, type) + "P-1/" + ip + "/255.255.255.0/" + mac + "/" + name + "/10.0.0.1/6/0/";
}

class LiveInventory : public TervaneWindowFixture {
 protected:
  void SetUp() override {
    TervaneWindowFixture::SetUp();
    previousData_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data_.str()));
    UserSettings().remove(QStringLiteral("watch"));
    UserSettings().remove(QLatin1String(CLiveInventory::kKnownDevicesKey));
  }
  void TearDown() override {
    TervaneWindowFixture::TearDown();
    UserSettings().remove(QStringLiteral("watch"));
    UserSettings().remove(QLatin1String(CLiveInventory::kKnownDevicesKey));
    qputenv("XDG_DATA_HOME", previousData_);
  }
  std::string StorePath() const { return inventory::Inventory::DefaultPath(); }
  // Waits for the writes asked of the store so far.
  void Drain() {
    bool done = false;
    view->live()->store().WhenDone([&] { done = true; });
    ASSERT_TRUE(SpinUntil([&] { return done; }, 10000));
  }
  std::vector<inventory::PushEntry> Pushes(const std::string& mac = {}) {
    inventory::Inventory store(StorePath());
    return store.Pushes(mac);
  }
  int RowOf(const std::string& mac) const {
    for (int r = 0; r < grid->GetItemCount(); ++r) {
      if (SameMac(grid->GetItemText(r, kColMac).toStdString(), mac)) return r;
    }
    return -1;
  }
  QVariant Data(int row, int column, int role) const { return grid->model()->index(row, column).data(role); }
  bool Grey(int row) const { return Data(row, kColIp, Qt::ForegroundRole).value<QBrush>().color() == kOfflineText; }
  bool Bold(int row, int column) const { return Data(row, column, Qt::FontRole).value<QFont>().bold(); }
  QString Tip(int row, int column) const { return Data(row, column, Qt::ToolTipRole).toString(); }
  void Edit(int row, int column, const QString& text) {
    ASSERT_TRUE(grid->Model()->setData(grid->Model()->index(row, column), text)) << text.toStdString();
  }
  // The rows shown, by MAC, in grid order.
  QStringList Shown() const {
    QStringList macs;
    for (int r = 0; r < grid->GetItemCount(); ++r) {
      if (!grid->isRowHidden(r)) macs << grid->GetItemText(r, kColMac);
    }
    return macs;
  }

  TempDir data_{"live-data"};
  QByteArray previousData_;
};

}  // namespace

TEST_F(LiveInventory, FilterShowsMatchingRowsAndCommandsActOnTheShownOnes) {
  MakeFrame();
  Feed(Reply(kMacA, "10.0.0.2", "Lobby"));
  Feed(Reply(kMacB, "10.0.0.3", "Store", 'S'));
  Feed(Reply(kMacC, "10.0.0.4", "Lobby east"));
  Feed(Reply(kMacD, "10.0.0.5", "Hall"));
  Edit(RowOf(kMacA), kColIp, QStringLiteral("10.0.0.20"));
  Edit(RowOf(kMacD), kColIp, QStringLiteral("10.0.0.50"));
  // Selected before the filter hides it: it keeps the selection, and no command takes it.
  grid->SetItemSelected(RowOf(kMacD), true);

  frame->findAction()->trigger();
  ASSERT_TRUE(frame->filterBox()->edit()->hasFocus());
  QTest::keyClicks(frame->filterBox()->edit(), QStringLiteral("LOBBY"));
  EXPECT_EQ((QStringList{kMacA, kMacC}), Shown());
  EXPECT_TRUE(frame->statusBarTT()->PaneVisible(CMainFrame::kShownPane));
  EXPECT_EQ(QStringLiteral("2 of 4 shown"), frame->statusBarTT()->PaneText(CMainFrame::kShownPane));

  frame->selectAllAction()->trigger();
  EXPECT_TRUE(grid->GetItemSelected(RowOf(kMacA)));
  EXPECT_TRUE(grid->GetItemSelected(RowOf(kMacC)));
  EXPECT_FALSE(grid->GetItemSelected(RowOf(kMacB))) << "Select All takes the rows shown";
  EXPECT_EQ(RowOf(kMacA), grid->GetNextSelectedItem(-1));
  EXPECT_EQ(RowOf(kMacC), grid->GetNextSelectedItem(RowOf(kMacA)));
  EXPECT_EQ(-1, grid->GetNextSelectedItem(RowOf(kMacC))) << "the hidden selected row is passed over";

  // Update sends the edited rows that are selected and shown: A, not D.
  frame->updateAction()->trigger();
  std::vector<std::string> sent;
  for (const PushExchange* e : view->socket()->protocol().engine().Run()) sent.push_back(e->mac);
  EXPECT_EQ((std::vector<std::string>{kMacA}), sent);
  EXPECT_TRUE(grid->GetItemData(RowOf(kMacD))->modified) << "its edit waits for an Update that shows it";

  // Export writes the rows shown.
  QString error;
  const std::string csv = data_.file("shown.csv");
  ASSERT_TRUE(ExportGrid(*grid, QString::fromStdString(csv), false, &error)) << error.toStdString();
  const std::string written = ReadBytes(csv);
  EXPECT_NE(std::string::npos, written.find(kMacA));
  EXPECT_NE(std::string::npos, written.find(kMacC));
  EXPECT_EQ(std::string::npos, written.find(kMacB));

  // A sort keeps the filter; rows that arrive or change are judged as they come.
  grid->OnColumnClick(kColIp);
  grid->OnColumnClick(kColIp);  // descending: C above A
  EXPECT_EQ((QStringList{kMacC, kMacA}), Shown());
  Feed(Reply("02:00:00:00:00:0E", "10.0.0.6", "Lobby west"));
  Feed(Reply("02:00:00:00:00:0F", "10.0.0.7", "Yard"));
  Feed(Reply(kMacB, "10.0.0.3", "Lobby store", 'S'));
  EXPECT_EQ((QStringList{kMacC, kMacB, kMacA, "02:00:00:00:00:0E"}), Shown()) << "D (10.0.0.50) sorts first, hidden";
  EXPECT_EQ(QStringLiteral("4 of 6 shown"), frame->statusBarTT()->PaneText(CMainFrame::kShownPane));

  // Down moves the editor to the next row shown.
  grid->m_nCurRow = RowOf(kMacC);
  grid->m_nCurCol = kColDevName;
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(RowOf(kMacB), grid->m_nCurRow);
  grid->setFocus();
  grid->m_nCurRow = RowOf(kMacC);
  QTest::keyClick(grid, Qt::Key_Up);
  EXPECT_EQ(RowOf("02:00:00:00:00:0E"), grid->m_nCurRow) << "past the hidden row above, round to the last one shown";
  grid->setFocus();

  // The quick choice goes with the text: edited rows that hold "lobby".
  frame->filterBox()->SetChoice(static_cast<int>(gxRowFilter::Choice::Edited));
  EXPECT_EQ(QStringList{}, Shown()) << "A was sent; D holds no lobby";
  frame->filterBox()->SetText({});
  EXPECT_EQ((QStringList{kMacD}), Shown());

  // Escape clears both, and every row shows again.
  frame->findAction()->trigger();
  QTest::keyClick(frame->filterBox()->edit(), Qt::Key_Escape);
  EXPECT_EQ(6, static_cast<int>(Shown().size()));
  EXPECT_EQ(0, frame->filterBox()->choice());
  EXPECT_FALSE(frame->statusBarTT()->PaneVisible(CMainFrame::kShownPane));
  EXPECT_TRUE(grid->GetItemSelected(RowOf(kMacD))) << "shown again, still selected";

  // The Reboot header switches the rows shown, and leaves the hidden ones alone.
  frame->filterBox()->SetText(QStringLiteral("yard"));
  grid->OnColumnClick(kColReboot);
  EXPECT_EQ(0, grid->GetItemData(RowOf("02:00:00:00:00:0F"))->reboot);
  EXPECT_EQ(1, grid->GetItemData(RowOf(kMacB))->reboot);
  EXPECT_FALSE(grid->GetItemData(RowOf(kMacB))->modified) << "nothing the operator can see was switched";

  // Text beyond Latin-1 is in no device's text.
  frame->filterBox()->SetText(QStringLiteral("\u4e2d"));
  EXPECT_EQ(QStringList{}, Shown());
  EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
}

TEST_F(LiveInventory, WatchMarksWhatAppearsChangesAndFallsSilentAndLeavesAPendingEditAlone) {
  UserSettings().setValue(QLatin1String(CLiveInventory::kIntervalKey), 3600);  // rounds end when the test says
  MakeFrame();
  Feed(Reply(kMacA, "10.0.0.2", "Lobby"));
  Feed(Reply(kMacB, "10.0.0.3", "Store", 'S'));
  Edit(RowOf(kMacB), kColDevName, QStringLiteral("Renamed"));
  const int rows = grid->GetItemCount();

  frame->watchAction()->trigger();
  ASSERT_TRUE(view->live()->watching());
  EXPECT_TRUE(view->socket()->protocol().roundOpen());
  auto round = [&](const std::vector<std::string>& replies) {
    for (const std::string& r : replies) Feed(r);
    view->live()->NextWatchRound();
    Drain();  // judged on the inventory's thread
  };
  round({Reply(kMacA, "10.0.0.2", "Lobby"), Reply(kMacB, "10.0.0.3", "Store", 'S')});
  EXPECT_FALSE(Bold(RowOf(kMacA), kColIp)) << "what the grid listed when the watch began is no news";
  round({Reply(kMacB, "10.0.0.3", "Store", 'S')});
  EXPECT_FALSE(Grey(RowOf(kMacA))) << "one silent round";
  round({Reply(kMacB, "10.0.0.3", "Store", 'S'), Reply(kMacC, "10.0.0.4", "Yard", 'R')});
  ASSERT_TRUE(Grey(RowOf(kMacA))) << "two silent rounds";
  EXPECT_TRUE(Tip(RowOf(kMacA), kColIp).contains(QStringLiteral("last seen ")))
      << Tip(RowOf(kMacA), kColIp).toStdString();
  EXPECT_TRUE(Bold(RowOf(kMacC), kColDevName)) << "appeared";
  EXPECT_TRUE(Tip(RowOf(kMacC), kColMac).contains(QStringLiteral("appeared at")));
  EXPECT_EQ(rows + 1, grid->GetItemCount()) << "the grid is never cleared";

  frame->filterBox()->SetChoice(static_cast<int>(gxRowFilter::Choice::Missing));
  EXPECT_EQ((QStringList{kMacA}), Shown());
  frame->filterBox()->SetChoice(static_cast<int>(gxRowFilter::Choice::New));
  EXPECT_EQ((QStringList{kMacC}), Shown());
  frame->filterBox()->Clear();

  // B reports a new address: the cell is marked; its pending name edit stands.
  round({Reply(kMacB, "10.0.0.33", "Store", 'S'), Reply(kMacC, "10.0.0.4", "Yard", 'R')});
  const int b = RowOf(kMacB);
  EXPECT_EQ(kChangedBackground, Data(b, kColIp, Qt::BackgroundRole).value<QBrush>().color());
  EXPECT_NE(kChangedBackground, Data(b, kColMask, Qt::BackgroundRole).value<QBrush>().color());
  EXPECT_TRUE(Tip(b, kColIp).contains(QStringLiteral("ip 10.0.0.3 \u2192 10.0.0.33"))) << Tip(b, kColIp).toStdString();
  EXPECT_EQ(QStringLiteral("Renamed"), grid->GetItemText(b, kColDevName));
  EXPECT_TRUE(grid->GetItemData(b)->modified);

  // A device that answers again is back at once.
  Feed(Reply(kMacA, "10.0.0.2", "Lobby"));
  EXPECT_FALSE(Grey(RowOf(kMacA)));
  EXPECT_FALSE(Tip(RowOf(kMacA), kColIp).contains(QStringLiteral("last seen")));

  // Looking at a row (selecting it) takes its marks away.
  grid->SetItemSelected(RowOf(kMacC), true);
  EXPECT_FALSE(Bold(RowOf(kMacC), kColDevName));
  grid->SetItemSelected(RowOf(kMacC), false);
  grid->SetItemSelected(b, true);
  EXPECT_NE(kChangedBackground, Data(b, kColIp, Qt::BackgroundRole).value<QBrush>().color());

  // A Refresh stops nothing: the watch goes on and still takes replies.
  frame->refreshAction()->trigger();
  EXPECT_TRUE(view->live()->watching());
  EXPECT_TRUE(frame->watchAction()->isChecked());
  Feed(Reply(kMacB, "10.0.0.33", "Store", 'S'));
  round({});
  EXPECT_TRUE(view->socket()->protocol().roundOpen());

  frame->watchAction()->trigger();
  EXPECT_FALSE(view->live()->watching());
  Drain();
  inventory::Inventory store(StorePath());
  const std::vector<inventory::KnownDevice> known = store.Devices();
  ASSERT_EQ(3u, known.size()) << "every round went to the inventory";
  EXPECT_EQ("10.0.0.33", known[1].settings.at("ip"));
  EXPECT_EQ("Store", known[1].settings.at("name")) << "what the device reports, not the edit waiting for Update";
}

// The filter and a watch at once: rows the filter hides are watched all the
// same, and a row that appears or changes is judged by the filter as it comes.
TEST_F(LiveInventory, TheFilterAndAWatchTogether) {
  // Rounds end when the test says; the interval shows in the picture.
  UserSettings().setValue(QLatin1String(CLiveInventory::kIntervalKey), 10);
  MakeFrame();
  const std::vector<std::string> segment = {
      Reply("02:00:5E:10:00:01", "10.0.0.11", "Lobby"),      Reply("02:00:5E:10:00:02", "10.0.0.12", "Lobby east"),
      Reply("02:00:5E:10:00:03", "10.0.0.13", "Lobby bar"),  Reply("02:00:5E:20:00:01", "10.0.0.21", "Store", 'S'),
      Reply("02:00:5E:20:00:02", "10.0.0.22", "Depot", 'S'), Reply("02:00:5E:30:00:01", "10.0.0.31", "Yard", 'R'),
      Reply("02:00:5E:30:00:02", "10.0.0.32", "Gate", 'R')};
  for (const std::string& r : segment) Feed(r);
  frame->watchAction()->trigger();
  EXPECT_TRUE(frame->statusBarTT()->PaneVisible(CMainFrame::kWatchPane));
  EXPECT_EQ(QStringLiteral("Watching every 10 s"), frame->statusBarTT()->PaneText(CMainFrame::kWatchPane));
  QTest::keyClicks(frame->filterBox()->edit(), QStringLiteral("lobby"));
  ASSERT_EQ(3, static_cast<int>(Shown().size()));

  auto round = [&](std::vector<std::string> replies) {
    for (const std::string& r : replies) Feed(r);
    view->live()->NextWatchRound();
    Drain();  // judged on the inventory's thread
  };
  // Lobby bar falls silent; Yard, hidden, too; a new lobby device appears; Lobby east moves.
  std::vector<std::string> rest = segment;
  rest.erase(rest.begin() + 5);
  rest.erase(rest.begin() + 2);
  rest[1] = Reply("02:00:5E:10:00:02", "10.0.0.42", "Lobby east");
  rest.push_back(Reply("02:00:5E:10:00:04", "10.0.0.14", "Lobby west"));
  round(rest);
  round(rest);
  EXPECT_EQ((QStringList{"02:00:5E:10:00:01", "02:00:5E:10:00:02", "02:00:5E:10:00:03", "02:00:5E:10:00:04"}), Shown());
  EXPECT_EQ(QStringLiteral("4 of 8 shown"), frame->statusBarTT()->PaneText(CMainFrame::kShownPane));
  EXPECT_TRUE(Grey(RowOf("02:00:5E:10:00:03")));
  EXPECT_TRUE(Grey(RowOf("02:00:5E:30:00:01"))) << "hidden, and watched all the same";
  EXPECT_TRUE(Bold(RowOf("02:00:5E:10:00:04"), kColDevName));
  EXPECT_EQ(kChangedBackground, Data(RowOf("02:00:5E:10:00:02"), kColIp, Qt::BackgroundRole).value<QBrush>().color());
  SaveShot(frame.get(), grid, "tervane-watch", RowOf("02:00:5E:10:00:03"), kColDevName);
  frame->filterBox()->SetChoice(static_cast<int>(gxRowFilter::Choice::Missing));
  EXPECT_EQ((QStringList{"02:00:5E:10:00:03"}), Shown());
  frame->watchAction()->trigger();
  EXPECT_FALSE(frame->statusBarTT()->PaneVisible(CMainFrame::kWatchPane));
}

// A Refresh's round, once closed, marks what the inventory had not heard
// before and what a device reports otherwise than when it was last heard.
TEST_F(LiveInventory, ARoundMarksWhatIsNewOrChangedSinceTheInventoryLastHeardIt) {
  MakeFrame();
  // The first round ever: nothing to be new beside, nothing marked.
  Feed(Reply(kMacA, "10.0.0.2", "Lobby"));
  Feed(Reply(kMacB, "10.0.0.3", "Store", 'S'));
  emit view->socket()->roundClosed();
  Drain();
  SpinFor(50);
  EXPECT_FALSE(Bold(RowOf(kMacA), kColMac));
  EXPECT_FALSE(Bold(RowOf(kMacB), kColMac));

  frame->refreshAction()->trigger();
  Feed(Reply(kMacA, "10.0.0.2", "Hall"));
  Feed(Reply(kMacB, "10.0.0.3", "Store", 'S'));
  Feed(Reply(kMacC, "10.0.0.4", "Yard", 'R'));
  emit view->socket()->roundClosed();
  ASSERT_TRUE(SpinUntil([&] { return Bold(RowOf(kMacC), kColMac); })) << "C is new";
  EXPECT_TRUE(Tip(RowOf(kMacC), kColMac).contains(QStringLiteral("new: first heard at")));
  EXPECT_FALSE(Bold(RowOf(kMacB), kColMac));
  const int a = RowOf(kMacA);
  EXPECT_EQ(kChangedBackground, Data(a, kColDevName, Qt::BackgroundRole).value<QBrush>().color());
  EXPECT_NE(kChangedBackground, Data(a, kColIp, Qt::BackgroundRole).value<QBrush>().color());
  EXPECT_TRUE(Tip(a, kColDevName).contains(QStringLiteral("name Lobby \u2192 Hall")))
      << Tip(a, kColDevName).toStdString();
  frame->filterBox()->SetChoice(static_cast<int>(gxRowFilter::Choice::Changed));
  EXPECT_EQ((QStringList{kMacA}), Shown());
}

// A reply heard after the round closed (here, a push's verification a while
// later) is recorded at its own time, not at the time the round closed.
TEST_F(LiveInventory, AReplyHeardAfterTheRoundClosedIsRecordedAtItsOwnTime) {
  MakeFrame();
  Feed(Reply(kMacA, "10.0.0.2", "Lobby"));
  emit view->socket()->roundClosed();
  Drain();
  SpinFor(20);  // the clock moves on
  // The inventory keeps milliseconds.
  const auto before = std::chrono::floor<std::chrono::milliseconds>(inventory::Clock::now());
  Feed(Reply(kMacA, "10.0.0.2", "Hall"));
  frame.reset();
  inventory::Inventory store(StorePath());
  const auto changes = store.Changes(kMacA);
  ASSERT_EQ(1u, changes.size());
  EXPECT_GE(changes[0].when, before);
  EXPECT_GE(store.Devices().at(0).lastSeen, before);
}

// The operator's road with the simulator: one device leaves and comes back
// while another holds an edit; the edit survives and Update sends it.
TEST_F(LiveInventory, WatchWithTheSimulatorADeviceLeavesAndComesBackWhileAnEditWaits) {
  CConfig& config = CVantelApp::instance()->m_config;
  config.password = "kerbo";
  config.keyText = BuildKeyText("kerbo");
  UserSettings().setValue(QLatin1String(CLiveInventory::kIntervalKey), 1);
  const std::string steady = TestDirectory().Write(
      "steady.txt", "type=S mac=02:00:00:00:30:0B ip=10.0.3.11 gateway=10.0.3.1 name=Store format=-1\n");
  const std::string leaving = TestDirectory().Write(
      "leaving.txt", "type=A mac=02:00:00:00:30:0A ip=10.0.3.10 gateway=10.0.3.1 name=Lobby format=-1\n");
  SimProcess stays({"--devices", steady, "--seconds", "90"});
  ASSERT_TRUE(stays.started());
  auto goes = std::make_unique<SimProcess>(std::vector<std::string>{"--devices", leaving, "--seconds", "90"});
  ASSERT_TRUE(goes->started());
  MakeFrame();
  ASSERT_TRUE(SpinUntil([&] { return grid->GetItemCount() == 2; }, 8000));
  const std::string a = "02:00:00:00:30:0A", b = "02:00:00:00:30:0B";
  Edit(RowOf(b), kColDevName, QStringLiteral("Renamed"));

  frame->watchAction()->trigger();
  goes.reset();  // A is switched off
  ASSERT_TRUE(SpinUntil([&] { return Grey(RowOf(a)); }, 10000)) << "A falls silent";
  EXPECT_FALSE(Grey(RowOf(b)));
  goes = std::make_unique<SimProcess>(std::vector<std::string>{"--devices", leaving, "--seconds", "90"});
  ASSERT_TRUE(goes->started());
  ASSERT_TRUE(SpinUntil([&] { return !Grey(RowOf(a)); }, 10000)) << "A comes back";
  EXPECT_EQ(2, grid->GetItemCount());
  EXPECT_EQ(QStringLiteral("Renamed"), grid->GetItemText(RowOf(b), kColDevName)) << "rounds of replies left it";
  ASSERT_TRUE(grid->GetItemData(RowOf(b))->modified);

  grid->SetItemSelected(RowOf(b), true);
  frame->updateAction()->trigger();
  EXPECT_TRUE(SpinUntil([&] {
    return stays.CountLog("settings 02:00:00:00:30:0B ip=10.0.3.11 mask=255.255.255.0 gateway=10.0.3.1 name=Renamed") ==
           1;
  }));
  ASSERT_TRUE(SpinUntil([&] { return grid->Model()->Note(RowOf(b)) == CVantelView::VerifiedNote(); }, 10000));
  // tervanectl writes to the same inventory while the watch goes on.
  const ProcessResult set =
      RunProcess({TERVANECTL_PATH, "set", a, "channel=3", "reboot=0", "--wait", "1"}, TestDirectory().str());
  EXPECT_EQ(0, set.exitCode) << set.err;
  EXPECT_TRUE(SpinUntil([&] { return grid->GetItemText(RowOf(a), kColChannel) == QStringLiteral("3"); }, 10000))
      << "the watch hears the new channel";
  frame->watchAction()->trigger();
  Drain();
  const std::vector<inventory::PushEntry> pushes = Pushes(b);
  ASSERT_EQ(1u, pushes.size());
  EXPECT_EQ("verified", pushes[0].outcome);
  EXPECT_EQ((std::vector<inventory::FieldChange>{{"name", "Store", "Renamed"}}), pushes[0].fields);
  EXPECT_EQ("tervane", pushes[0].program);
  const std::vector<inventory::PushEntry> fromCtl = Pushes(a);
  ASSERT_EQ(1u, fromCtl.size());
  EXPECT_EQ("tervanectl", fromCtl[0].program);
  inventory::Inventory store(StorePath());
  EXPECT_EQ(2u, store.Devices().size());
  EXPECT_TRUE(store.TakeNotices().empty());
  EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
}

TEST_F(LiveInventory, APushIsRecordedOnceAtItsFinalOutcome) {
  MakeFrame();
  view->SetVerifyTiming(10, 5000);
  view->live()->SetLateAckGrace(60000);
  Feed(Reply(kMacA, "10.0.0.2", "Lobby"));
  Feed(Reply(kMacB, "10.0.0.3", "Store"));
  Feed(Reply(kMacC, "10.0.0.4", "Yard"));
  Feed(Reply(kMacD, "10.0.0.5", "Hall"));
  PushEngine& engine = view->socket()->protocol().engine();
  auto push = [&](const char* mac, const QString& name) {
    Edit(RowOf(mac), kColDevName, name);
    grid->SetItemSelected(RowOf(mac), true);
    frame->updateAction()->trigger();
    grid->SetItemSelected(RowOf(mac), false);
  };
  auto verifyWith = [&](const char* mac, const std::string& reply) {
    ASSERT_TRUE(SpinUntil([&] { return engine.Latest(MacKey(mac))->verifyProbed.has_value(); }));
    Feed(reply);
  };

  // Acknowledged, then verified: one entry, at the end.
  push(kMacA, QStringLiteral("Hall 2"));
  Confirm(kMacA);
  Drain();
  EXPECT_TRUE(Pushes().empty()) << "acknowledged is not the end while verification is on";
  verifyWith(kMacA, Reply(kMacA, "10.0.0.2", "Hall 2"));
  ASSERT_EQ(PushOutcome::Verified, engine.Latest(MacKey(kMacA))->outcome);

  // No answer, then a late acknowledgement: recorded once, as verified.
  view->SetAckTimeout(50);
  push(kMacB, QStringLiteral("Cellar"));
  Feed("2" + std::string(8, 'q') + kMacB);
  ASSERT_TRUE(SpinUntil([&] { return engine.Latest(MacKey(kMacB))->outcome == PushOutcome::NoAnswer; }));
  Feed(std::string("4") + kMacB);
  verifyWith(kMacB, Reply(kMacB, "10.0.0.3", "Other"));
  ASSERT_EQ(PushOutcome::NotVerified, engine.Latest(MacKey(kMacB))->outcome);

  // No answer for good: recorded when the grace has passed.
  view->live()->SetLateAckGrace(100);
  push(kMacC, QStringLiteral("Attic"));
  ASSERT_TRUE(SpinUntil([&] { return engine.Latest(MacKey(kMacC))->outcome == PushOutcome::NoChallenge; }));
  grid->SetItemSelected(RowOf(kMacC), false);  // left selected for the next Update, which is D's alone
  view->SetAckTimeout(5000);
  push(kMacD, QStringLiteral("Porch"));
  SpinFor(300);
  Drain();
  std::vector<inventory::PushEntry> pushes = Pushes();
  ASSERT_EQ(3u, pushes.size());
  // Sent again while it waits: the first push is recorded at once, replaced.
  push(kMacD, QStringLiteral("Porch 2"));
  Drain();
  pushes = Pushes(kMacD);
  ASSERT_EQ(1u, pushes.size());
  EXPECT_EQ("sent again before it was answered", pushes[0].outcome);
  EXPECT_EQ((std::vector<inventory::FieldChange>{{"name", "Hall", "Porch"}}), pushes[0].fields);

  // Closing the window records the push still waiting, as it stands.
  const auto sentAt = inventory::Clock::now();
  frame.reset();
  pushes = Pushes();
  ASSERT_EQ(5u, pushes.size());
  std::map<std::string, inventory::PushEntry> byMac;
  for (const auto& p : pushes) {
    if (p.mac == kMacD && p.outcome != "waiting") continue;  // the replaced one, above
    EXPECT_EQ(0u, byMac.count(p.mac)) << p.mac << " recorded twice";
    byMac[p.mac] = p;
  }
  EXPECT_EQ("verified", byMac[kMacA].outcome);
  EXPECT_EQ((std::vector<inventory::FieldChange>{{"name", "Lobby", "Hall 2"}}), byMac[kMacA].fields);
  EXPECT_EQ("not verified: name", byMac[kMacB].outcome);
  EXPECT_EQ("no challenge", byMac[kMacC].outcome);
  EXPECT_EQ("waiting", byMac[kMacD].outcome);
  EXPECT_EQ("tervane", byMac[kMacD].program);
  EXPECT_FALSE(byMac[kMacD].login.empty());
  EXPECT_LE(byMac[kMacD].when, sentAt) << "the time the request went out";
}

TEST_F(LiveInventory, KnownDevicesAreOfflineRowsUntilTheyAnswer) {
  const auto heardAt = inventory::Clock::now() - std::chrono::hours(30);
  {
    inventory::Inventory store(StorePath());
    store.RecordRound(heardAt, {{kMacA, "eth0", {{"type", "A"}, {"ip", "10.0.0.2"}, {"name", "Lobby"}}},
                                {kMacB, "eth0", {{"type", "S"}, {"ip", "10.0.0.3"}, {"name", "Store"}}},
                                {kMacC, "eth0", {{"type", "R"}, {"ip", "10.0.0.4"}, {"name", "Yard"}}}});
  }
  MakeFrame();
  EXPECT_EQ(0, grid->GetItemCount());
  frame->knownDevicesAction()->trigger();
  ASSERT_TRUE(SpinUntil([&] { return grid->GetItemCount() == 3; }));
  const QString lastSeen =
      QStringLiteral("not on the network: last seen %1").arg(CLiveInventory::LastSeenText(heardAt, true));
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(nullptr, grid->GetItemData(r));
    EXPECT_TRUE(Grey(r));
    EXPECT_TRUE(Tip(r, kColIp).contains(lastSeen)) << Tip(r, kColIp).toStdString();
  }
  EXPECT_EQ(QStringLiteral("Store"), grid->GetItemText(RowOf(kMacB), kColDevName));
  EXPECT_EQ(1, grid->GetItemImage(RowOf(kMacB)));
  EXPECT_EQ(QStringLiteral("0"), frame->statusBarTT()->PaneText(CMainFrame::kApPane)) << "not discovered";

  // An offline row takes no edit, and Update has nothing to send for it.
  grid->SetItemSelected(RowOf(kMacB), true);
  QString typed = QStringLiteral("Cellar");
  grid->OnEndLabelEdit(RowOf(kMacB), kColDevName, 0, &typed, typed.size());
  ASSERT_EQ(1, messages.size());
  EXPECT_TRUE(messages[0].contains(QStringLiteral("is not on the network")));
  grid->SetItemSelected(RowOf(kMacB), false);

  // A answers: its row becomes the device's, where it stands; D is new.
  const int rowA = RowOf(kMacA);
  Feed(Reply(kMacA, "10.0.0.22", "Lobby"));
  Feed(Reply(kMacD, "10.0.0.5", "Hall"));
  ASSERT_EQ(4, grid->GetItemCount());
  EXPECT_EQ(rowA, RowOf(kMacA));
  ASSERT_NE(nullptr, grid->GetItemData(rowA));
  EXPECT_FALSE(Grey(rowA));
  EXPECT_EQ(QStringLiteral("10.0.0.22"), grid->GetItemText(rowA, kColIp));
  EXPECT_FALSE(Tip(rowA, kColIp).contains(QStringLiteral("not on the network")));
  EXPECT_EQ(QStringLiteral("2"), frame->statusBarTT()->PaneText(CMainFrame::kApPane));

  // A Refresh lists every known device offline again until it answers.
  frame->refreshAction()->trigger();
  ASSERT_TRUE(SpinUntil([&] { return grid->GetItemCount() == 4; }));
  for (int r = 0; r < 4; ++r) EXPECT_EQ(nullptr, grid->GetItemData(r)) << r;
  Feed(Reply(kMacB, "10.0.0.3", "Store", 'S'));
  EXPECT_EQ(4, grid->GetItemCount());

  // Off: the offline rows go, the device's row stays; and the choice is kept.
  frame->knownDevicesAction()->trigger();
  ASSERT_EQ(1, grid->GetItemCount());
  EXPECT_EQ(QString::fromLatin1(kMacB), grid->GetItemText(0, kColMac));
  frame->knownDevicesAction()->trigger();
  ASSERT_TRUE(SpinUntil([&] { return grid->GetItemCount() == 4; }));
  MakeFrame();
  EXPECT_TRUE(frame->knownDevicesAction()->isChecked());
  ASSERT_TRUE(SpinUntil([&] { return grid->GetItemCount() == 4; })) << "listed from the start";
}

// The rows of an opened document have no record: Known Devices adds a row
// only for the known devices they do not show, MACs alike letter case aside.
TEST_F(LiveInventory, KnownDevicesAddNoRowBesideAnOpenedDocumentsRowOfTheDevice) {
  MakeFrame();
  Feed(Reply(kMacA, "10.0.0.2", "Lobby"));
  Feed(Reply(kMacB, "10.0.0.3", "Store"));
  emit view->socket()->roundClosed();
  Drain();
  const QString doc = QString::fromStdString(data_.file("site.tvn"));
  QString error;
  ASSERT_TRUE(view->SaveDocument(doc, &error)) << error.toStdString();
  frame->refreshAction()->trigger();  // the records go; the document's rows will have none
  {
    inventory::Inventory store(StorePath());
    store.RecordRound(inventory::Clock::now(),
                      {{"02:00:00:00:00:0a", "eth0", {{"name", "Lobby"}}}, {kMacC, "eth0", {{"name", "Yard"}}}});
  }
  ASSERT_TRUE(view->LoadDocument(doc, &error)) << error.toStdString();
  int added = -1;
  QObject::connect(view->live(), &CLiveInventory::knownDevicesShown, [&](int rows) { added = rows; });
  view->live()->SetShowKnown(true);
  ASSERT_TRUE(SpinUntil([&] { return added >= 0; }));
  EXPECT_EQ(1, added);
  EXPECT_EQ((QStringList{kMacA, kMacB, kMacC}), Shown());
}

TEST_F(LiveInventory, HistoryListsThePushesOfTheSelectedDevicesWithFilterAndExport) {
  const auto t0 = inventory::Clock::now() - std::chrono::hours(48);
  {
    inventory::Inventory store(StorePath());
    store.RecordPush({t0, "ana", "desk1", "tervanectl", kMacA, {{"ip", "10.0.0.2", "10.0.0.50"}}, "verified"});
    store.RecordPush(
        {t0 + std::chrono::hours(1), "bo", "desk2", "tervane", kMacB, {{"name", "Store", "Cellar"}}, "no answer"});
    store.RecordPush({t0 + std::chrono::hours(2),
                      "bo",
                      "desk2",
                      "tervane",
                      kMacA,
                      {{"name", "Lobby", "Hall, east"}},
                      "not verified: name"});
  }
  MakeFrame();
  Feed(Reply(kMacA, "10.0.0.50", "Lobby"));
  Feed(Reply(kMacB, "10.0.0.3", "Store"));
  grid->SetItemSelected(RowOf(kMacA), true);
  frame->historyAction()->trigger();
  CHistoryDialog* history = frame->historyDialog();
  ASSERT_NE(nullptr, history);
  ASSERT_TRUE(SpinUntil([&] { return history->loaded(); }));
  EXPECT_EQ(QStringLiteral("History of %1").arg(kMacA), history->windowTitle());
  ASSERT_EQ(2, history->ShownCount());
  EXPECT_EQ(QStringLiteral("not verified: name"), history->Cell(0, CHistoryDialog::kOutcome)) << "newest first";
  EXPECT_EQ(QStringLiteral("name Lobby \u2192 Hall, east"), history->Cell(0, CHistoryDialog::kFields));
  EXPECT_EQ(QStringLiteral("bo"), history->Cell(0, CHistoryDialog::kLogin));
  EXPECT_EQ(QStringLiteral("verified"), history->Cell(1, CHistoryDialog::kOutcome));

  // From the keyboard: the filter has the focus; typing filters, Escape
  // clears, a second Escape closes.
  ASSERT_TRUE(SpinUntil([&] { return history->filterBox()->edit()->hasFocus(); }));
  QTest::keyClicks(history->filterBox()->edit(), QStringLiteral("DESK1"));
  ASSERT_EQ(1, history->ShownCount());
  EXPECT_EQ(QStringLiteral("10.0.0.50"), history->Cell(0, CHistoryDialog::kFields).section(QChar(0x2192), 1).trimmed());
  const std::string csv = data_.file("history.csv");
  history->SetPathChooser([&](QWidget*) { return QString::fromStdString(csv); });
  history->OnExport();
  const std::string exported = ReadBytes(csv);
  EXPECT_EQ(0u, exported.find("time,mac,login,host,program,fields,outcome\r\n"));
  EXPECT_NE(std::string::npos,
            exported.find(",02:00:00:00:00:0A,ana,desk1,tervanectl,ip 10.0.0.2 -> 10.0.0.50,verified\r\n"))
      << exported;
  EXPECT_EQ(2, std::count(exported.begin(), exported.end(), '\n')) << "the rows shown";
  QTest::keyClick(history->filterBox()->edit(), Qt::Key_Escape);
  EXPECT_EQ(2, history->ShownCount());
  EXPECT_TRUE(history->isVisible());
  QTest::keyClick(history->filterBox()->edit(), Qt::Key_Escape);
  EXPECT_TRUE(SpinUntil([&] { return frame->historyDialog() == nullptr; })) << "closed and gone";

  // Nothing selected: every device's pushes.
  grid->SetItemSelected(RowOf(kMacA), false);
  frame->historyAction()->trigger();
  history = frame->historyDialog();
  ASSERT_TRUE(SpinUntil([&] { return history->loaded(); }));
  EXPECT_EQ(3, history->ShownCount());
  EXPECT_EQ(QStringLiteral("History of every device"), history->windowTitle());
  history->close();
}

TEST_F(LiveInventory, AStoreThatCannotBeUsedIsToldOnceInTheStatusBar) {
  std::filesystem::create_directories(data_.file("tervane"));
  const std::string damaged = data_.Write("tervane/inventory.sqlite", std::string(8192, '\x01'));
  MakeFrame();
  QStringList lines;
  QObject::connect(view, &CVantelView::statusMessage, [&](const QString& line) { lines << line; });
  ASSERT_TRUE(SpinUntil([&] { return frame->statusBarTT()->Message().contains(QStringLiteral("was damaged")); }))
      << frame->statusBarTT()->Message().toStdString();
  EXPECT_TRUE(frame->statusBarTT()->Message().startsWith(QStringLiteral("The inventory ")));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(damaged))) << "a fresh one started";
  EXPECT_LE(lines.size(), 1);
  lines.clear();
  Feed(Reply(kMacA, "10.0.0.2", "X"));
  frame->refreshAction()->trigger();
  Drain();
  SpinFor(100);
  EXPECT_TRUE(lines.isEmpty()) << "told once: " << lines.join(QLatin1Char('|')).toStdString();

  // The grid holds kMaxDevices devices at most and says when more answered.
  view->socket()->protocol().SetMaxDevices(2);
  for (const char* mac : {kMacA, kMacB, kMacC, kMacD}) Feed(Reply(mac, "10.0.0.2", "X"));
  emit view->socket()->batchHandled();
  EXPECT_EQ(2, grid->GetItemCount());
  EXPECT_TRUE(frame->statusBarTT()->Message().contains(QStringLiteral("2 more answered and are not listed")))
      << frame->statusBarTT()->Message().toStdString();
  view->socket()->protocol().SetMaxDevices(kMaxDevices);

  // A data folder that cannot be written: told once, and the window goes on.
  frame.reset();
  const std::string readOnly = data_.file("ro");
  std::filesystem::create_directories(readOnly);
  ReadOnlyFolder guard(readOnly);
  if (guard.ok()) {
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(readOnly));
    MakeFrame();
    ASSERT_TRUE(SpinUntil([&] {
      return frame->statusBarTT()->Message().contains(QStringLiteral("going on without it"));
    })) << frame->statusBarTT()->Message().toStdString();
    EXPECT_TRUE(frame->statusBarTT()->Message().startsWith(QStringLiteral("The inventory cannot be opened")));
    Feed(Reply(kMacA, "10.0.0.2", "X"));
    EXPECT_EQ(1, grid->GetItemCount());
  }
}
