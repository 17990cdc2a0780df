// What an operator meets in Tervane's window in the first minutes: an Update
// that finds nothing to send says why, a typed SSID is never sent, and the
// network checks after a Refresh that nobody answered run off the window's
// thread. Inside a private network namespace, like every window test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "CMainFrame.h"
#include "CVantelApp.h"
#include "MacText.h"
#include "MessageBox.h"
#include "SpinUntil.h"
#include "TervaneWindowFixture.h"
#include "UserSettings.h"
#include "gxEditCell.h"
#include "gxListCtrl.h"

using namespace tervane;
using tervane::testing::SpinUntil;

namespace {

class TervaneGridEdges : public tervane::testing::TervaneWindowFixture {
 protected:
  void SetUp() override {
    TervaneWindowFixture::SetUp();
    MakeFrame();
  }
  void TearDown() override {
    TervaneWindowFixture::TearDown();
    UserSettings().remove(QStringLiteral("network"));
  }
  void MakeFrame() {
    TervaneWindowFixture::MakeFrame();
    status = std::make_unique<QSignalSpy>(view, &CVantelView::statusMessage);
  }
  // Types into a cell's text box and leaves it, as the operator does.
  void Type(int row, int column, const QString& text) {
    gxEditCell* editor = grid->OpenTextEditor(row, column);
    ASSERT_NE(nullptr, editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    grid->setFocus();
    QCoreApplication::processEvents();
  }
  QString LastStatus() const { return status->isEmpty() ? QString() : status->last().at(0).toString(); }

  std::unique_ptr<QSignalSpy> status;
};

}  // namespace

TEST_F(TervaneGridEdges, NoApUpdatedSaysHowManyEditedRowsAreNotSelected) {
  for (int i = 1; i <= 3; ++i)
    Feed("AP/10.0.0." + std::to_string(i) + "/255.0.0.0/02:00:00:00:00:0" + std::to_string(i) + "/A/10.0.0.254");
  ASSERT_EQ(3, grid->GetItemCount());
  Type(0, kColDevName, QStringLiteral("North"));
  Type(2, kColDevName, QStringLiteral("South"));
  EXPECT_TRUE(grid->GetItemSelected(0) && grid->GetItemSelected(2)) << "an edit selects its row";

  grid->clearSelection();
  frame->updateAction()->trigger();
  EXPECT_EQ(QStringList{QStringLiteral("No AP updated")}, messages) << "the message itself stays as it is";
  EXPECT_EQ(QStringLiteral("2 edited rows are not selected: Update sends the selected rows only."), LastStatus());

  // The unedited row selected: still nothing to send, still two left out.
  grid->SetItemSelected(1, true);
  status->clear();
  frame->updateAction()->trigger();
  EXPECT_EQ(2, messages.size());
  EXPECT_EQ(QStringLiteral("2 edited rows are not selected: Update sends the selected rows only."), LastStatus());

  // One of them selected: it goes, and nothing needs saying.
  grid->SetItemSelected(2, true);
  status->clear();
  frame->updateAction()->trigger();
  EXPECT_EQ(2, messages.size());
  ASSERT_NE(nullptr, view->socket()->protocol().engine().Latest(MacKey("02:00:00:00:00:03")));
  for (const QList<QVariant>& line : *status) EXPECT_FALSE(line.at(0).toString().contains(QStringLiteral("selected")));
  EXPECT_EQ(QStringLiteral("1 edited row is not selected: Update sends the selected rows only."),
            CVantelView::UnselectedEditsText(1));
}

TEST_F(TervaneGridEdges, ARowWhoseOnlyEditIsItsSsidIsNeitherSentNorVerified) {
  const std::string mac = "02:00:00:00:00:01";
  const std::string reply = "AP-2/10.0.0.2/255.0.0.0/" + mac + "/Lobby/10.0.0.254/6/0/office";
  Feed(reply);
  ASSERT_EQ(1, grid->GetItemCount());
  Type(0, kColSsid, QStringLiteral("guest"));
  EXPECT_EQ(gxGridModel::SsidNotSent(), LastStatus()) << "said as the edit is made";
  EXPECT_TRUE(grid->ToolTipText(kColSsid + 1).contains(gxGridModel::SsidNotSent()));
  EXPECT_EQ(0, grid->GetItemData(0)->modified);

  grid->SetItemSelected(0, true);
  status->clear();
  frame->updateAction()->trigger();
  EXPECT_EQ(QStringList{QStringLiteral("No AP updated")}, messages);
  EXPECT_EQ(gxGridModel::SsidNotSent(), LastStatus());
  EXPECT_EQ(nullptr, view->socket()->protocol().engine().Latest(MacKey(mac))) << "nothing went out";
  EXPECT_EQ(QString(), grid->Model()->Note(0));

  // The device answers again in this cycle: the typed SSID stays in its cell.
  Feed(reply);
  EXPECT_EQ(QStringLiteral("guest"), grid->GetItemText(0, kColSsid));

  // Renamed too: the row goes out. Its device answers the challenge but
  // confirms late: the row waits as "no answer", edited. An SSID typed
  // meanwhile is no edit for the device, so its late confirmation settles
  // the row.
  Type(0, kColDevName, QStringLiteral("Hall"));
  view->SetAckTimeout(100);
  frame->updateAction()->trigger();
  ASSERT_NE(nullptr, view->socket()->protocol().engine().Latest(MacKey(mac)));
  Feed("2" + std::string(8, 'q') + mac);
  ASSERT_TRUE(SpinUntil([&] { return grid->Model()->Note(0) == CVantelView::NoAnswerNote(); }));
  EXPECT_EQ(1, grid->GetItemData(0)->modified);
  Type(0, kColSsid, QStringLiteral("visitors"));
  Feed("4" + mac);
  EXPECT_EQ(0, grid->GetItemData(0)->modified) << "the device has every value an Update sends";
  EXPECT_EQ(QStringLiteral("visitors"), grid->GetItemText(0, kColSsid));
  EXPECT_EQ(1, messages.size());
}

// ---- The network checks after a Refresh nobody answered --------------------------------

namespace {

// Stands in for reading the host: records what it was asked and where, and
// returns only when the test lets it (or after a long while, so that a call
// on the window's own thread cannot hang the test).
struct HeldChecks {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> calls{0};
  std::atomic<bool> offThread{false};
  HostCheckOptions options;
  std::mutex mutex;

  CVantelView::FactsGatherer Gatherer(std::shared_ptr<int> token, std::thread::id window) {
    return [this, token, window](const HostCheckOptions& o) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        options = o;
      }
      offThread = std::this_thread::get_id() != window;
      ++calls;
      released.wait_for(std::chrono::seconds(10));
      HostFacts facts;  // no interface: a finding of its own
      return facts;
    };
  }
};

}  // namespace

TEST_F(TervaneGridEdges, TheChecksRunOffTheWindowsThreadForTheProbedInterfaces) {
  UserSettings().setValue(QStringLiteral("network/sourcePort"), 40123);
  MakeFrame();
  HeldChecks checks;
  auto token = std::make_shared<int>(0);
  view->SetFactsGatherer(checks.Gatherer(token, std::this_thread::get_id()));
  QSignalSpy findings(view, &CVantelView::findingsChanged);
  view->SetNoAnswerDelay(10);
  view->SetProbedInterfaces({QStringLiteral("lo")});  // View > Interfaces; refreshes

  ASSERT_TRUE(SpinUntil([&] { return checks.calls == 1; }));
  EXPECT_TRUE(checks.offThread);
  {
    std::lock_guard<std::mutex> lock(checks.mutex);
    EXPECT_EQ(std::vector<std::string>{"lo"}, checks.options.interfaces);
    EXPECT_EQ(40123, checks.options.sourcePort);
    EXPECT_TRUE(checks.options.sourcePortHeldByCaller) << "the port is Tervane's own";
  }
  // The window goes on while the checks run.
  bool handled = false;
  QTimer::singleShot(0, view, [&] { handled = true; });
  ASSERT_TRUE(SpinUntil([&] { return handled; }));
  findings.clear();

  checks.release.set_value();
  ASSERT_TRUE(SpinUntil([&] { return !findings.isEmpty(); }));
  EXPECT_TRUE(findings.last().at(0).toString().startsWith(QStringLiteral("No device answered. interfaces: ")))
      << findings.last().at(0).toString().toStdString();
  ASSERT_TRUE(SpinUntil([&] { return token.use_count() == 2; })) << "the checks' thread is done";
}

TEST_F(TervaneGridEdges, FindingsThatComeAfterANewRefreshOrAnAnswerAreDropped) {
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
  };
  const Case cases[] = {
      {"a Refresh waiting for its answers",
       [&] {
         view->SetNoAnswerDelay(60000);
         view->Refresh();
       }},
      {"a newer run of the checks", [&] { view->Refresh(); }},
      {"a device that answered", [&] { Feed("AP/10.0.0.2/255.0.0.0/02:00:00:00:00:01/A1/10.0.0.1"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFrame();
    auto first = std::make_unique<HeldChecks>();
    auto token = std::make_shared<int>(0);
    view->SetFactsGatherer(first->Gatherer(token, std::this_thread::get_id()));
    view->SetNoAnswerDelay(10);
    view->Refresh();
    ASSERT_TRUE(SpinUntil([&] { return first->calls == 1; }));

    // Later runs answer at once.
    HeldChecks later;
    later.release.set_value();
    auto laterToken = std::make_shared<int>(0);
    view->SetFactsGatherer(later.Gatherer(laterToken, std::this_thread::get_id()));
    c.meanwhile();
    if (std::string(c.what) == "a newer run of the checks") {
      // Its findings are shown before the first run's come.
      ASSERT_TRUE(SpinUntil([&] { return laterToken.use_count() == 2 && later.calls == 1; }));
      QCoreApplication::processEvents();
    }
    QSignalSpy findings(view, &CVantelView::findingsChanged);
    first->release.set_value();
    // The first run's thread has handed its findings over once it lets go
    // of its copy of the gatherer (the view holds the later one now).
    ASSERT_TRUE(SpinUntil([&] { return token.use_count() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(findings.isEmpty()) << findings.first().at(0).toString().toStdString();
    frame.reset();  // before the checks it may call go
  }
}

TEST_F(TervaneGridEdges, TervanesOwnFixedPortIsNotReportedBusy) {
  UserSettings().setValue(QStringLiteral("network/sourcePort"), 40124);
  MakeFrame();
  ASSERT_TRUE(view->socket()->isOpen());
  QSignalSpy findings(view, &CVantelView::findingsChanged);
  view->SetNoAnswerDelay(10);
  view->Refresh();
  ASSERT_TRUE(SpinUntil([&] { return !findings.isEmpty() && !findings.last().at(1).toString().isEmpty(); }, 10000));
  const QString details = findings.last().at(1).toString();
  EXPECT_TRUE(details.contains(QStringLiteral("socket: ok: port 40124 is held by this program's socket")))
      << details.toStdString();
  EXPECT_FALSE(details.contains(QStringLiteral("in use"))) << details.toStdString();
}

// A Refresh while an Update waits keeps the edit: the records a push waits
// for stay, still edited, and the device's answer to the new probe does not
// pass an unsent value off as its own.
TEST_F(TervaneGridEdges, ARefreshWhileAPushWaitsKeepsTheEdit) {
  const std::string mac = "02:00:00:00:00:07";
  const std::string reply = "AP-1/10.0.0.2/255.0.0.0/" + mac + "/Lobby/10.0.0.254/6/0/";
  auto t = std::chrono::steady_clock::now();
  view->socket()->protocol().SetClock([&t] { return t; });
  Feed(reply);
  ASSERT_EQ(1, grid->GetItemCount());
  Type(0, kColDevName, QStringLiteral("Hall"));
  grid->clearSelection();
  grid->SetItemSelected(0, true);
  frame->updateAction()->trigger();
  ASSERT_NE(nullptr, view->socket()->protocol().engine().Latest(MacKey(mac)));

  // Refresh before the device said anything; the push's wait ends; the
  // device answers the new probe with its own name.
  view->Refresh();
  t += std::chrono::seconds(6);
  view->socket()->AdvancePushes();
  ASSERT_EQ(PushOutcome::NoChallenge, view->socket()->protocol().engine().Latest(MacKey(mac))->outcome);
  Feed(reply);
  ASSERT_EQ(1, grid->GetItemCount());
  EXPECT_EQ("Hall", grid->GetItemData(0)->devName);
  EXPECT_EQ(1, grid->GetItemData(0)->modified) << "the edit waits for the next Update";
  messages.clear();
  grid->SetItemSelected(0, true);
  frame->updateAction()->trigger();
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();

  // An edit typed while a push waits, then a Refresh, then the first push's
  // acknowledgement: the newer edit still waits and is sent.
  Type(0, kColDevName, QStringLiteral("Hall2"));
  view->Refresh();
  Feed(reply);
  ASSERT_EQ(1, grid->GetItemCount());
  Confirm(mac);
  EXPECT_EQ("Hall2", grid->GetItemData(0)->devName);
  EXPECT_EQ(1, grid->GetItemData(0)->modified) << "the device has Hall, not Hall2";
}
