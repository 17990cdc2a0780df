// The main window on one screen 1280 by 800 pixels: its first size and
// placement, what it makes of stored user settings, the status bar's panes
// and the document dialogs. The view broadcasts its probe as it starts, so
// these tests run inside a private network namespace.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDataStream>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "CMainFrame.h"
#include "CVantelApp.h"
#include "DialogDriver.h"
#include "MessageBox.h"
#include "NetworkSettings.h"
#include "SpinUntil.h"
#include "TervaneTestDir.h"
#include "TervaneWindowFixture.h"
#include "UserSettings.h"
#include "gxListCtrl.h"

using namespace tervane;
using namespace tervane::testing;

namespace {

// What QWidget::saveGeometry writes for a window at `r` (format 3.0).
QByteArray GeometryBytes(const QRect& r, int screenWidth = 1280) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_4_0);
  // The same rectangle `r` fills every rectangle field. screenWidth defaults to the 1280 that the
  // tests assert for the screen.
  out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << r << r << qint32(0) << quint8(0) << quint8(0)
      << qint32(screenWidth) << r;
  return bytes;
}

// The demo segment's kinds of device, with a name of some length.
const char* const kSegment[] = {
    "AP-1/10.0.0.11/255.255.255.0/02:00:5E:10:00:01/Lobby/10.0.0.1/6/0/",
    "AP-2/10.0.0.13/255.255.255.0/02:00:5E:10:00:03/Atrium east wing/10.0.0.1/1/0/Atrium guests",
    "SB-1/10.0.0.21/255.255.255.0/02:00:5E:20:00:01/Store/10.0.0.1/6/0/",
    "RB-2/10.0.0.31/255.255.0.0/02:00:5E:30:00:01/Yard/10.0.0.1/0/0/yard/west",
    "IB/10.0.0.41/255.255.255.0/02:00:5E:40:00:01/Infra/10.0.0.1",
};

// Window fixture that clears the stored user settings around each test, so that geometry, column
// widths and source port never carry over from one test to the next.
class TervaneFrame : public TervaneWindowFixture {
 protected:
  void SetUp() override {
    TervaneWindowFixture::SetUp();
    UserSettings().clear();
  }
  void TearDown() override {
    TervaneWindowFixture::TearDown();
    // Clearing after the base TearDown also removes anything written to the settings while it ran.
    UserSettings().clear();
  }
  // Each frame has its own status bar, so `bar` is taken again every time a frame is made.
  void MakeFrame() {
    TervaneWindowFixture::MakeFrame();
    bar = frame->statusBarTT();
  }
  // Available geometry is the part of the primary screen a window may use; the placement checks
  // compare against it.
  QRect Screen() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

  // `bar` stays null until MakeFrame has run.
  CStatusBarTT* bar = nullptr;
};

}  // namespace

// With no stored settings, the first window must show every column up to Reboot, fit on the
// screen, be centred horizontally and be at least 300 high, with no message box.
TEST_F(TervaneFrame, FirstWindowShowsAllTenColumnsCentred) {
  ASSERT_EQ(1280, Screen().width());
  MakeFrame();
  for (const char* reply : kSegment) Feed(reply);
  ASSERT_EQ(5, grid->GetItemCount());
  QCoreApplication::processEvents();
  const QHeaderView* header = grid->horizontalHeader();
  // This is the right edge of the Reboot column in viewport coordinates, where Reboot is taken as
  // the last column.
  const int right = header->sectionViewportPosition(kColReboot) + header->sectionSize(kColReboot);
  EXPECT_LE(right, grid->viewport()->width())
      << "Reboot ends at " << right << " in a window " << frame->width() << " wide";
  EXPECT_TRUE(Screen().contains(frame->frameGeometry()));
  // Centred as far as the window frame, unknown until the window shows, allows.
  EXPECT_LE(std::abs(frame->frameGeometry().center().x() - Screen().center().x()), 3);
  EXPECT_GE(frame->height(), 300);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

// A stored window geometry is used only when it fits the screen; otherwise the window gets its
// default size, centred. In every case, what is saved on close fits.
TEST_F(TervaneFrame, StoredGeometryIsUsedOnlyWhereItFitsAndNeverSavedBackBad) {
  MakeFrame();
  // The default size comes from a frame made with no stored geometry, since SetUp cleared the
  // settings. That frame is then discarded.
  const QSize defaultSize = frame->DefaultSize();
  frame.reset();
  const struct {
    QByteArray stored;
    bool used;
  } cases[] = {
      {GeometryBytes(QRect(100, 120, 900, 420)), true},      {GeometryBytes(QRect(0, 0, 60000, 60000)), false},
      {GeometryBytes(QRect(1000, 100, 900, 420)), false},  // its right part off the screen
      {GeometryBytes(QRect(-5000, -5000, 900, 420)), false}, {QByteArray("not a geometry"), false},
  };
  for (const auto& c : cases) {
    // The trace prints the stored bytes in hex, so a failure names its case.
    SCOPED_TRACE(c.stored.toHex().toStdString());
    UserSettings().setValue(QStringLiteral("window/geometry"), c.stored);
    MakeFrame();
    if (c.used) {
      EXPECT_EQ(QRect(100, 120, 900, 420), frame->geometry());
    } else {
      EXPECT_EQ(defaultSize, frame->size());
      EXPECT_LE(std::abs(frame->frameGeometry().center().x() - Screen().center().x()), 3);
      EXPECT_LE(std::abs(frame->frameGeometry().center().y() - Screen().center().y()), 3);
    }
    // What goes back on close is a window that fits.
    frame->close();
    frame.reset();
    const QByteArray saved = UserSettings().value(QStringLiteral("window/geometry")).toByteArray();
    QWidget probe;
    ASSERT_TRUE(probe.restoreGeometry(saved));
    EXPECT_TRUE(Screen().contains(probe.geometry())) << probe.geometry().width() << "x" << probe.geometry().height();
  }

  // Column widths: one that wraps onto a small number, or wider than any
  // screen, leaves the column at its initial width.
  UserSettings().remove(QStringLiteral("window/geometry"));
  // Widths are listed column by column, and the expectations read the second to fifth entries. The
  // huge number, 100000 and "wide" leave the initial 100, while 150 is taken.
  UserSettings().setValue(QStringLiteral("grid/columnWidths"),
                          QVariantList{QStringLiteral("40"), QStringLiteral("4294967488"), QStringLiteral("100000"),
                                       QStringLiteral("150"), QStringLiteral("wide")});
  MakeFrame();
  EXPECT_EQ(100, grid->columnWidth(kColMac));
  EXPECT_EQ(100, grid->columnWidth(kColIp));
  EXPECT_EQ(150, grid->columnWidth(kColMask));
  EXPECT_EQ(100, grid->columnWidth(kColGateway));
}

// A stored source port outside 1 to 65535, or one that is not a number, is reported once and not
// used. The stored text is never rewritten.
TEST_F(TervaneFrame, ASourcePortOutsideThePortsIsRefusedNeverWrappedNorSavedBack) {
  const struct {
    const char* stored;
    int port;  // -1: refused
  } cases[] = {{"4294967488", -1}, {"65536", -1}, {"-1", -1}, {"port", -1}, {"40000", 40000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    messages.clear();
    UserSettings().setValue(QLatin1String(NetworkSettings::kSourcePortKey), QString::fromLatin1(c.stored));
    MakeFrame();
    // The short wait lets the view open its socket before its local port is read.
    QTest::qWait(50);
    const std::uint16_t bound = view->socket()->socket().LocalPort();
    if (c.port < 0) {
      ASSERT_EQ(1, messages.size());
      EXPECT_TRUE(messages[0].contains(QLatin1String(c.stored))) << messages[0].toStdString();
      EXPECT_TRUE(messages[0].contains(QStringLiteral("1 to 65535"))) << messages[0].toStdString();
      EXPECT_NE(192, bound);
      // A refused value loads as source port 0.
      EXPECT_EQ(0u, NetworkSettings::Load().sourcePort);
    } else {
      EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
      EXPECT_EQ(c.port, bound);
    }
    // Choosing interfaces saves the network settings: the port stays as the operator wrote it.
    view->SetProbedInterfaces({});
    // The text comes back exactly as stored, "port" included, even after the settings are saved.
    EXPECT_EQ(QLatin1String(c.stored), UserSettings().value(QLatin1String(NetworkSettings::kSourcePortKey)).toString());
    frame.reset();
  }
}

// The Update result gets its own pane, which stays hidden until the first Update. Menu prompts and
// other messages never overwrite it; only an acknowledgement changes it.
TEST_F(TervaneFrame, TheUpdateResultHasAPaneThatMenusAndPromptsPassOver) {
  MakeFrame();
  EXPECT_FALSE(bar->PaneVisible(CMainFrame::kUpdatePane));
  Feed(kSegment[0]);
  Feed(kSegment[2]);
  // The edit is marked directly on the row's data rather than typed, and the row is selected, so
  // Update has one request to send.
  grid->GetItemData(0)->modified = 1;
  grid->SetItemSelected(0, true);
  frame->updateAction()->trigger();
  const QString result = QStringLiteral("Update: 1 request(s) sent, 0 acknowledged");
  EXPECT_EQ(result, bar->PaneText(CMainFrame::kUpdatePane));
  EXPECT_TRUE(bar->PaneVisible(CMainFrame::kUpdatePane));
  EXPECT_EQ(QStringLiteral("The result of the last Update"), bar->PaneTip(CMainFrame::kUpdatePane));
  // The result goes to its own pane, so the message pane still says Ready.
  EXPECT_EQ(QStringLiteral("Ready"), bar->Message());

  // The File menu from the keyboard: its prompts take the message pane only.
  QTest::keyClick(frame.get(), Qt::Key_F, Qt::AltModifier);
  QMenu* file = frame->menuBar()->actions().at(0)->menu();
  ASSERT_TRUE(SpinUntil([&] { return file->isVisible(); }, 2000));
  QString prompt;
  // Up to three items are tried until the status bar shows something other than Ready.
  for (int i = 0; i < 3 && prompt.isEmpty(); ++i) {
    QTest::keyClick(file, Qt::Key_Down);
    if (bar->Message() != QStringLiteral("Ready")) prompt = bar->Message();
  }
  EXPECT_FALSE(prompt.isEmpty()) << "a prompt reached the status bar";
  EXPECT_EQ(result, bar->PaneText(CMainFrame::kUpdatePane));
  QTest::keyClick(file, Qt::Key_Escape);
  // The first Escape closes the File menu, and the second leaves the menu bar.
  QTest::keyClick(frame->menuBar(), Qt::Key_Escape);
  ASSERT_TRUE(SpinUntil([&] { return !file->isVisible(); }, 2000));
  EXPECT_EQ(result, bar->PaneText(CMainFrame::kUpdatePane));
  EXPECT_TRUE(bar->PaneVisible(CMainFrame::kUpdatePane));

  // The acknowledgement updates the pane; nothing else writes to it.
  ConfirmPush(*view, "02:00:5E:10:00:01");
  EXPECT_EQ(QStringLiteral("Update: 1 request(s) sent, 1 acknowledged"), bar->PaneText(CMainFrame::kUpdatePane));
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

// The AP and client panes are labelled and carry tooltips. The infrastructure pane shows only
// while such a device is listed, and Refresh resets all of them.
TEST_F(TervaneFrame, CountPanesAreLabelledAndInfrastructureDevicesHaveTheirOwn) {
  MakeFrame();
  EXPECT_EQ(QStringLiteral("APs: 0"), bar->Pane(CMainFrame::kApPane)->text());
  EXPECT_EQ(QStringLiteral("Clients: 0"), bar->Pane(CMainFrame::kClientPane)->text());
  EXPECT_FALSE(bar->PaneVisible(CMainFrame::kInfrastructurePane));
  EXPECT_EQ(QStringLiteral("APs discovered"), bar->PaneTip(CMainFrame::kApPane));
  EXPECT_EQ(QStringLiteral("Ethernet Clients discovered"), bar->PaneTip(CMainFrame::kClientPane));

  for (const char* reply : kSegment) Feed(reply);
  // kSegment has AP-1 and AP-2 (two APs), SB-1 and RB-2 (two clients), and one IB; this second IB
  // makes two infrastructure devices.
  Feed("IB/10.0.0.42/255.255.255.0/02:00:5E:40:00:02/Infra 2/10.0.0.1");
  EXPECT_EQ(QStringLiteral("2"), bar->PaneText(CMainFrame::kApPane));
  EXPECT_EQ(QStringLiteral("APs: 2"), bar->Pane(CMainFrame::kApPane)->text());
  EXPECT_EQ(QStringLiteral("Clients: 2"), bar->Pane(CMainFrame::kClientPane)->text());
  EXPECT_TRUE(bar->PaneVisible(CMainFrame::kInfrastructurePane));
  EXPECT_EQ(QStringLiteral("Infrastructure: 2"), bar->Pane(CMainFrame::kInfrastructurePane)->text());
  EXPECT_EQ(QStringLiteral("Infrastructure devices discovered"), bar->PaneTip(CMainFrame::kInfrastructurePane));
  // Each pane shows its whole text.
  for (int id : {CMainFrame::kApPane, CMainFrame::kClientPane, CMainFrame::kInfrastructurePane}) {
    const QLabel* pane = bar->Pane(id);
    // Each pane must be at least as wide as its text's horizontal advance in its own font.
    EXPECT_GE(pane->width(), pane->fontMetrics().horizontalAdvance(pane->text())) << id;
  }

  // Refresh empties the counts, setting the APs pane back to 0 and hiding the infrastructure pane.
  frame->refreshAction()->trigger();
  EXPECT_EQ(QStringLiteral("APs: 0"), bar->Pane(CMainFrame::kApPane)->text());
  EXPECT_FALSE(bar->PaneVisible(CMainFrame::kInfrastructurePane));
}

// After a Refresh that nobody answers, the status bar reports no answer with a tooltip. One reply,
// of any type, clears the message, the tooltip and the frame's findings.
TEST_F(TervaneFrame, NoDeviceAnsweredGoesAsSoonAsADeviceAnswers) {
  MakeFrame();
  // An infrastructure device is counted in neither of the first two panes: it clears the finding too.
  for (const char* reply : {kSegment[4], kSegment[0]}) {
    SCOPED_TRACE(reply);
    frame->refreshAction()->trigger();
    // The wait allows kNoAnswerMs plus 3000 for the message to appear.
    ASSERT_TRUE(SpinUntil([&] { return bar->Message().startsWith(QStringLiteral("No device answered.")); },
                          CVantelView::kNoAnswerMs + 3000))
        << bar->Message().toStdString();
    EXPECT_FALSE(bar->MessageTip().isEmpty());
    Feed(reply);
    EXPECT_EQ(QStringLiteral("Ready"), bar->Message());
    EXPECT_TRUE(bar->MessageTip().isEmpty());
    EXPECT_TRUE(frame->findings().isEmpty());
  }
}

// Save As offers only the device-list filter and adds .tvd when the typed name has no extension.
// Open offers all files as well and reads a file without an extension.
TEST_F(TervaneFrame, SaveOffersTheDeviceListTypeAndAddsItsExtension) {
  MakeFrame();
  Feed(kSegment[0]);
  EXPECT_TRUE(frame->saveAction()->statusTip().contains(QStringLiteral("File > Export keeps every setting")));

  // Typed without an extension: the file gets the document's.
  const struct {
    const char* typed;
    const char* written;
  } cases[] = {{"site", "site.tvd"}, {"lab.list", "lab.list"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    QStringList filters;
    // WhenDialogOpens runs this lambda on the file dialog that Save As opens. The lambda enters
    // the name and presses Return.
    WhenDialogOpens([&](QDialog* d) {
      auto* dialog = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(nullptr, dialog);
      filters = dialog->nameFilters();
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(nullptr, name);
      name->setFocus();
      // Set rather than typed: the completer's list of the folder would take the Return.
      name->setText(QString::fromStdString(TestDirectory().file(c.typed)));
      QTest::keyClick(name, Qt::Key_Return);
    });
    frame->saveAsAction()->trigger();
    EXPECT_EQ(QStringList{CMainFrame::DocumentFilter()}, filters);
    EXPECT_EQ(QStringLiteral("Tervane device list (*.tvd)"), CMainFrame::DocumentFilter());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(TestDirectory().file(c.written))));
    EXPECT_EQ(QLatin1String(c.written) + QStringLiteral(" - Tervane -"), frame->windowTitle());
  }
  // The bare name "site" was never written; only site.tvd was.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(TestDirectory().file("site"))));

  // Open reads any file: its dialog offers every file as well.
  std::unique_ptr<QFileDialog> open = CMainFrame::MakeDocumentDialog(frame.get(), false);
  EXPECT_EQ((QStringList{CMainFrame::DocumentFilter(), QStringLiteral("All Files (*)")}), open->nameFilters());
  // The saved list is renamed without an extension, so the Open below must read it by content.
  QFile::rename(QString::fromStdString(TestDirectory().file("site.tvd")),
                QString::fromStdString(TestDirectory().file("no-extension")));
  // The saved list held only kSegment[0], so opening it gives one row.
  EXPECT_TRUE(frame->OpenDocument(QString::fromStdString(TestDirectory().file("no-extension"))));
  EXPECT_EQ(1, grid->GetItemCount());
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}
