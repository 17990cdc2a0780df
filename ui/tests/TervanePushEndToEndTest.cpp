// Updates through the real window against tervane-sim, inside a private
// network namespace: what the simulator's log shows each device was sent.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QTest>

#include "BlowfishCipher.h"
#include "CMainFrame.h"
#include "CVantelApp.h"
#include "MessageBox.h"
#include "SimProcess.h"
#include "SpinUntil.h"
#include "TervaneTestDir.h"
#include "TervaneWindowFixture.h"
#include "gxEditCell.h"
#include "gxListCtrl.h"

using namespace tervane;
using namespace tervane::testing;

namespace {

// Each test gets the window fixture's caught message boxes and absent tray. It also gets its own
// tervane-sim process, started through Start with the devices that test lists.
class TervanePush : public TervaneWindowFixture {
 protected:
  // The base fixture goes first. The Option dialog's password and its key text are then both built
  // from "kerbo". Saving an empty list leaves no extra device passwords, and the assertion stops
  // the test if the store cannot be written.
  void SetUp() override {
    TervaneWindowFixture::SetUp();
    CConfig& config = CVantelApp::instance()->m_config;
    config.password = "kerbo";
    config.keyText = BuildKeyText("kerbo");
    ASSERT_TRUE(CVantelApp::instance()->passwords().Save({}));
  }
  // The extra passwords are emptied again after the window is gone, so a list saved by one test,
  // such as "site B" below, does not reach the next test.
  void TearDown() override {
    TervaneWindowFixture::TearDown();
    CVantelApp::instance()->passwords().Save({});
  }
  // The simulator with these devices, and the window once `rows` rows are listed.
  void Start(const std::string& segment, int rows) {
    // The device list is written to push-segment.txt in the test directory. The simulator is told
    // to run for 90 seconds, longer than the spins of any one test here.
    sim = std::make_unique<SimProcess>(
        std::vector<std::string>{"--devices", TestDirectory().Write("push-segment.txt", segment), "--seconds", "90"});
    ASSERT_TRUE(sim->started());
    // The window is made only after the simulator has started, so its first Refresh is answered by
    // the listed devices.
    MakeFrame();
    ASSERT_TRUE(SpinUntil([&] { return grid->GetItemCount() == rows; }, 8000)) << grid->GetItemCount() << " rows";
    // The acknowledgement and verification timings are set only after the first listing. This lets
    // a device that stays silent be marked within the 8000 ms spins of the tests.
    view->SetAckTimeout(1000);
    view->SetVerifyTiming(100, 1500);
  }
  // Rows move when the grid is sorted, so every call searches the MAC column again. It returns -1
  // when no row shows that MAC.
  int Row(const std::string& mac) const {
    for (int r = 0; r < grid->GetItemCount(); ++r)
      if (grid->GetItemText(r, kColMac) == QString::fromStdString(mac)) return r;
    return -1;
  }
  // Moving the focus back to the grid ends the editor with its text. Processing events lets that
  // commit reach the row and its record before the caller goes on.
  void Rename(const std::string& mac, const QString& name) {
    gxEditCell* editor = grid->OpenTextEditor(Row(mac), kColDevName);
    ASSERT_NE(nullptr, editor);
    editor->setText(name);
    grid->setFocus();
    QCoreApplication::processEvents();
  }
  // The selection is cleared first so that only the listed MACs are selected when Update runs.
  void UpdateOnly(const std::vector<std::string>& macs) {
    grid->clearSelection();
    for (const std::string& mac : macs) grid->SetItemSelected(Row(mac), true);
    frame->updateAction()->trigger();
  }
  QString Note(const std::string& mac) const { return grid->Model()->Note(Row(mac)); }
  // Italics in the name cell mark an edit still waiting to be sent.
  bool Italic(const std::string& mac) const {
    return grid->model()->index(Row(mac), kColDevName).data(Qt::FontRole).value<QFont>().italic();
  }

  std::unique_ptr<SimProcess> sim;
};

constexpr char kA[] = "02:00:00:00:30:01";
constexpr char kB[] = "02:00:00:00:30:02";

std::string Device(const char* mac, const char* name, const char* extra = "") {
  return std::string("type=A mac=") + mac + " ip=10.0.3.1 mask=255.255.255.0 gateway=10.0.3.254 name=" + name +
         " channel=3 dhcp=0 format=-1 " + extra + "\n";
}

}  // namespace

TEST_F(TervanePush, AnEditLeftOutOfOneUpdateIsSentByTheNext) {
  Start(Device(kA, "Alpha") + Device(kB, "Bravo"), 2);
  Rename(kA, QStringLiteral("NewA"));
  Rename(kB, QStringLiteral("NewB"));
  UpdateOnly({kA});
  // A is verified: the verification probe's replies, B's among them, keep B's edit.
  ASSERT_TRUE(SpinUntil([&] { return Note(kA) == CVantelView::VerifiedNote(); }, 8000)) << Note(kA).toStdString();
  // B's rename must survive A's update, even though B also replied to A's verification probe with
  // its old name.
  EXPECT_EQ(QStringLiteral("NewB"), grid->GetItemText(Row(kB), kColDevName));
  EXPECT_TRUE(Italic(kB));
  // No request went to B while it was left out of the selection.
  EXPECT_EQ(0, sim->CountLog(std::string("request ") + kB));
  UpdateOnly({kB});
  ASSERT_TRUE(SpinUntil([&] { return sim->CountLog(std::string("settings ") + kB) > 0; }, 5000));
  // Exactly one settings line for B, with the addresses unchanged and the edited name.
  EXPECT_EQ(1, sim->CountLog(std::string("settings ") + kB +
                             " ip=10.0.3.1 mask=255.255.255.0 gateway=10.0.3.254 "
                             "name=NewB"));
  EXPECT_TRUE(messages.empty());
}

TEST_F(TervanePush, ANoAnswerRowsNextUpdateSendsTheEditedValue) {
  // B ignores its first challenge response: the first Update ends without answer.
  Start(Device(kA, "Alpha") + Device(kB, "Bravo", "ignores=1"), 2);
  // Both rows are renamed and both are sent; only B stays silent.
  Rename(kA, QStringLiteral("NewA"));
  Rename(kB, QStringLiteral("NewB"));
  UpdateOnly({kA, kB});
  ASSERT_TRUE(SpinUntil([&] { return Note(kB) == CVantelView::NoAnswerNote(); }, 8000)) << Note(kB).toStdString();
  ASSERT_TRUE(SpinUntil([&] { return !Note(kA).isEmpty(); }, 8000));
  EXPECT_EQ(QStringLiteral("NewB"), grid->GetItemText(Row(kB), kColDevName)) << "its edit stands";
  // The row is still selected, so triggering Update again without selecting it sends B.
  EXPECT_TRUE(grid->GetItemSelected(Row(kB)));
  frame->updateAction()->trigger();  // B is still selected
  ASSERT_TRUE(SpinUntil([&] { return sim->CountLog(std::string("settings ") + kB) > 0; }, 5000));
  EXPECT_EQ(1, sim->CountLog(std::string("settings ") + kB +
                             " ip=10.0.3.1 mask=255.255.255.0 gateway=10.0.3.254 "
                             "name=NewB"));
  ASSERT_TRUE(SpinUntil([&] { return Note(kB) == CVantelView::VerifiedNote(); }, 8000)) << Note(kB).toStdString();
}

TEST_F(TervanePush, ACheckBoxEditIsSentOnce) {
  Start(Device(kA, "Alpha"), 1);
  // A click on the DHCP box switches it and leaves the box open; Update goes straight after.
  const QRect cell = grid->visualRect(grid->model()->index(Row(kA), kColDhcp));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  // The click flips dhcp from the 0 the simulator reported to 1 before any Update.
  ASSERT_EQ("1", grid->GetItemData(Row(kA))->dhcp);
  frame->updateAction()->trigger();
  ASSERT_TRUE(SpinUntil([&] { return Note(kA) == CVantelView::VerifiedNote(); }, 8000)) << Note(kA).toStdString();
  grid->setFocus();  // the operator moves on: no box left open may commit now
  QCoreApplication::processEvents();
  // One request only: moving the focus after the Update did not commit the open box a second time.
  EXPECT_EQ(1, sim->CountLog(std::string("request ") + kA));
  EXPECT_EQ(1, sim->CountLog(std::string("settings ") + kA +
                             " ip=10.0.3.1 mask=255.255.255.0 gateway=10.0.3.254 "
                             "name=Alpha channel=3 dhcp=1"));
  EXPECT_EQ(0, grid->GetItemData(Row(kA))->modified);
  EXPECT_FALSE(Italic(kA));
  // With nothing modified any more, a selected row gives "No AP updated" and no new request.
  grid->SetItemSelected(Row(kA), true);
  frame->updateAction()->trigger();
  ASSERT_EQ(1, messages.size());
  EXPECT_EQ(QStringLiteral("No AP updated"), messages[0]) << "nothing is left to send";
  EXPECT_EQ(1, sim->CountLog(std::string("request ") + kA));
}

TEST_F(TervanePush, ALateAcknowledgementClearsThePendingMark) {
  // ackdelay delays this device's acknowledgement. The row must first get the no-answer note and
  // keep its italics, then be cleared when the late acknowledgement arrives.
  Start(Device(kA, "Alpha", "ackdelay=1.8"), 1);
  Rename(kA, QStringLiteral("NewA"));
  UpdateOnly({kA});
  ASSERT_TRUE(SpinUntil([&] { return Note(kA) == CVantelView::NoAnswerNote(); }, 8000)) << Note(kA).toStdString();
  EXPECT_TRUE(Italic(kA)) << "waiting for the next Update";
  ASSERT_TRUE(SpinUntil([&] { return Note(kA) == CVantelView::VerifiedNote(); }, 8000)) << Note(kA).toStdString();
  EXPECT_EQ(0, grid->GetItemData(Row(kA))->modified);
  EXPECT_FALSE(Italic(kA));
  // Image 2 is the updated image of an acknowledged access point.
  EXPECT_EQ(2, grid->GetItemImage(Row(kA)));
}

TEST_F(TervanePush, ASecondPasswordBringsItsDevicesAndTheirPushes) {
  Start(Device(kA, "Alpha") + Device(kB, "Bravo", "password=\"site b\""), 1);
  // B's device has its own password, so with only the Option dialog's password it does not answer
  // and has no row.
  EXPECT_EQ(-1, Row(kB)) << "another password: silent";
  // Saving a named password is enough for its devices to appear; no Refresh is triggered before
  // the wait.
  ASSERT_TRUE(CVantelApp::instance()->passwords().Save({{QStringLiteral("site B"), QStringLiteral("site b")}}));
  // Its devices answer at once, without clearing the grid.
  ASSERT_TRUE(SpinUntil([&] { return Row(kB) >= 0; }, 8000));
  EXPECT_EQ(2, grid->GetItemCount());
  // Tool tips are looked up by row * 1024 + column + 1. The MAC cell's tip names which password
  // reached the device, the named one for B and the Option dialog's for A.
  EXPECT_TRUE(
      grid->ToolTipText(Row(kB) * 1024 + kColMac + 1).contains(QStringLiteral("the password \u201csite B\u201d")))
      << grid->ToolTipText(Row(kB) * 1024 + kColMac + 1).toStdString();
  EXPECT_TRUE(grid->ToolTipText(Row(kA) * 1024 + kColMac + 1).contains(QStringLiteral("the Option dialog's password")));

  Rename(kB, QStringLiteral("NewB"));
  UpdateOnly({kB});
  ASSERT_TRUE(SpinUntil([&] { return Note(kB) == CVantelView::VerifiedNote(); }, 8000)) << Note(kB).toStdString();
  EXPECT_EQ(1, sim->CountLog(std::string("response ok ") + kB));
  // No challenge response failed: B's was answered with "site b" and A's with "kerbo".
  EXPECT_EQ(0, sim->CountLog("response bad")) << "every challenge answered under its device's own password";

  // A Refresh lists both.
  frame->refreshAction()->trigger();
  // A Refresh probes under both passwords, so both rows come back.
  ASSERT_TRUE(SpinUntil([&] { return grid->GetItemCount() == 2; }, 8000));
}
