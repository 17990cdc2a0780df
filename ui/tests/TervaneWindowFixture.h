#pragma once
// Tervane's main window for a test: message boxes caught instead of shown,
// no tray icon, and datagrams handed to the window's protocol as if its
// socket had received them from a device while a discovery round is open.

#include <gtest/gtest.h>

#include <QStringList>
#include <QTest>
#include <memory>
#include <string>

#include "CMainFrame.h"
#include "CSystemTray.h"
#include "CVantelApp.h"
#include "CVantelView.h"
#include "MessageBox.h"
#include "gxListCtrl.h"

namespace tervane::testing {

inline void FeedDevice(CVantelView& view, const std::string& datagram, unsigned iface = 0) {
  view.socket()->protocol().SetRoundOpen(true);
  view.socket()->protocol().HandleDatagram(datagram, {iface, kDevicePort, 0});
  view.socket()->AdvancePushes();  // as the socket does after each batch
}

// A device takes an update: its challenge, answered, then its acknowledgement.
inline void ConfirmPush(CVantelView& view, const std::string& mac) {
  FeedDevice(view, "2" + std::string(8, 'q') + mac);
  FeedDevice(view, "4" + mac);
}

class TervaneWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetMessageBoxHandler([this](QWidget*, const QString& text) { messages << text; });
    CSystemTray::SetAvailabilityForTesting(0);
  }
  void TearDown() override {
    frame.reset();
    SetMessageBoxHandler(previous_);
    CSystemTray::SetAvailabilityForTesting(-1);
  }
  // A new main window, shown and active: its first Refresh has gone out.
  void MakeFrame() {
    frame.reset();
    frame = std::make_unique<CMainFrame>(CVantelApp::instance()->m_config);
    ASSERT_TRUE(frame->OnCreate());
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    view = frame->view();
    grid = view->grid();
  }
  void Feed(const std::string& datagram, unsigned iface = 0) { FeedDevice(*view, datagram, iface); }
  void Confirm(const std::string& mac) { ConfirmPush(*view, mac); }

  std::unique_ptr<CMainFrame> frame;
  CVantelView* view = nullptr;
  gxListCtrl* grid = nullptr;
  QStringList messages;

 private:
  MessageBoxHandler previous_;
};

}  // namespace tervane::testing
