#include "CTolvexDlg.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTreeWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "CHostCombo.h"
#include "CTolvexApp.h"
#include "NetworkNamespace.h"
#include "SpinUntil.h"

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace tervane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;

constexpr const char* kUnresolvable = "no-such-host.invalid";
constexpr const char* kSilentAddress = "192.0.2.1";

QStringList ComboEntries(const CHostCombo* combo) {
  QStringList entries;
  for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
  return entries;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::InPrivateNetwork()) GTEST_SKIP() << "runs only in a private network namespace";
    QSettings().clear();
  }

  static void StoreHistory(const QStringList& hosts) {
    QSettings profile;
    profile.beginGroup("MRU");
    profile.setValue("Entries", static_cast<int>(hosts.size()));
    for (int i = 0; i < hosts.size(); ++i) profile.setValue(QString::asprintf("Host#%d", i), hosts[i]);
  }

  static QStringList StoredHistory() {
    QSettings profile;
    profile.beginGroup("MRU");
    QStringList hosts;
    const int n = profile.value("Entries", -1).toInt();
    for (int i = 0; i < n; ++i) hosts << profile.value(QString::asprintf("Host#%d", i)).toString();
    return hosts;
  }

  std::unique_ptr<CTolvexDlg> Open(const QString& commandLine) {
    auto dlg = std::make_unique<CTolvexDlg>(commandLine);
    dlg->show();
    return dlg;
  }

  // Lets the dialog take the lines of the run in progress until it is idle.
  static void WaitIdle(CTolvexDlg& dlg) {
    // The limit is only against a hang.
    ASSERT_TRUE(testing::SpinUntil([&] { return !dlg.isBusy(); }, 60000));
  }

  static void PingAgain(CTolvexDlg& dlg, const QString& host, int count) {
    dlg.hostCombo()->lineEdit()->setText(host);
    dlg.retries()->setValue(count);
    dlg.pingButton()->click();
  }

  static QStringList Rows(const CTolvexDlg& dlg) {
    QStringList rows;
    QTreeWidget* list = dlg.resultList();
    for (int i = 0; i < list->topLevelItemCount(); ++i) rows << list->topLevelItem(i)->text(0);
    return rows;
  }

  static bool ControlsEnabled(const CTolvexDlg& dlg) {
    return dlg.hostCombo()->isEnabled() && dlg.retries()->isEnabled() && dlg.pingButton()->isEnabled();
  }
};

TEST_F(DialogTest, HistoryIsReadSortedWithTheCommandLineOnTop) {
  StoreHistory({"zeta.example", "Alpha.example", "beta.example"});
  auto dlg = Open(kUnresolvable);
  EXPECT_THAT(ComboEntries(dlg->hostCombo()),
              ElementsAre(kUnresolvable, "Alpha.example", "beta.example", "zeta.example"));
  EXPECT_EQ(dlg->hostCombo()->WindowText(), kUnresolvable);
  WaitIdle(*dlg);
}

TEST_F(DialogTest, WithoutHistoryOnlyTheCommandLineIsListed) {
  auto dlg = Open(QString());
  EXPECT_THAT(ComboEntries(dlg->hostCombo()), ElementsAre(""));
  EXPECT_EQ(dlg->hostCombo()->currentIndex(), 0);
  WaitIdle(*dlg);
  // The empty text goes to the resolver as it is, which finds no host.
  EXPECT_THAT(Rows(*dlg), ElementsAre("Host not found: "));
}

TEST_F(DialogTest, ADamagedEntryCountReadsOnlyTheStoredHosts) {
  StoreHistory({"beta.example", "alpha.example"});
  QSettings().setValue("MRU/Entries", 2000000000);
  auto dlg = Open(kUnresolvable);
  EXPECT_THAT(ComboEntries(dlg->hostCombo()), ElementsAre(kUnresolvable, "alpha.example", "beta.example"));
  WaitIdle(*dlg);
}

TEST_F(DialogTest, HistoryIsWrittenInListOrderWithDuplicates) {
  StoreHistory({"omega.invalid", kUnresolvable, "alpha.invalid"});
  auto dlg = Open(kUnresolvable);
  WaitIdle(*dlg);
  dlg->reject();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_THAT(StoredHistory(), ElementsAre(kUnresolvable, "alpha.invalid", kUnresolvable, "omega.invalid"));
}

TEST_F(DialogTest, FirstRunStartsAtOnceWithTheCommandLineAndFiveRequests) {
  auto dlg = Open(kUnresolvable);
  EXPECT_TRUE(dlg->isBusy());
  EXPECT_EQ(dlg->retries()->value(), 5);
  EXPECT_EQ(dlg->retries()->minimum(), 1);
  EXPECT_EQ(dlg->retries()->maximum(), 99);
  WaitIdle(*dlg);
  EXPECT_THAT(Rows(*dlg), ElementsAre("Host not found: no-such-host.invalid"));
}

TEST_F(DialogTest, ControlsAreDisabledDuringARunAndTheSecondRunIsSeparated) {
  auto dlg = Open(kUnresolvable);
  WaitIdle(*dlg);
  EXPECT_TRUE(ControlsEnabled(*dlg));

  PingAgain(*dlg, "127.0.0.1", 1);
  EXPECT_TRUE(dlg->isBusy());
  EXPECT_FALSE(dlg->hostCombo()->isEnabled());
  EXPECT_FALSE(dlg->retries()->isEnabled());
  EXPECT_FALSE(dlg->pingButton()->isEnabled());
  EXPECT_TRUE(dlg->closeButton()->isEnabled());
  EXPECT_TRUE(dlg->resultList()->isEnabled());
  WaitIdle(*dlg);
  EXPECT_TRUE(ControlsEnabled(*dlg));

  const auto rows = Rows(*dlg);
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[0], "Host not found: no-such-host.invalid");
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[2], "Pinging 127.0.0.1 [127.0.0.1] with 32 bytes of data:");
  EXPECT_THAT(rows[3].toStdString(),
              MatchesRegex("Reply\\[1\\] from: 127\\.0\\.0\\.1: bytes=32 time=[0-9]+ms TTL=64"));
  EXPECT_THAT(rows[4].toStdString(),
              MatchesRegex("Sent = 1, Received = 1, Lost = 0 \\(0% loss\\), Minimum = [0-9]+ms, "
                           "Maximum = [0-9]+ms, Average = [0-9]+ms"));

  // Each line kind has its own picture, the separator and the summary
  // included.
  QTreeWidget* list = dlg->resultList();
  const auto image = [list](int row) { return list->topLevelItem(row)->icon(0).pixmap(16).toImage(); };
  for (int a = 0; a < rows.size(); ++a) {
    EXPECT_FALSE(image(a).isNull()) << "row " << a;
    for (int b = a + 1; b < rows.size(); ++b) EXPECT_NE(image(a), image(b)) << "rows " << a << ", " << b;
  }

  const QString dir = qEnvironmentVariable("TOLVEX_GRAB_DIR");
  if (!dir.isEmpty()) dlg->grab().save(QDir(dir).filePath("tolvex-dialog.png"));
}

struct AddCase {
  const char* name;
  QStringList history;
  QString typed;
  QStringList expected;
};

class HostAddingTest : public DialogTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(HostAddingTest, HostIsAddedOnlyAfterAResolvedRun) {
  StoreHistory(GetParam().history);
  auto dlg = Open(kUnresolvable);
  WaitIdle(*dlg);
  PingAgain(*dlg, GetParam().typed, 1);
  WaitIdle(*dlg);
  EXPECT_THAT(ComboEntries(dlg->hostCombo()), ElementsAreArray(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostAddingTest,
    ::testing::Values(
        // Added in sorted place, which may be before the command-line entry.
        AddCase{"Resolved", {"zeta.invalid"}, "127.0.0.1", {"127.0.0.1", kUnresolvable, "zeta.invalid"}},
        // Every request timed out, but the name resolved.
        AddCase{"TimedOut", {}, kSilentAddress, {kSilentAddress, kUnresolvable}},
        AddCase{"NotResolved", {"zeta.invalid"}, "other.invalid", {kUnresolvable, "zeta.invalid"}},
        AddCase{"AlreadyListedIgnoringCase", {"LocalHost"}, "localhost", {kUnresolvable, "LocalHost"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, EnterRunsPingWhenIdle) {
  auto dlg = Open(kUnresolvable);
  WaitIdle(*dlg);
  dlg->hostCombo()->lineEdit()->setText("127.0.0.1");
  dlg->retries()->setValue(1);
  dlg->activateWindow();
  dlg->hostCombo()->setFocus();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(dlg->hostCombo()->lineEdit(), &press);
  EXPECT_TRUE(dlg->isBusy());
  WaitIdle(*dlg);
  EXPECT_EQ(Rows(*dlg).size(), 5);
}

// Lets the dialog handle its events for a while.
void Spin(int milliseconds) {
  QDeadlineTimer until(milliseconds);
  while (!until.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(DialogTest, ClosingDuringARunEndsTheRunAtOnce) {
  auto dlg = Open(kUnresolvable);
  WaitIdle(*dlg);
  // 99 requests that are never answered: a run of 99 seconds.
  PingAgain(*dlg, kSilentAddress, 99);
  Spin(1500);
  const QString dir = qEnvironmentVariable("TOLVEX_GRAB_DIR");
  if (!dir.isEmpty()) dlg->grab().save(QDir(dir).filePath("tolvex-busy.png"));
  dlg->reject();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_THAT(StoredHistory(), ElementsAre(kUnresolvable));
  const auto before = std::chrono::steady_clock::now();
  dlg.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
}

// Every pixel the busy marker changes lies in the band that is repainted
// as it moves and when the run ends, so nothing of it stays behind.
TEST_F(DialogTest, TheBusyMarkerPaintsOnlyInsideItsBand) {
  auto dlg = Open(kUnresolvable);
  WaitIdle(*dlg);
  const QImage idle = dlg->grab().toImage();
  PingAgain(*dlg, kSilentAddress, 3);
  const QRect list = dlg->resultList()->geometry();
  const QRect band = dlg->busyBand();
  int framesWithMarker = 0;
  for (int frame = 0; frame < 25 && dlg->isBusy(); ++frame) {
    Spin(100);
    const QImage busy = dlg->grab().toImage();
    ASSERT_EQ(busy.size(), idle.size());
    bool marker = false;
    // Only the list's lines and the look of the disabled controls may differ
    // otherwise: the marker's line lies below them.
    for (int y = list.bottom() + 1; y < idle.height(); ++y) {
      for (int x = 0; x < idle.width(); ++x) {
        if (busy.pixel(x, y) == idle.pixel(x, y)) continue;
        if (dlg->pingButton()->geometry().contains(x, y)) continue;
        ASSERT_TRUE(band.contains(x, y)) << "changed pixel at " << x << ", " << y << " outside the band";
        marker = true;
      }
    }
    framesWithMarker += marker ? 1 : 0;
  }
  EXPECT_GT(framesWithMarker, 5);
  dlg->reject();
}

struct TypedKey {
  Qt::Key key;
  QString text;
};

// Keys as the box receives them from the keyboard: to the box, not to its
// edit field.
void TypeOnTheBox(CHostCombo* combo, const std::vector<TypedKey>& keys) {
  for (const TypedKey& k : keys) {
    QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier, k.text);
    QApplication::sendEvent(combo, &press);
    QKeyEvent release(QEvent::KeyRelease, k.key, Qt::NoModifier, k.text);
    QApplication::sendEvent(combo, &release);
  }
}

std::vector<TypedKey> Letters(const QString& text) {
  std::vector<TypedKey> keys;
  for (QChar c : text) {
    const QChar upper = c.toUpper();
    keys.push_back({upper == '.' ? Qt::Key_Period : static_cast<Qt::Key>(upper.unicode()), QString(c)});
  }
  return keys;
}

TEST_F(DialogTest, BackspaceOnTheBoxDoesNotComplete) {
  StoreHistory({"silent.test"});
  auto dlg = Open(kUnresolvable);
  WaitIdle(*dlg);
  CHostCombo* combo = dlg->hostCombo();
  combo->lineEdit()->clear();
  combo->setFocus();
  TypeOnTheBox(combo, Letters("si"));
  EXPECT_EQ(combo->WindowText(), "silent.test");
  EXPECT_EQ(combo->lineEdit()->selectedText(), "lent.test");
  TypeOnTheBox(combo, {{Qt::Key_Backspace, QString()}});
  EXPECT_EQ(combo->WindowText(), "si");
  EXPECT_FALSE(combo->lineEdit()->hasSelectedText());
}

TEST_F(DialogTest, AHostThatBeginsAnEntryCanBeEnteredWithDelete) {
  StoreHistory({"alpha.test2"});
  auto dlg = Open(kUnresolvable);
  WaitIdle(*dlg);
  CHostCombo* combo = dlg->hostCombo();
  combo->lineEdit()->clear();
  combo->setFocus();
  TypeOnTheBox(combo, Letters("alpha.test"));
  EXPECT_EQ(combo->WindowText(), "alpha.test2");
  TypeOnTheBox(combo, {{Qt::Key_Delete, QString()}});
  EXPECT_EQ(combo->WindowText(), "alpha.test");
  TypeOnTheBox(combo, {{Qt::Key_Return, QString()}});
  EXPECT_TRUE(dlg->isBusy());
  WaitIdle(*dlg);
  EXPECT_EQ(Rows(*dlg).last(), "Host not found: alpha.test");
}

TEST_F(DialogTest, DeleteOnAHighlightedEntryOfTheOpenListRemovesIt) {
  StoreHistory({"alpha.invalid", "beta.invalid", "gamma.invalid"});
  auto dlg = Open(kUnresolvable);
  WaitIdle(*dlg);
  CHostCombo* combo = dlg->hostCombo();
  combo->lineEdit()->setText("typed.invalid");
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  view->setCurrentIndex(view->model()->index(2, 0));  // beta.invalid
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(view, &press);
  EXPECT_THAT(ComboEntries(combo), ElementsAre(kUnresolvable, "alpha.invalid", "gamma.invalid"));
  // The next entry is highlighted now, and goes the same way.
  QApplication::sendEvent(view, &press);
  EXPECT_THAT(ComboEntries(combo), ElementsAre(kUnresolvable, "alpha.invalid"));
  EXPECT_EQ(combo->WindowText(), "typed.invalid");
  combo->hidePopup();
  dlg->reject();
  EXPECT_THAT(StoredHistory(), ElementsAre(kUnresolvable, "alpha.invalid"));
}

TEST_F(DialogTest, SelectedLinesAreCopiedWithCtrlCAndTheContextMenu) {
  auto dlg = Open(kUnresolvable);
  WaitIdle(*dlg);
  PingAgain(*dlg, "127.0.0.1", 1);
  WaitIdle(*dlg);
  QTreeWidget* list = dlg->resultList();
  const QStringList rows = Rows(*dlg);
  ASSERT_EQ(rows.size(), 5);
  list->setFocus();

  const auto press = [list](int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(list, &event);
  };
  press(Qt::Key_A, Qt::ControlModifier);
  QGuiApplication::clipboard()->clear();
  press(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), rows.join('\n') + '\n');

  list->clearSelection();
  list->topLevelItem(2)->setSelected(true);
  list->topLevelItem(4)->setSelected(true);
  QAction* copy = nullptr;
  for (QAction* a : list->actions())
    if (a->text() == "Copy") copy = a;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(list->contextMenuPolicy(), Qt::ActionsContextMenu);
  QGuiApplication::clipboard()->clear();
  copy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), rows[2] + '\n' + rows[4] + '\n');
}

TEST_F(DialogTest, LongLinesAreKeptWholeWithAToolTip) {
  QString host;
  for (int i = 0; i < 12; ++i) host += QString(60, QChar('a' + i)) + '.';
  host += "test";
  auto dlg = Open(host);
  WaitIdle(*dlg);
  QTreeWidget* list = dlg->resultList();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "Host not found: " + host);
  EXPECT_EQ(list->topLevelItem(0)->toolTip(0), "Host not found: " + host);
  // The column makes room for the whole line; the list scrolls across.
  EXPECT_GT(list->columnWidth(0), list->fontMetrics().horizontalAdvance("Host not found: " + host));
  PingAgain(*dlg, "127.0.0.1", 1);
  WaitIdle(*dlg);
  // A line that fits needs none.
  EXPECT_TRUE(list->topLevelItem(2)->toolTip(0).isEmpty());
}

TEST_F(DialogTest, WindowsOpenedTogetherDoNotCoverEachOther) {
  auto first = Open(kUnresolvable);
  auto second = Open(kUnresolvable);
  auto third = Open(kUnresolvable);
  EXPECT_NE(first->pos(), second->pos());
  EXPECT_NE(second->pos(), third->pos());
  EXPECT_NE(first->pos(), third->pos());
  WaitIdle(*first);
  WaitIdle(*second);
  WaitIdle(*third);
}

// One keystroke into the host field and what it shows afterwards.
struct Keystroke {
  Qt::Key key;
  QString text;
  QString shown;
  QString selected;
};

TEST_F(DialogTest, TypeAheadCompletesFromTheListIgnoringCase) {
  StoreHistory({"beta2", "Beta.example", "alpha"});
  auto dlg = Open(kUnresolvable);
  WaitIdle(*dlg);
  QLineEdit* edit = dlg->hostCombo()->lineEdit();
  edit->clear();
  edit->setFocus();
  const Keystroke keys[] = {
      {Qt::Key_B, "b", "Beta.example", "eta.example"},
      {Qt::Key_E, "e", "Beta.example", "ta.example"},
      {Qt::Key_T, "t", "Beta.example", "a.example"},
      {Qt::Key_A, "a", "Beta.example", ".example"},
      {Qt::Key_2, "2", "beta2", ""},
      // Deleting does not complete, so the shorter text can be kept.
      {Qt::Key_Backspace, "", "beta", ""},
      {Qt::Key_Period, ".", "Beta.example", "example"},
      {Qt::Key_X, "x", "Beta.x", ""},
  };
  for (const Keystroke& k : keys) {
    QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier, k.text);
    QApplication::sendEvent(edit, &press);
    EXPECT_EQ(edit->text(), k.shown) << "after " << k.text.toStdString();
    EXPECT_EQ(edit->selectedText(), k.selected) << "after " << k.text.toStdString();
  }
}

TEST_F(DialogTest, TypingInTheMiddleKeepsTheCaret) {
  StoreHistory({"abc.example"});
  auto dlg = Open(kUnresolvable);
  WaitIdle(*dlg);
  QLineEdit* edit = dlg->hostCombo()->lineEdit();
  edit->setText("ac");
  edit->setCursorPosition(1);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
  QApplication::sendEvent(edit, &press);
  EXPECT_EQ(edit->text(), "abc.example");
  EXPECT_EQ(edit->cursorPosition(), 2);
  EXPECT_FALSE(edit->hasSelectedText());
}

struct ArgsCase {
  std::vector<const char*> argv;
  QString host;
  QString profile;
};

class CommandLineTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLineTest, HostIsEverythingAfterTheProgramName) {
  std::vector<char*> argv;
  for (const char* a : GetParam().argv) argv.push_back(const_cast<char*>(a));
  EXPECT_EQ(CTolvexApp::CommandLineHost(static_cast<int>(argv.size()), argv.data()), GetParam().host);
  EXPECT_EQ(CTolvexApp::ProfileName(argv[0]), GetParam().profile);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(ArgsCase{{"tolvex"}, "", "tolvex"},
                    ArgsCase{{"/opt/qelt/bin/tolvex", "192.168.1.20"}, "192.168.1.20", "tolvex"},
                    ArgsCase{{"Tolvex.exe", "my", "host"}, "my host", "Tolvex"},
                    // Qt's own options are host text here.
                    ArgsCase{{"./tolvex", "-platform", "xcb", "-style"}, "-platform xcb -style", "tolvex"}));

}  // namespace
}  // namespace tervane
