// File > Export, File > Import and Tools > Assign Addresses through the main
// window, driven from the keyboard as an operator would. The view broadcasts
// its probe as it starts: these tests run inside a private network namespace.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "BlowfishCipher.h"
#include "BulkEdits.h"
#include "CAPinfo.h"
#include "CAssignDialog.h"
#include "CBulkTools.h"
#include "CCsvFileDialog.h"
#include "CMainFrame.h"
#include "CVantelApp.h"
#include "DialogDriver.h"
#include "MessageBox.h"
#include "SimProcess.h"
#include "SpinUntil.h"
#include "TervaneTestDir.h"
#include "TervaneWindowFixture.h"
#include "UserSettings.h"
#include "gxEditCell.h"
#include "gxListCtrl.h"

using namespace tervane;
using namespace tervane::testing;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every cell text and check box of the grid, and which records are modified.
struct GridImage {
  std::vector<QStringList> rows;
  bool operator==(const GridImage&) const = default;
};

GridImage ImageOf(const gxListCtrl& grid) {
  GridImage image;
  for (int r = 0; r < grid.GetItemCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < kColumnCount; ++c) cells << grid.GetItemText(r, c);
    const CAPinfo* record = grid.GetItemData(r);
    cells << QString::fromStdString(record->dhcp) << QString::number(record->reboot);
    image.rows.push_back(cells);
  }
  return image;
}

std::ostream& operator<<(std::ostream& out, const GridImage& image) {
  for (const QStringList& r : image.rows) out << r.join(QLatin1Char('|')).toStdString() << "\n";
  return out;
}

class BulkTools : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetMessageBoxHandler([this](QWidget*, const QString& text) { messages << text; });
    CSystemTray::SetAvailabilityForTesting(0);
    UserSettings().clear();
    frame = std::make_unique<CMainFrame>(CVantelApp::instance()->m_config);
    ASSERT_TRUE(frame->OnCreate());
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    grid = frame->view()->grid();
  }
  void TearDown() override {
    frame.reset();
    SetMessageBoxHandler(previous_);
    CSystemTray::SetAvailabilityForTesting(-1);
  }
  void Feed(const std::string& datagram) { FeedDevice(*frame->view(), datagram); }
  // Four devices: all three reply formats, Latin-1 and CSV-quoting names.
  void FeedSegment() {
    Feed("AP-1/10.0.0.9/255.255.255.0/02:00:00:00:00:01/Lobby, \"east\"/10.0.0.1/0/1/");
    Feed("SB-2/10.0.0.10/255.255.255.0/02:00:00:00:00:02/Zw\xF6lf/10.0.0.1/11/0/lab/net");
    Feed("IB/10.0.0.11/255.255.0.0/02:00:00:00:00:03/Infra/10.0.0.1");
    Feed("RB-1/10.0.0.12/255.255.255.0/02:00:00:00:00:04/Yard/10.0.0.254/6/1/");
    ASSERT_EQ(4, grid->GetItemCount());
  }
  int RowOfMac(const char* mac) const {
    for (int r = 0; r < grid->GetItemCount(); ++r) {
      if (grid->GetItemText(r, kColMac) == QLatin1String(mac)) return r;
    }
    return -1;
  }
  // File > Export from the keyboard: the file name typed over the proposed
  // one, the row choice left as proposed (`all` moves it to All rows).
  void Export(const QString& path, bool all) {
    WhenDialogOpens([&](QDialog*) {
      Key(Qt::Key_A, Qt::ControlModifier);
      Type(path);
      if (all) {
        Key(Qt::Key_A, Qt::AltModifier);
        QTest::qWait(200);  // a mnemonic clicks its button after a moment
      }
      Key(Qt::Key_Return);
    });
    frame->bulkTools()->exportAction()->trigger();
  }
  // File > Import from the keyboard; returns the summary's text (none
  // when the file is refused).
  QString Import(const QString& path, bool reported = true) {
    QString summary;
    WhenDialogOpens([&](QDialog* dialog) {
      Key(Qt::Key_A, Qt::ControlModifier);
      Type(path);
      if (reported) {
        WhenDialogOpens(
            [&](QDialog* report) {
              summary = static_cast<CImportReportDialog*>(report)->Text()->toPlainText();
              Key(Qt::Key_Escape);
            },
            dialog);
      }
      Key(Qt::Key_Return);
    });
    frame->bulkTools()->importAction()->trigger();
    return summary;
  }

  std::unique_ptr<CMainFrame> frame;
  gxListCtrl* grid = nullptr;
  QStringList messages;
  MessageBoxHandler previous_;
};

}  // namespace

TEST_F(BulkTools, MenuEntries) {
  EXPECT_TRUE(frame->menuBar()->actions()[0]->menu()->actions().contains(frame->bulkTools()->exportAction()));
  EXPECT_TRUE(frame->menuBar()->actions()[0]->menu()->actions().contains(frame->bulkTools()->importAction()));
  QMenu* tools = nullptr;
  for (QAction* a : frame->menuBar()->actions()) {
    if (a->text() == QStringLiteral("Tools")) tools = a->menu();
  }
  ASSERT_NE(nullptr, tools);
  EXPECT_TRUE(tools->actions().contains(frame->bulkTools()->assignAction()));
}

TEST_F(BulkTools, ExportThenImportGivesTheSameGrid) {
  FeedSegment();
  const QString all = QString::fromStdString(TestDirectory().file("all.csv"));
  const QString some = QString::fromStdString(TestDirectory().file("some.csv"));

  // With rows selected the export proposes those; All rows writes every row.
  grid->SetItemSelected(1, true);
  grid->SetItemSelected(3, true);
  Export(some, false);
  Export(all, true);
  ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(
      "type,mac,ip,mask,gateway,name,ssid,channel,dhcp,interface\r\n"
      "S,02:00:00:00:00:02,10.0.0.10,255.255.255.0,10.0.0.1,Zw\xC3\xB6lf,lab/net,11,0,\r\n"
      "R,02:00:00:00:00:04,10.0.0.12,255.255.255.0,10.0.0.254,Yard,,6,1,\r\n",
      ReadFile(some.toStdString()));
  EXPECT_EQ(
      "type,mac,ip,mask,gateway,name,ssid,channel,dhcp,interface\r\n"
      "A,02:00:00:00:00:01,10.0.0.9,255.255.255.0,10.0.0.1,\"Lobby, \"\"east\"\"\",,Auto,1,\r\n"
      "S,02:00:00:00:00:02,10.0.0.10,255.255.255.0,10.0.0.1,Zw\xC3\xB6lf,lab/net,11,0,\r\n"
      "I,02:00:00:00:00:03,10.0.0.11,255.255.0.0,10.0.0.1,Infra,,,,\r\n"
      "R,02:00:00:00:00:04,10.0.0.12,255.255.255.0,10.0.0.254,Yard,,6,1,\r\n",
      ReadFile(all.toStdString()));
  const GridImage exported = ImageOf(*grid);

  // Reading back what was written changes nothing and marks nothing modified.
  EXPECT_TRUE(Import(all).startsWith(QStringLiteral("Rows changed: 0\nValues refused: 0\nMACs not in the grid: 0")));
  EXPECT_EQ(exported, ImageOf(*grid));
  for (int r = 0; r < 4; ++r) EXPECT_FALSE(grid->GetItemData(r)->modified) << r;

  // Edits in the grid's editors (an address turns DHCP off), then the export restores them.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  auto typeInto = [&](int row, int column, const QString& text) {
    gxEditCell* editor = grid->OpenTextEditor(row, column);
    ASSERT_NE(nullptr, editor);
    editor->setText(text);
    grid->setFocus();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  };
  typeInto(0, kColIp, QStringLiteral("10.0.0.99"));
  typeInto(0, kColDevName, QStringLiteral("Moved"));
  typeInto(3, kColDevName, QStringLiteral("Barn"));
  const CAPinfo& lobby = *grid->GetItemData(0);
  ASSERT_EQ("0", lobby.dhcp);
  ASSERT_NE(exported, ImageOf(*grid));

  EXPECT_TRUE(Import(all).startsWith(QStringLiteral("Rows changed: 2\nValues refused: 0\nMACs not in the grid: 0")));
  EXPECT_EQ(exported, ImageOf(*grid));
  EXPECT_TRUE(lobby.modified);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(BulkTools, ImportReportsEveryRefusedValueAndUnknownMac) {
  FeedSegment();
  const GridImage before = ImageOf(*grid);
  const std::string path =
      TestDirectory().Write("edits.csv",
                            "mac,ip,mask,name,channel,dhcp,comment\n"
                            "02:00:00:00:00:01,,,Roof,3,,a valid line\n"  // line 2: changes the name and channel
                            "02:00:00:00:00:02,10.0.0.300,,Hall,,,\n"     // line 3: a bad address keeps the name too
                            "02:00:00:00:00:99,10.0.0.50,,,,,\n"          // line 4: no such row
                            "02:00:00:00:00:03,,,,12,,\n"                 // line 5: channel out of range
                            "02:00:00:00:00:04,10.0.0.60,255.255.255.0,,,,\n"  // line 6: lower-case MAC below
                            "02:00:00:00:00:aa,,,x,,,\n"                       // line 7: no such row
                            "\"02:00:00:00:00:04\",,,,,2,\n");  // line 8: MAC twice -> the file is refused
  // A file the reader refuses changes nothing and names the line.
  Import(QString::fromStdString(path), false);
  ASSERT_EQ(1, messages.size());
  EXPECT_TRUE(messages[0].contains(QStringLiteral("line 8: MAC 02:00:00:00:00:04 is already on line 6")))
      << messages[0].toStdString();
  EXPECT_EQ(before, ImageOf(*grid));
  messages.clear();

  // Without the last line: every refusal and unknown MAC on a line of its own.
  std::string text = ReadFile(path);
  text.erase(text.rfind("\"02:00"));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  const QString summary = Import(QString::fromStdString(path));
  EXPECT_EQ(QStringLiteral("Rows changed: 2\nValues refused: 2\nMACs not in the grid: 2\n"
                           "\nline 3: refused: ip: The address not valid"
                           "\nline 5: refused: channel: a channel is Auto or 1 to 11"
                           "\nline 4: not in the grid: 02:00:00:00:00:99"
                           "\nline 7: not in the grid: 02:00:00:00:00:aa"),
            summary);
  EXPECT_TRUE(messages.isEmpty());

  const int lobby = RowOfMac("02:00:00:00:00:01");
  EXPECT_EQ(QStringLiteral("Roof"), grid->GetItemText(lobby, kColDevName));
  EXPECT_EQ(QStringLiteral("3"), grid->GetItemText(lobby, kColChannel));
  const int store = RowOfMac("02:00:00:00:00:02");
  EXPECT_EQ(before.rows[static_cast<std::size_t>(store)], ImageOf(*grid).rows[static_cast<std::size_t>(store)]);
  EXPECT_FALSE(grid->GetItemData(store)->modified);
  const int yard = RowOfMac("02:00:00:00:00:04");
  EXPECT_EQ(QStringLiteral("10.0.0.60"), grid->GetItemText(yard, kColIp));
  EXPECT_EQ("0", grid->GetItemData(yard)->dhcp) << "a new address turns DHCP off";
  EXPECT_TRUE(grid->GetItemData(yard)->modified);
}

TEST_F(BulkTools, DialogsTabInOrderAndRememberTheirFolders) {
  FeedSegment();
  grid->SetItemSelected(0, true);
  const QString sub = QString::fromStdString(TestDirectory().file("exports"));
  QDir().mkpath(sub);

  std::vector<QWidget*> chain;
  auto collectChain = [&chain](int stops) {
    chain.clear();
    for (int i = 0; i < stops; ++i) {
      chain.push_back(Focus());
      Key(Qt::Key_Tab);
    }
  };
  QString proposed;
  WhenDialogOpens([&](QDialog* d) {
    auto* dialog = static_cast<CCsvFileDialog*>(d);
    proposed = dialog->PathEdit()->text();
    collectChain(6);
    EXPECT_EQ((std::vector<QWidget*>{dialog->PathEdit(), dialog->BrowseButton(), dialog->AllRows(),
                                     dialog->SelectedRows(), dialog->OkButton(), chain[5]}),
              chain);
    EXPECT_EQ(QStringLiteral("Cancel"), static_cast<QAbstractButton*>(chain[5])->text().remove(QLatin1Char('&')));
    EXPECT_TRUE(dialog->SelectedRows()->isChecked());
    dialog->PathEdit()->setFocus();
    Key(Qt::Key_A, Qt::ControlModifier);
    Type(sub + QStringLiteral("/one.csv"));
    Key(Qt::Key_Return);
  });
  frame->bulkTools()->exportAction()->trigger();
  EXPECT_EQ(QDir(QDir::homePath()).filePath(QStringLiteral("devices.csv")), QDir::fromNativeSeparators(proposed));
  EXPECT_TRUE(QFile::exists(sub + QStringLiteral("/one.csv")));

  // The next export starts in that folder; Escape leaves without writing.
  WhenDialogOpens([&](QDialog* d) {
    proposed = static_cast<CCsvFileDialog*>(d)->PathEdit()->text();
    Key(Qt::Key_Escape);
  });
  frame->bulkTools()->exportAction()->trigger();
  EXPECT_EQ(sub + QStringLiteral("/devices.csv"), QDir::fromNativeSeparators(proposed));
  // The folder lives in the user's profile, not in config.xml.
  EXPECT_EQ(sub, UserSettings().value(QLatin1String(CBulkTools::kExportFolderKey)).toString());
  EXPECT_EQ(std::string::npos, ReadFile(TestDirectory().file("config.xml")).find("exports"));

  // Import keeps a folder of its own.
  QString importProposed;
  WhenDialogOpens([&](QDialog* d) {
    auto* dialog = static_cast<CCsvFileDialog*>(d);
    importProposed = dialog->PathEdit()->text();
    // A folder is no file to import: Import stays off until a file is named.
    EXPECT_FALSE(dialog->OkButton()->isEnabled());
    collectChain(4);
    EXPECT_EQ(dialog->BrowseButton(), chain[1]);
    EXPECT_EQ(QStringLiteral("Cancel"), static_cast<QAbstractButton*>(chain[2])->text().remove(QLatin1Char('&')));
    EXPECT_EQ(dialog->PathEdit(), chain[3]);
    Key(Qt::Key_Escape);
  });
  frame->bulkTools()->importAction()->trigger();
  EXPECT_EQ(QDir::homePath() + QLatin1Char('/'), QDir::fromNativeSeparators(importProposed));
  Import(sub + QStringLiteral("/one.csv"));
  WhenDialogOpens([&](QDialog* d) {
    importProposed = static_cast<CCsvFileDialog*>(d)->PathEdit()->text();
    Key(Qt::Key_Escape);
  });
  frame->bulkTools()->importAction()->trigger();
  EXPECT_EQ(sub + QLatin1Char('/'), QDir::fromNativeSeparators(importProposed));

  // Assign: the three fields, the preview, Apply, Cancel.
  WhenDialogOpens([&](QDialog* d) {
    auto* dialog = static_cast<CAssignDialog*>(d);
    collectChain(6);
    EXPECT_EQ((std::vector<QWidget*>{dialog->FirstEdit(), dialog->MaskEdit(), dialog->GatewayEdit(), dialog->Preview(),
                                     dialog->ApplyButton(), chain[5]}),
              chain);
    Key(Qt::Key_Escape);
  });
  frame->bulkTools()->assignAction()->trigger();
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

// Rows may move while the dialog is open (a refresh from the tray icon
// brings them back in another order): the plan follows the devices.
TEST_F(BulkTools, AssignFollowsTheDevicesWhenRowsMove) {
  FeedSegment();
  grid->SetItemSelected(0, true);
  grid->SetItemSelected(2, true);
  WhenDialogOpens([&](QDialog*) {
    Key(Qt::Key_A, Qt::ControlModifier);
    Type(QStringLiteral("10.0.0.100"));
    frame->OnTrayRefresh();
    Feed("RB-1/10.0.0.12/255.255.255.0/02:00:00:00:00:04/Yard/10.0.0.254/6/1/");
    Feed("IB/10.0.0.11/255.255.0.0/02:00:00:00:00:03/Infra/10.0.0.1");
    Feed("SB-2/10.0.0.10/255.255.255.0/02:00:00:00:00:02/Zw\xF6lf/10.0.0.1/11/0/lab/net");
    Feed("AP-1/10.0.0.9/255.255.255.0/02:00:00:00:00:01/Lobby/10.0.0.1/0/1/");
    QApplication::activeModalWidget()->activateWindow();
    Key(Qt::Key_Return);
  });
  frame->bulkTools()->assignAction()->trigger();
  const char* ips[] = {"10.0.0.12", "10.0.0.101", "10.0.0.10", "10.0.0.100"};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(QLatin1String(ips[r]), grid->GetItemText(r, kColIp)) << r;
  EXPECT_EQ(QStringLiteral("02:00:00:00:00:01"), grid->GetItemText(3, kColMac));
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

// Lines of a file are matched to rows by MacKey: letter case and white space
// around the text aside, on either side.
TEST_F(BulkTools, ImportFindsRowsByTheOneMacRule) {
  FeedSegment();
  Feed("AP/10.0.0.13/255.255.255.0/ 02:00:00:00:00:0c/Padded/10.0.0.1");
  const std::string path = TestDirectory().Write("keys.csv",
                                                 "mac,name\n"
                                                 "02:00:00:00:00:0C,Trimmed\n"
                                                 "  02:00:00:00:00:04 ,Barn\n");
  const QString summary = Import(QString::fromStdString(path));
  EXPECT_TRUE(summary.startsWith(QStringLiteral("Rows changed: 2\nValues refused: 0\nMACs not in the grid: 0")))
      << summary.toStdString();
  EXPECT_EQ(QStringLiteral("Trimmed"), grid->GetItemText(4, kColDevName));
  EXPECT_EQ(" 02:00:00:00:00:0c", grid->GetItemData(4)->mac) << "the device's own text stays";
  EXPECT_EQ(QStringLiteral("Barn"), grid->GetItemText(RowOfMac("02:00:00:00:00:04"), kColDevName));
}

// A large file is read aside while a progress dialog keeps the window alive;
// its Cancel leaves the grid as it was, even when the reading ends later.
TEST_F(BulkTools, ALargeImportCanBeCancelledAndLeavesTheGridAsItWas) {
  FeedSegment();
  std::string text = "mac,name\n";
  for (const char* mac : {"02:00:00:00:00:01", "02:00:00:00:00:02", "02:00:00:00:00:03", "02:00:00:00:00:04"})
    text += std::string(mac) + ",Renamed\n";
  for (int i = 0; text.size() <= static_cast<std::size_t>(CBulkTools::kReadAsideBytes); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "02:00:5E:%02X:%02X:%02X,Elsewhere\n", (i >> 16) & 0xFF, (i >> 8) & 0xFF,
                  i & 0xFF);
    text += line;
  }
  const int unknown = static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 5;
  const QString path = QString::fromStdString(TestDirectory().Write("large.csv", text));

  // The reading waits until the test lets it go (or a while, should no dialog ever show).
  std::atomic<bool> release{false};
  std::atomic<int> readsEnded{0};
  frame->bulkTools()->SetFileReader([&](const QString& p, std::vector<provisioning::ApplyLine>& lines, QString* e) {
    for (int waited = 0; !release && waited < 5000; waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool ok = ReadImportFile(p, lines, e);
    ++readsEnded;
    return ok;
  });
  const GridImage before = ImageOf(*grid);
  QString progressLabel;
  WhenDialogOpens([&](QDialog* csv) {
    Key(Qt::Key_A, Qt::ControlModifier);
    Type(path);
    WhenDialogOpens(
        [&](QDialog* progress) {
          ASSERT_NE(nullptr, qobject_cast<QProgressDialog*>(progress));
          progressLabel = progress->findChild<QLabel*>()->text();
          QTest::qWait(100);  // the window stays alive meanwhile
          Key(Qt::Key_Escape);
        },
        csv, true);
    Key(Qt::Key_Return);
  });
  {
    // Whatever opens after the Cancel (a summary) fails the test rather than waiting for ever.
    QTimer after;
    after.setSingleShot(true);
    QObject::connect(&after, &QTimer::timeout, [] {
      if (QWidget* d = QApplication::activeModalWidget()) {
        ADD_FAILURE() << d->windowTitle().toStdString() << " opened after Cancel";
        static_cast<QDialog*>(d)->reject();
      }
    });
    after.start(7000);
    frame->bulkTools()->importAction()->trigger();
  }
  EXPECT_EQ(QStringLiteral("Reading large.csv..."), progressLabel);
  EXPECT_EQ(before, ImageOf(*grid));
  release = true;
  ASSERT_TRUE(SpinUntil([&] { return readsEnded == 1; }, 20000));
  QTest::qWait(100);
  EXPECT_EQ(before, ImageOf(*grid)) << "the reading of a cancelled import is dropped";
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();

  // Not cancelled: the progress gives way to the summary.
  const QString summary = Import(path);
  EXPECT_TRUE(
      summary.startsWith(QStringLiteral("Rows changed: 4\nValues refused: 0\nMACs not in the grid: %1\n").arg(unknown)))
      << summary.left(200).toStdString();
  // The summary names the first of them and counts the rest.
  EXPECT_EQ(ImportReport::kListed, summary.count(QStringLiteral(": not in the grid: ")));
  EXPECT_TRUE(
      summary.endsWith(QStringLiteral("\n... and %1 more not in the grid").arg(unknown - ImportReport::kListed)))
      << summary.right(200).toStdString();
  for (int r = 0; r < 4; ++r) EXPECT_EQ(QStringLiteral("Renamed"), grid->GetItemText(r, kColDevName)) << r;
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

namespace {

// The widths, from narrow to wide, at which the label's word wrap (as QLabel
// draws plain text) would end a line inside `mac`.
std::vector<int> WidthsThatBreak(const QLabel& label, const QString& mac) {
  std::vector<int> widths;
  const QString text = label.text();
  for (int width = 60; width <= 700; width += 2) {
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    bool whole = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      whole |= text.mid(line.textStart(), line.textLength()).remove(QChar(0x2060)).contains(mac);
    }
    layout.endLayout();
    if (!whole) widths.push_back(width);
  }
  return widths;
}

}  // namespace

TEST_F(BulkTools, AssignNamesItsFieldsKeepsItsPreviewAndGivesNoNetworkOrBroadcastAddress) {
  FeedSegment();
  // A device whose own mask the plan cannot read, and one whose MAC has letters.
  Feed("AP/10.0.0.13/ffffff00/02:00:00:00:00:05/Odd/10.0.0.1");
  Feed("AP/10.0.0.14/255.255.255.0/02:00:5E:10:00:6A/Hall/10.0.0.1");
  for (int r : {0, 1, 5}) grid->SetItemSelected(r, true);
  const QString macs[] = {QStringLiteral("02:00:00:00:00:01"), QStringLiteral("02:00:00:00:00:02"),
                          QStringLiteral("02:00:5E:10:00:6A")};
  WhenDialogOpens([&](QDialog* d) {
    auto* dialog = static_cast<CAssignDialog*>(d);
    QTableWidget* preview = dialog->Preview();
    auto fill = [&](const char* first, const char* mask, const char* gateway) {
      dialog->FirstEdit()->setFocus();
      Key(Qt::Key_A, Qt::ControlModifier);
      Type(QLatin1String(first));
      Key(Qt::Key_Tab);
      Key(Qt::Key_A, Qt::ControlModifier);
      Key(Qt::Key_Delete);
      Type(QLatin1String(mask));
      Key(Qt::Key_Tab);
      Key(Qt::Key_A, Qt::ControlModifier);
      Key(Qt::Key_Delete);
      Type(QLatin1String(gateway));
    };
    fill("10.0.0.100", "", "");
    ASSERT_TRUE(dialog->ApplyButton()->isEnabled()) << dialog->Problem()->text().toStdString();
    int widths[3];
    for (int c = 0; c < 3; ++c) widths[c] = preview->columnWidth(c);
    EXPECT_GT(widths[2], preview->fontMetrics().horizontalAdvance(QStringLiteral("10.0.0.100")));

    const struct {
      const char* first;
      const char* mask;
      const char* gateway;
      const char* problem;
    } refused[] = {
        {"10.0.0.300", "", "", "First address: The address not valid"},
        {"10.0.0", "", "", "First address: The address not valid"},
        {"10.0.0.1/24", "", "", "First address: The address not valid"},
        {"10.0.0.254", "255.255.255.0/24", "", "Mask: The address not valid"},
        {"10.0.0.254", "255.0.255.0", "",
         "Mask: 255.0.255.0 is not a network mask (ones, then zeros, such as 255.255.255.0)"},
        {"10.0.0.100", "", "10.0.0.1x", "Gateway: The address not valid"},
    };
    for (const auto& c : refused) {
      SCOPED_TRACE(std::string(c.first) + " " + c.mask + " " + c.gateway);
      fill(c.first, c.mask, c.gateway);
      EXPECT_EQ(QLatin1String(c.problem), dialog->Problem()->text());
      EXPECT_FALSE(dialog->ApplyButton()->isEnabled());
      // The devices stay listed, the columns as wide as before.
      ASSERT_EQ(3, preview->rowCount());
      for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(macs[r], preview->item(r, 0)->text());
        EXPECT_EQ(QString(), preview->item(r, 2)->text());
      }
      for (int c = 0; c < 3; ++c) EXPECT_GE(preview->columnWidth(c), widths[c]) << c;
    }

    // The end of the network, named with a MAC no wrapped line breaks.
    fill("10.0.0.253", "255.255.255.0", "");
    const QString problem = dialog->Problem()->text();
    EXPECT_TRUE(
        problem.startsWith(QStringLiteral("no free address left in the network of 10.0.0.253 with mask "
                                          "255.255.255.0 (for ")))
        << problem.toStdString();
    EXPECT_TRUE(QString(problem).remove(QChar(0x2060)).contains(macs[2]));
    EXPECT_EQ(std::vector<int>{}, WidthsThatBreak(*dialog->Problem(), macs[2]));
    Key(Qt::Key_Escape);
  });
  frame->bulkTools()->assignAction()->trigger();

  // With no mask typed each device keeps its own, which must be one the plan can read.
  for (int r = 0; r < grid->GetItemCount(); ++r) grid->SetItemSelected(r, r == 4);
  QString problem;
  QStringList given;
  WhenDialogOpens([&](QDialog* d) {
    auto* dialog = static_cast<CAssignDialog*>(d);
    Key(Qt::Key_A, Qt::ControlModifier);
    Type(QStringLiteral("10.0.0.255"));
    problem = dialog->Problem()->text().remove(QChar(0x2060));
    EXPECT_FALSE(dialog->ApplyButton()->isEnabled());
    Key(Qt::Key_Tab);
    Type(QStringLiteral("255.255.0.0"));
    for (int r = 0; r < dialog->Preview()->rowCount(); ++r) given << dialog->Preview()->item(r, 2)->text();
    Key(Qt::Key_Return);
  });
  frame->bulkTools()->assignAction()->trigger();
  EXPECT_EQ(QStringLiteral("Mask: the mask of 02:00:00:00:00:05 (\"ffffff00\") is not a network mask; type the "
                           "mask the devices are to have"),
            problem);
  EXPECT_EQ(QStringList{QStringLiteral("10.0.0.255")}, given) << "inside 10.0.0.0/16 .255 is a host";
  EXPECT_EQ(QStringLiteral("255.255.0.0"), grid->GetItemText(4, kColMask));
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

// With tervane-sim: the plan passes over the addresses of other devices and
// of this host, the rows hold the new values as edits, and only Update
// sends them.
TEST(BulkToolsWithDevices, AssignSkipsAddressesInUseAndTheHostsOwn) {
  QStringList messages;
  MessageBoxHandler previous = SetMessageBoxHandler([&](QWidget*, const QString& t) { messages << t; });
  CSystemTray::SetAvailabilityForTesting(0);
  // One of this host's addresses lies in the range.
  ASSERT_EQ(0, QProcess::execute(QStringLiteral("ip"),
                                 {QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.0.0.23/32"),
                                  QStringLiteral("dev"), QStringLiteral("lo")}));
  CConfig& config = CVantelApp::instance()->m_config;
  config.password = "kerbo";
  config.keyText = BuildKeyText("kerbo");
  SimProcess sim({"--devices",
                  TestDirectory().Write("range.txt",
                                        "type=A mac=02:00:00:00:20:01 ip=10.0.0.20 mask=255.255.255.0 "
                                        "gateway=10.0.0.1 dhcp=1 channel=6 name=One\n"
                                        "type=S mac=02:00:00:00:20:02 ip=10.0.0.21 mask=255.255.255.0 "
                                        "gateway=10.0.0.1 dhcp=1 channel=6 name=Two\n"
                                        "type=S mac=02:00:00:00:20:03 ip=10.0.0.22 mask=255.255.255.0 "
                                        "gateway=10.0.0.1 dhcp=0 channel=6 name=Other\n"
                                        "type=R mac=02:00:00:00:20:04 ip=10.0.0.21 mask=255.255.0.0 "
                                        "gateway=10.0.9.9 dhcp=1 channel=6 name=Three\n"),
                  "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  auto frame = std::make_unique<CMainFrame>(config);
  ASSERT_TRUE(frame->OnCreate());
  frame->show();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  gxListCtrl* grid = frame->view()->grid();
  ASSERT_TRUE(SpinUntil([&] { return grid->GetItemCount() == 4; }, 8000));
  grid->Model()->sort(kColMac);
  for (int r : {0, 1, 3}) grid->SetItemSelected(r, true);

  QStringList preview;
  WhenDialogOpens([&](QDialog* d) {
    auto* dialog = static_cast<CAssignDialog*>(d);
    EXPECT_EQ(QStringLiteral("10.0.0.20"), dialog->FirstEdit()->text()) << "the first selected device's address";
    Key(Qt::Key_A, Qt::ControlModifier);
    Type(QStringLiteral("10.0.0.19"));
    Key(Qt::Key_Tab);
    Type(QStringLiteral("255.255.255.0"));
    Key(Qt::Key_Tab);
    Type(QStringLiteral("10.0.0.19"));  // the gateway is passed over too
    for (int r = 0; r < dialog->Preview()->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < 4; ++c) cells << dialog->Preview()->item(r, c)->text();
      preview << cells.join(QLatin1Char('|'));
    }
    Key(Qt::Key_Return);
  });
  frame->bulkTools()->assignAction()->trigger();
  EXPECT_EQ((QStringList{"02:00:00:00:20:01|10.0.0.20|10.0.0.20|10.0.0.19",
                         "02:00:00:00:20:02|10.0.0.21|10.0.0.24|10.0.0.21 10.0.0.22 10.0.0.23",
                         "02:00:00:00:20:04|10.0.0.21|10.0.0.25|"}),
            preview);

  // The cells show the new values; a changed address turned DHCP off.
  const char* ips[] = {"10.0.0.20", "10.0.0.24", "10.0.0.22", "10.0.0.25"};
  // A new gateway is a changed address as well.
  const char* dhcp[] = {"0", "0", "0", "0"};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(QLatin1String(ips[r]), grid->GetItemText(r, kColIp)) << r;
    EXPECT_EQ(dhcp[r], grid->GetItemData(r)->dhcp) << r;
  }
  EXPECT_EQ(QStringLiteral("10.0.0.19"), grid->GetItemText(3, kColGateway));
  EXPECT_EQ(QStringLiteral("255.255.255.0"), grid->GetItemText(3, kColMask));
  EXPECT_FALSE(grid->GetItemData(2)->modified);
  EXPECT_TRUE(grid->GetItemData(3)->modified);

  // Nothing went to the devices; Update sends the edits.
  QTest::qWait(300);
  EXPECT_EQ(0, sim.CountLog("request "));
  frame->updateAction()->trigger();
  // The event loop answers the devices' challenges.
  EXPECT_TRUE(SpinUntil([&] { return sim.CountLog("ack ") == 3; }, 8000));
  EXPECT_EQ(1, sim.CountLog("settings 02:00:00:00:20:01 ip=10.0.0.20 mask=255.255.255.0 gateway=10.0.0.19"));
  EXPECT_EQ(1, sim.CountLog("settings 02:00:00:00:20:02 ip=10.0.0.24 mask=255.255.255.0 gateway=10.0.0.19"));
  EXPECT_EQ(1, sim.CountLog("settings 02:00:00:00:20:04 ip=10.0.0.25 mask=255.255.255.0 gateway=10.0.0.19"));
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();

  frame.reset();
  SetMessageBoxHandler(previous);
  CSystemTray::SetAvailabilityForTesting(-1);
}
