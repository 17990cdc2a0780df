// Tervane's window with tervane-sim serving a dozen devices, inside a
// private network namespace: the rows appear, an edit and Update reach the
// simulator, and its acknowledgement changes the row's image.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "BlowfishCipher.h"
#include "CMainFrame.h"
#include "CVantelApp.h"
#include "InterfaceSender.h"
#include "MessageBox.h"
#include "SimProcess.h"
#include "SpinUntil.h"
#include "TervaneTestDir.h"
#include "WindowShot.h"
#include "gxEditCell.h"
#include "gxListCtrl.h"

using namespace tervane;
using namespace tervane::testing;

namespace {

std::string Segment() {
  std::string text;
  const char types[] = {'A', 'S', 'R', 'I'};
  const char* formats[] = {"base", "-1", "-2"};
  for (int i = 1; i <= 12; ++i) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "type=%c mac=02:00:00:00:10:%02d ip=10.0.1.%d mask=255.255.255.0 gateway=10.0.1.254 name=Dev%02d "
                  "channel=%d dhcp=%d ssid=net%d format=%s%s\n",
                  types[i % 4], i, i, i, i % 12, i % 2, i, formats[i % 3], i == 12 ? " password=other" : "");
    text += line;
  }
  return text;
}

}  // namespace

// Discovers the simulated segment, renames one device, sends it with Update, and checks that the
// simulator logged the new settings and that a later discovery shows the name.
TEST(TervaneEndToEnd, RowsAppearAndAnEditReachesTheDevice) {
  std::vector<QString> messages;
  // Message boxes go into `messages` instead of a window, so an error cannot block the test. The
  // previous handler is restored at the end.
  MessageBoxHandler previous = SetMessageBoxHandler([&](QWidget*, const QString& t) { messages.push_back(t); });
  CSystemTray::SetAvailabilityForTesting(0);
  CConfig& config = CVantelApp::instance()->m_config;
  // The frame is built from this config, so the password and its key text must be set before
  // CMainFrame is made.
  config.password = "kerbo";
  config.keyText = BuildKeyText("kerbo");

  // The simulator reads the segment from a file written into the test directory and runs for 60
  // seconds.
  SimProcess sim({"--devices", TestDirectory().Write("segment.txt", Segment()), "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  auto frame = std::make_unique<CMainFrame>(config);
  ASSERT_TRUE(frame->OnCreate());
  frame->show();
  frame->activateWindow();
  // The window must be active so that the key clicks below reach the cell editor.
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  gxListCtrl* grid = frame->view()->grid();

  // There are twelve lines but eleven rows are expected; only the line for Dev12 has a password of
  // its own.
  ASSERT_TRUE(SpinUntil([&] { return grid->GetItemCount() == 11; }, 8000)) << grid->GetItemCount() << " rows";
  // One interface (loopback in this namespace), no lost reply: one probe.
  QTest::qWait(2 * DiscoveryRounds::kFirstBackoff.count());
  EXPECT_EQ(1, sim.CountLog("probe from port"));
  // Counting types over i=1..12 with i%4: type A is i=4, 8 and 12, and with Dev12 left out that
  // gives 2. Types S and R are i=1, 2, 5, 6, 9 and 10, which gives the 6 clients.
  EXPECT_EQ(QStringLiteral("2"), frame->statusBarTT()->PaneText(CMainFrame::kApPane));
  EXPECT_EQ(QStringLiteral("6"), frame->statusBarTT()->PaneText(CMainFrame::kClientPane));

  int row = -1;
  for (int r = 0; r < grid->GetItemCount(); ++r) {
    if (grid->GetItemText(r, 1) == QStringLiteral("02:00:00:00:10:05")) row = r;
  }
  ASSERT_GE(row, 0);
  gxEditCell* editor = grid->OpenTextEditor(row, 5);  // Dev Name
  ASSERT_NE(nullptr, editor);
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("Renamed"));
  // Moving focus to the grid ends the edit. processEvents() then lets the commit land before the
  // cell is read back.
  grid->setFocus();
  QCoreApplication::processEvents();
  ASSERT_EQ(QStringLiteral("Renamed"), grid->GetItemText(row, 5));
  grid->SetItemSelected(row, true);
  frame->updateAction()->trigger();
  // gtest streams messages.front() only when the expectation fails, which is when the list is not
  // empty.
  EXPECT_TRUE(messages.empty()) << messages.front().toStdString();

  // The acknowledgement is detected as a change of the row's image. The test then expects that
  // image to be two above the old one and the row to be deselected.
  const int before = grid->GetItemImage(row);
  ASSERT_TRUE(SpinUntil([&] { return grid->GetItemImage(row) != before; }, 8000));
  EXPECT_EQ(before + 2, grid->GetItemImage(row));
  EXPECT_FALSE(grid->GetItemSelected(row));
  // The simulator logs every settings message it receives, and exactly one carries the renamed
  // device's values.
  EXPECT_EQ(1,
            sim.CountLog("settings 02:00:00:00:10:05 ip=10.0.1.5 mask=255.255.255.0 gateway=10.0.1.254 name=Renamed"));

  // The next discovery shows the device's new name.
  frame->refreshAction()->trigger();
  // The row found earlier is not reused; every row is searched for the new name after the new
  // discovery.
  ASSERT_TRUE(SpinUntil([&] { return grid->GetItemCount() == 11; }, 8000));
  bool renamed = false;
  for (int r = 0; r < grid->GetItemCount(); ++r)
    renamed |= grid->GetItemText(r, kColDevName) == QStringLiteral("Renamed");
  EXPECT_TRUE(renamed);

  frame.reset();
  SetMessageBoxHandler(previous);
  CSystemTray::SetAvailabilityForTesting(-1);
}

// Updates three devices that behave differently (settings applied, no acknowledgement,
// acknowledged but unchanged) and checks the summary pane, each row's note, image and edit state,
// and the simulator's log.
TEST(TervaneEndToEnd, UpdateIsAcknowledgedAndVerifiedOrMarked) {
  std::vector<QString> messages;
  MessageBoxHandler previous = SetMessageBoxHandler([&](QWidget*, const QString& t) { messages.push_back(t); });
  CSystemTray::SetAvailabilityForTesting(0);
  CConfig& config = CVantelApp::instance()->m_config;
  config.password = "kerbo";
  config.keyText = BuildKeyText("kerbo");

  // 01 takes the settings, 02 never confirms, 03 confirms but keeps its old ones.
  const std::string segment =
      "type=A mac=02:00:00:00:20:01 ip=10.0.2.1 mask=255.255.255.0 gateway=10.0.2.254 name=Good channel=3 dhcp=0 "
      "format=-1\n"
      "type=S mac=02:00:00:00:20:02 ip=10.0.2.2 mask=255.255.255.0 gateway=10.0.2.254 name=Mute channel=0 dhcp=0 "
      "format=-1 acks=0\n"
      "type=A mac=02:00:00:00:20:03 ip=10.0.2.3 mask=255.255.255.0 gateway=10.0.2.254 name=Stubborn channel=4 "
      "dhcp=0 format=-1 applies=0\n";
  SimProcess sim({"--devices", TestDirectory().Write("verify-segment.txt", segment), "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  auto frame = std::make_unique<CMainFrame>(config);
  ASSERT_TRUE(frame->OnCreate());
  // Only when TERVANE_SHOTS_DIR is set is the window resized to 900 by 260 before the shots are
  // saved.
  if (!qEnvironmentVariableIsEmpty("TERVANE_SHOTS_DIR")) frame->resize(900, 260);
  frame->show();
  CVantelView* view = frame->view();
  gxListCtrl* grid = view->grid();
  ASSERT_TRUE(SpinUntil([&] { return grid->GetItemCount() == 3; }, 8000)) << grid->GetItemCount() << " rows";
  // These calls shorten the waits for acknowledgement and verification, so that all three notes
  // can be set well inside the 8000 wait below.
  view->SetAckTimeout(1500);
  view->SetVerifyTiming(100, 1500);

  // Returns the row whose MAC cell matches, or -1 if there is none. Rows are looked up by MAC each
  // time rather than kept by index.
  auto rowOf = [&](const char* mac) {
    for (int r = 0; r < grid->GetItemCount(); ++r) {
      if (grid->GetItemText(r, kColMac) == QLatin1String(mac)) return r;
    }
    return -1;
  };
  const char* macs[] = {"02:00:00:00:20:01", "02:00:00:00:20:02", "02:00:00:00:20:03"};
  for (const char* mac : macs) {
    const int row = rowOf(mac);
    ASSERT_GE(row, 0) << mac;
    gxEditCell* editor = grid->OpenTextEditor(row, kColDevName);
    ASSERT_NE(nullptr, editor);
    editor->setText(QStringLiteral("Renamed"));
    grid->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QStringLiteral("Renamed"), grid->GetItemText(row, kColDevName));
  }
  // Selection is cleared for the first shot; Select All then makes Update send all three edited
  // rows.
  grid->clearSelection();
  SaveShot(frame.get(), grid, "tervane-edited");
  frame->selectAllAction()->trigger();
  frame->updateAction()->trigger();
  EXPECT_TRUE(messages.empty());

  auto note = [&](const char* mac) { return grid->Model()->Note(rowOf(mac)); };
  // Every row needs a note before the checks run. If the wait fails, the Update pane's text is
  // printed.
  ASSERT_TRUE(
      SpinUntil([&] { return !note(macs[0]).isEmpty() && !note(macs[1]).isEmpty() && !note(macs[2]).isEmpty(); }, 8000))
      << frame->statusBarTT()->PaneText(CMainFrame::kUpdatePane).toStdString();
  // Three requests were sent. Good and Stubborn acknowledged and Mute did not; of those two, Good
  // verified and Stubborn did not.
  EXPECT_EQ(QStringLiteral("Update: 3 request(s) sent, 2 acknowledged, 1 without answer, 1 verified, 1 not verified"),
            frame->statusBarTT()->PaneText(CMainFrame::kUpdatePane));

  const int good = rowOf(macs[0]);
  EXPECT_EQ(CVantelView::VerifiedNote(), note(macs[0]));
  EXPECT_EQ(2, grid->GetItemImage(good));
  EXPECT_EQ(QStringLiteral("Renamed"), grid->GetItemText(good, kColDevName));

  const int mute = rowOf(macs[1]);
  EXPECT_EQ(CVantelView::NoAnswerNote(), note(macs[1]));
  // The unanswered row stays selected and still edited, so the next Update sends it again.
  EXPECT_TRUE(grid->GetItemSelected(mute));
  EXPECT_EQ(1, grid->GetItemData(mute)->modified);
  EXPECT_EQ("Renamed", grid->GetItemData(mute)->devName) << "the verification reply keeps the unsent edit";

  const int stubborn = rowOf(macs[2]);
  EXPECT_EQ(QStringLiteral("not verified: name"), note(macs[2]));
  // After the failed verification, the cell shows the name the device reported, and the row's
  // image goes back to 0.
  EXPECT_EQ(QStringLiteral("Stubborn"), grid->GetItemText(stubborn, kColDevName));
  EXPECT_EQ(0, grid->GetItemImage(stubborn));
  // ToolTipText takes the key row * 1024 + column + 1. For row 2, that is 2048 + kColDevName + 1.
  EXPECT_TRUE(grid->ToolTipText(stubborn * 1024 + kColDevName + 1).endsWith(QStringLiteral("\nnot verified: name")));

  grid->clearSelection();
  SaveShot(frame.get(), grid, "tervane-updated", good);
  SaveShot(frame.get(), grid, "tervane-no-answer", mute);
  SaveShot(frame.get(), grid, "tervane-not-verified", stubborn);

  // One discovery probe and one verification probe; the acknowledged device's settings went out once.
  EXPECT_EQ(2, sim.CountLog("probe from port"));
  EXPECT_EQ(1,
            sim.CountLog("settings 02:00:00:00:20:01 ip=10.0.2.1 mask=255.255.255.0 gateway=10.0.2.254 name=Renamed"));

  // The frame goes first, so anything it reports while closing still lands in `messages` before
  // the previous handler comes back.
  frame.reset();
  SetMessageBoxHandler(previous);
  CSystemTray::SetAvailabilityForTesting(-1);
}
