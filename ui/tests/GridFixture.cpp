/*
 * Builds a shown, focused window holding a gxListCtrl with four device rows from kDevices, each
 * backed by a CAPinfo record stored in list, plus Ctrl+A, Ctrl+R and Ctrl+U actions that only
 * count their triggers. Message boxes are redirected into messages for the test's life, and the
 * previous handler is restored after the window is destroyed. Click and TypeInto drive the grid
 * and then call Settle, so the editors they end are deleted before the next check.
 */
#include "GridFixture.h"

#include <QApplication>
#include <QTest>

#include "gxEditCell.h"

namespace tervane::testing {

namespace {
struct Device {
  char type;
  const char* mac;
  const char* ip;
  const char* devName;
  const char* ssid;
  const char* channel;
  const char* dhcp;
  bool reboot;
};
// IPs chosen so that text order differs from numeric order.
const Device kDevices[] = {
    {'A', "00:40:96:00:00:01", "10.0.0.9", "Roof", "office", "6", "1", true},
    {'S', "00:40:96:00:00:02", "10.0.0.10", "Hall", "office", "6", "0", false},
    {'R', "00:40:96:00:00:03", "10.0.0.2", "Yard", "lab", "0", "", true},
    {'S', "00:40:96:00:00:04", "10.0.0.200", "Gate", "lab", "11", "1", false},
};
}  // namespace

void GridFixture::SetUp() {
  // The returned handler is kept so TearDown can put it back.
  previousHandler_ = SetMessageBoxHandler([this](QWidget*, const QString& text) { messages << text; });
  window = std::make_unique<QWidget>();
  window->resize(820, 240);
  auto addShortcut = [this](const char* keys, int* counter) {
    auto* action = new QAction(window.get());
    action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
    // A window shortcut fires only while this window is active, which is why SetUp waits for
    // activation below.
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, [counter] { ++*counter; });
    window->addAction(action);
  };
  addShortcut("Ctrl+A", &selectAllShortcut);
  addShortcut("Ctrl+R", &refreshShortcut);
  addShortcut("Ctrl+U", &updateShortcut);

  grid = new gxListCtrl(window.get());
  grid->SetEditLabels(true);
  grid->InsertDeviceColumns();
  grid->FitToClient(window->width(), window->height());

  for (const Device& d : kDevices) {
    CAPinfo record;
    record.SetType(d.type);
    record.SetMac(d.mac);
    record.SetIp(d.ip);
    record.SetMask("255.255.255.0");
    record.SetGateway("10.0.0.1");
    record.SetDevName(d.devName);
    record.SetSsid(d.ssid);
    record.SetChannel(d.channel);
    record.SetDhcp(d.dhcp);
    record.SetReboot(d.reboot);
    record.reported = record.Values();  // as the device's reply left it
    CAPinfo* stored = list.AddTail(record);
    // The current count is the next free index, so each record is appended below the previous one.
    const int row = grid->GetItemCount();
    // Type 'A' rows get image 0; every other type gets image 1.
    grid->InsertItem(row, d.type == 'A' ? 0 : 1, stored);
  }

  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  grid->setFocus();
  Settle();
}

void GridFixture::TearDown() {
  // The grid is a child of window, so it goes with it and grid dangles from here on.
  window.reset();
  Settle();
  SetMessageBoxHandler(previousHandler_);
}

QPoint GridFixture::CellCenter(int row, int column) const {
  return grid->visualRect(grid->Model()->index(row, column)).center();
}

void GridFixture::Click(int row, int column) {
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCenter(row, column));
  Settle();
}

void GridFixture::Settle() {
  // Plain processEvents leaves deleteLater requests alone, so they are flushed first.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void GridFixture::TypeInto(int row, int column, const QString& text) {
  gxEditCell* editor = grid->OpenTextEditor(row, column);
  ASSERT_NE(editor, nullptr);
  editor->setText(text);
  // Moving the focus to the grid is what ends the edit.
  grid->setFocus();
  Settle();
}

void GridFixture::AddRow(char type, const std::string& mac) {
  CAPinfo record;
  record.SetType(type);
  record.SetMac(mac);
  record.SetIp("10.1.1.1");
  CAPinfo* stored = list.AddTail(record);
  const int row = grid->GetItemCount();
  grid->InsertItem(row, 1, stored);
  // Only the MAC and IP cells get text here, taken from the stored copy.
  grid->SetItemText(row, kColMac, stored->mac);
  grid->SetItemText(row, kColIp, stored->ip);
}

}  // namespace tervane::testing
