#include "CTolvexDlg.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CHostCombo.h"
#include "CTolvexApp.h"
#include "HostHistory.h"
#include "NetworkFixtures.h"
#include "NetworkNamespace.h"
#include "SpinUntil.h"
#include "TempDir.h"
#include "WaitUntil.h"

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace tervane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;
using ::testing::UnorderedElementsAreArray;

constexpr const char* kUnresolvable = "no-such-host.invalid";
constexpr const char* kSilentAddress = "192.0.2.1";

QStringList ComboEntries(const CHostCombo* combo) {
  QStringList entries;
  for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
  return entries;
}

// The history file of the dialogs of this program.
QString HistoryFile() { return HistoryFilePath(QStringLiteral("QELT"), QStringLiteral("tolvex")); }

// QSettings reads a file it has seen before from a cache checked by size and
// time: it is given copies under names of their own.
QString FreshCopyName() {
  static std::atomic<int> counter{0};
  return QFileInfo(HistoryFile()).absolutePath() + QStringLiteral("/copy-%1.conf").arg(++counter);
}

// The lines a tool tip shows.
QStringList ToolTipLines(const QString& toolTip) {
  QTextDocument document;
  document.setHtml(toolTip);
  return document.toPlainText().split(QRegularExpression(QStringLiteral("[\\n\\x{2028}]")));
}

// The tool tip window Qt shows, when it shows one.
QWidget* ShownToolTip() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible()) return w;
  return nullptr;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::InPrivateNetwork()) GTEST_SKIP() << "runs only in a private network namespace";
    QFile::remove(HistoryFile());
  }

  // A history as QSettings writes it, as the dialog of old did.
  static void StoreHistory(const QStringList& hosts) {
    const QString copy = FreshCopyName();
    {
      QSettings profile(copy, QSettings::IniFormat);
      profile.beginGroup("MRU");
      profile.setValue("Entries", static_cast<int>(hosts.size()));
      for (int i = 0; i < hosts.size(); ++i) profile.setValue(QString::asprintf("Host#%d", i), hosts[i]);
    }
    QFile::remove(HistoryFile());
    ASSERT_TRUE(QFile::rename(copy, HistoryFile()));
  }

  // The history as QSettings reads it; empty without a file.
  static QStringList StoredHistory() {
    if (!QFile::exists(HistoryFile())) return {};
    const QString copy = FreshCopyName();
    EXPECT_TRUE(QFile::copy(HistoryFile(), copy));
    QSettings profile(copy, QSettings::IniFormat);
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

// No host, no run: nothing is listed, nothing starts, and the history stays
// as it was.
TEST_F(DialogTest, WithoutAHostNothingRuns) {
  StoreHistory({"b.invalid", "a.invalid"});
  auto dlg = Open(QString());
  EXPECT_THAT(ComboEntries(dlg->hostCombo()), ElementsAre("a.invalid", "b.invalid"));
  EXPECT_EQ(dlg->hostCombo()->WindowText(), "");
  EXPECT_FALSE(dlg->isBusy());
  for (const QString& typed : {QString(), QStringLiteral("   ")}) {
    dlg->hostCombo()->lineEdit()->setText(typed);
    dlg->pingButton()->click();
    EXPECT_FALSE(dlg->isBusy());
    EXPECT_TRUE(ControlsEnabled(*dlg));
  }
  testing::SpinFor(200);
  EXPECT_EQ(dlg->resultList()->topLevelItemCount(), 0);
  dlg->reject();
  EXPECT_THAT(StoredHistory(), ElementsAre("b.invalid", "a.invalid"));
}

TEST_F(DialogTest, ADamagedEntryCountReadsOnlyTheStoredHosts) {
  StoreHistory({"beta.example", "alpha.example"});
  QSettings().setValue("MRU/Entries", 2000000000);
  auto dlg = Open(kUnresolvable);
  EXPECT_THAT(ComboEntries(dlg->hostCombo()), ElementsAre(kUnresolvable, "alpha.example", "beta.example"));
  WaitIdle(*dlg);
}

// Started with a host the history holds in other letters: listed once, on
// top, and remembered once it resolved, first, in the spelling it was given.
TEST_F(DialogTest, TheCommandLineIsListedOnceAndRememberedFirst) {
  StoreHistory({"b.invalid", "LocalHost"});
  auto dlg = Open("localhost");
  EXPECT_THAT(ComboEntries(dlg->hostCombo()), ElementsAre("localhost", "b.invalid"));
  WaitIdle(*dlg);
  dlg->reject();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_THAT(StoredHistory(), ElementsAre("localhost", "b.invalid"));
}

// A host that did not resolve is listed (it was typed) but never stored: the
// file is not even written.
TEST_F(DialogTest, AHostThatNeverResolvedIsNotRemembered) {
  auto dlg = Open(kUnresolvable);
  WaitIdle(*dlg);
  PingAgain(*dlg, "other.invalid", 1);
  WaitIdle(*dlg);
  dlg->reject();
  EXPECT_FALSE(QFile::exists(HistoryFile()));
}

// Tervane opens one window per selected row: however they are closed, each
// window's host is kept, once.
class ClosingOrderTest : public DialogTest, public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(ClosingOrderTest, FourWindowsKeepFourHosts) {
  StoreHistory({"127.0.0.1", "kept.invalid"});
  std::vector<std::unique_ptr<CTolvexDlg>> windows;
  QStringList hosts;
  for (int i = 1; i <= 4; ++i) {
    hosts << QStringLiteral("127.0.0.%1").arg(i);
    windows.push_back(Open(hosts.back()));
  }
  for (auto& w : windows) WaitIdle(*w);
  QStringList expected;
  for (int w : GetParam()) {
    windows[static_cast<std::size_t>(w)]->reject();
    expected.prepend(hosts[w]);
  }
  expected << "kept.invalid";
  EXPECT_THAT(StoredHistory(), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(Orders, ClosingOrderTest,
                         ::testing::Values(std::vector<int>{0, 1, 2, 3}, std::vector<int>{3, 2, 1, 0},
                                           std::vector<int>{2, 0, 3, 1}),
                         [](const auto& info) {
                           std::string name = "Order";
                           for (int w : info.param) name += std::to_string(w);
                           return name;
                         });

// A history grown by years of the old dialog is read at once and kept to its
// most recent hosts.
TEST_F(DialogTest, AHugeHistoryKeepsItsMostRecentHosts) {
  std::string text = "[MRU]\nEntries=100000\n";
  for (int i = 0; i < 100000; ++i) text += "Host%23" + std::to_string(i) + "=host-" + std::to_string(i) + ".test\n";
  ASSERT_TRUE(QDir().mkpath(QFileInfo(HistoryFile()).absolutePath()));
  testing::WriteBytes(HistoryFile().toStdString(), text);
  auto dlg = Open(kUnresolvable);
  EXPECT_EQ(dlg->hostCombo()->count(), kHistoryLimit + 1);
  EXPECT_GE(dlg->hostCombo()->FindStringExact("host-0.test"), 0);
  EXPECT_GE(dlg->hostCombo()->FindStringExact("host-24.test"), 0);
  EXPECT_LT(dlg->hostCombo()->FindStringExact("host-25.test"), 0);
  WaitIdle(*dlg);
}

// Where the history should be, a FIFO that no one writes: the window opens
// with no history rather than waiting, and leaves the FIFO as it is.
TEST_F(DialogTest, AFifoInPlaceOfTheHistoryIsNotWaitedFor) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(HistoryFile()).absolutePath()));
  ASSERT_EQ(::mkfifo(QFile::encodeName(HistoryFile()).constData(), 0600), 0);
  auto dlg = Open("127.0.0.1");
  EXPECT_THAT(ComboEntries(dlg->hostCombo()), ElementsAre("127.0.0.1"));
  WaitIdle(*dlg);
  dlg->reject();
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(HistoryFile()).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ::unlink(QFile::encodeName(HistoryFile()).constData());
}

TEST_F(DialogTest, FirstRunStartsAtOnceWithTheCommandLineAndFiveRequests) {
  auto dlg = Open(kUnresolvable);
  EXPECT_TRUE(dlg->isBusy());
  EXPECT_EQ(dlg->retries()->value(), 5);
  EXPECT_EQ(dlg->retries()->minimum(), 1);
  EXPECT_EQ(dlg->retries()->maximum(), 99);
  WaitIdle(*dlg);
  EXPECT_THAT(Rows(*dlg), ElementsAre("Host not found: no-such-host.invalid"));
  // Why, in the line's tool tip.
  const QStringList tip = ToolTipLines(dlg->resultList()->topLevelItem(0)->toolTip(0));
  ASSERT_EQ(tip.size(), 2);
  EXPECT_EQ(tip[0], "Host not found: no-such-host.invalid");
  EXPECT_THAT(tip[1].toStdString(), MatchesRegex("Resolver: .+"));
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
  EXPECT_THAT(rows[3].toStdString(), MatchesRegex("Reply\\[1\\] from: 127\\.0\\.0\\.1: bytes=32 time=[0-9]+ms TTL=64"));
  EXPECT_THAT(rows[4].toStdString(), MatchesRegex("Sent = 1, Received = 1, Lost = 0 \\(0% loss\\), Minimum = [0-9]+ms, "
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
  // The run did not end: its host did not count as resolved.
  EXPECT_FALSE(QFile::exists(HistoryFile()));
  const auto before = std::chrono::steady_clock::now();
  dlg.reset();
  // It did not sit the run out: far sooner than its 99 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(99) / 4);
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
  EXPECT_THAT(StoredHistory(), ElementsAre("alpha.invalid"));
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

TEST_F(DialogTest, LongLinesAreKeptWholeAndTheirToolTipsWrapWithinTheScreen) {
  QString host;
  for (int i = 0; i < 12; ++i) host += QString(60, QChar('a' + i)) + '.';
  host += "test";
  auto dlg = Open(host);
  WaitIdle(*dlg);
  QTreeWidget* list = dlg->resultList();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "Host not found: " + host);
  // The column makes room for the whole line; the list scrolls across.
  EXPECT_GT(list->columnWidth(0), list->fontMetrics().horizontalAdvance("Host not found: " + host));

  // The tool tip holds the whole line, then why the resolver found nothing,
  // in lines that fit half the screen.
  const QString toolTip = list->topLevelItem(0)->toolTip(0);
  const QStringList lines = ToolTipLines(toolTip);
  ASSERT_GT(lines.size(), 2);
  QString whole = "Host not found: " + host;
  EXPECT_TRUE(lines.join("").remove(' ').contains(whole.remove(' ')));
  EXPECT_TRUE(lines.last().startsWith("Resolver: ")) << lines.last().toStdString();
  const int screenWidth = dlg->screen()->availableGeometry().width();
  const QFontMetrics metrics(QToolTip::font());
  for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), screenWidth / 2) << line.toStdString();
  // And so does the window Qt shows for it.
  QToolTip::showText(list->viewport()->mapToGlobal(QPoint(10, 5)), toolTip, list->viewport());
  ASSERT_TRUE(testing::SpinUntil([] { return ShownToolTip() != nullptr; }));
  EXPECT_LE(ShownToolTip()->width(), screenWidth);
  QToolTip::hideText();

  PingAgain(*dlg, "127.0.0.1", 1);
  WaitIdle(*dlg);
  // A line that fits and has nothing more to say needs none.
  EXPECT_TRUE(list->topLevelItem(2)->toolTip(0).isEmpty());
}

// Markup in a host name is shown as the text it is.
TEST(WrappedToolTipTest, KeepsTheTextAsItIs) {
  const QString text = "Host not found: <b>bold</b>&amp;\nResolver: Name or service not known";
  const QFontMetrics metrics(QToolTip::font());
  const QStringList lines = ToolTipLines(CTolvexDlg::WrappedToolTip(text, metrics, 100000));
  EXPECT_THAT(lines, ElementsAre("Host not found: <b>bold</b>&amp;", "Resolver: Name or service not known"));
  // Narrow: broken at the spaces.
  EXPECT_THAT(ToolTipLines(CTolvexDlg::WrappedToolTip("aaa bbb ccc", metrics, metrics.horizontalAdvance("aaa bb"))),
              ElementsAre("aaa", "bbb", "ccc"));
}

// A host on the segment that does not answer: its own line, with the
// address that reported it and the error sign, and an error in the figures.
TEST_F(DialogTest, AnUnreachableHostGetsALineOfItsOwn) {
  testing::DeadNeighbour segment;
  ASSERT_TRUE(segment.ok()) << segment.error();
  auto dlg = Open(kUnresolvable);
  WaitIdle(*dlg);
  PingAgain(*dlg, testing::DeadNeighbour::kAddress, 1);
  WaitIdle(*dlg);
  EXPECT_THAT(Rows(*dlg), ElementsAre("Host not found: no-such-host.invalid", "",
                                      "Pinging 10.99.0.2 [10.99.0.2] with 32 bytes of data:",
                                      "Reply[1] from: 10.99.0.1: Destination host unreachable",
                                      "Sent = 1, Received = 0, Errors = 1, Lost = 1 (100% loss)"));
  QTreeWidget* list = dlg->resultList();
  const auto image = [list](int row) { return list->topLevelItem(row)->icon(0).pixmap(16).toImage(); };
  EXPECT_EQ(image(3), image(0));
  // The name resolved: the host is remembered.
  EXPECT_GE(dlg->hostCombo()->FindStringExact(testing::DeadNeighbour::kAddress), 0);
  const QString dir = qEnvironmentVariable("TOLVEX_GRAB_DIR");
  if (!dir.isEmpty()) dlg->grab().save(QDir(dir).filePath("tolvex-unreachable.png"));
}

// After a run the focus is back in the host box; Ctrl+A and Ctrl+C still
// take the lines, unless the box holds selected text.
TEST_F(DialogTest, CtrlAAndCtrlCTakeTheLinesFromAnywhere) {
  auto dlg = Open(kUnresolvable);
  WaitIdle(*dlg);
  PingAgain(*dlg, "127.0.0.1", 1);
  WaitIdle(*dlg);
  const QStringList rows = Rows(*dlg);
  CHostCombo* combo = dlg->hostCombo();
  QTreeWidget* list = dlg->resultList();
  const auto press = [](QWidget* to, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(to, &event);
  };

  press(combo, Qt::Key_A);
  EXPECT_EQ(list->selectedItems().size(), rows.size());
  EXPECT_FALSE(combo->lineEdit()->hasSelectedText());
  QGuiApplication::clipboard()->clear();
  press(combo, Qt::Key_C);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), rows.join('\n') + '\n');

  // What a button leaves reaches the list as well.
  list->clearSelection();
  press(dlg->pingButton(), Qt::Key_A);
  EXPECT_EQ(list->selectedItems().size(), rows.size());

  // Selected text in the host box is the box's to copy.
  combo->lineEdit()->selectAll();
  QGuiApplication::clipboard()->clear();
  press(combo, Qt::Key_C);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "127.0.0.1");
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

// A Tolvex window in a process of its own (tolvex_test_window), closed the way
// its close box closes it: once its first run has started ("busy"), or when
// told after that run ("input").
class WindowProcess {
 public:
  WindowProcess(const QString& host, const char* closeWhen) {
    const std::string program = TOLVEX_TEST_WINDOW;
    const std::string hostText = host.toStdString();
    const std::string mode = std::string("TOLVEX_TEST_CLOSE=") + closeWhen;
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(mode.c_str()));
    env.push_back(nullptr);
    // Named tolvex, as its profile (and with it the history file) is named
    // after the program.
    char name[] = "tolvex";
    char* argv[] = {name, const_cast<char*>(hostText.c_str()), nullptr};
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execve(program.c_str(), argv, env.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~WindowProcess() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
  }
  WindowProcess(const WindowProcess&) = delete;
  WindowProcess& operator=(const WindowProcess&) = delete;

  // Waits (with a limit against a hang) until the window printed `word`.
  bool WaitFor(const std::string& word, int timeoutMs = 60000) {
    return testing::WaitUntil(
        [&] {
          pollfd p{output_, POLLIN, 0};
          while (output_ >= 0 && ::poll(&p, 1, 0) > 0) {
            char buf[256];
            const long n = ::read(output_, buf, sizeof buf);
            if (n <= 0) break;
            said_.append(buf, static_cast<std::size_t>(n));
          }
          return said_.find(word + "\n") != std::string::npos;
        },
        timeoutMs);
  }
  // Tells a window that waits for input to close.
  void Tell() {
    ::close(input_);
    input_ = -1;
  }
  // Whether the process ended within `timeoutMs`, and how.
  bool Ended(int timeoutMs, int* exitCode) {
    int status = 0;
    testing::WaitUntil([&] { return ended_ || (ended_ = ::waitpid(pid_, &status, WNOHANG) == pid_); }, timeoutMs);
    if (ended_) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ended_;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  bool ended_ = false;
  std::string said_;
};

// A name server that never answers: closing the window ends the process at
// once, long before the resolver would give up, and the run leaves nothing
// in the history.
TEST_F(DialogTest, ClosingDuringALookupThatNeverEndsEndsTheProcess) {
  testing::SilentResolver resolver;
  ASSERT_TRUE(resolver.ok());
  WindowProcess window("never-answered.example", "busy");
  ASSERT_TRUE(window.WaitFor("closing"));
  int exitCode = -1;
  EXPECT_TRUE(window.Ended(testing::SilentResolver::kGiveUpSeconds * 1000 / 4, &exitCode))
      << "the process waited for the resolver";
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(QFile::exists(HistoryFile()));
}

// Four Tolvex processes closed at one moment, as an operator closes the
// windows Tervane opened: each merges its host under the lock.
TEST_F(DialogTest, FourProcessesClosedTogetherKeepFourHosts) {
  std::vector<std::unique_ptr<WindowProcess>> windows;
  QStringList hosts;
  for (int i = 1; i <= 4; ++i) {
    hosts << QStringLiteral("127.0.0.%1").arg(i);
    windows.push_back(std::make_unique<WindowProcess>(hosts.back(), "input"));
  }
  for (auto& w : windows) ASSERT_TRUE(w->WaitFor("idle"));
  for (auto& w : windows) w->Tell();
  for (auto& w : windows) {
    int exitCode = -1;
    ASSERT_TRUE(w->Ended(60000, &exitCode));
    EXPECT_EQ(exitCode, 0);
  }
  EXPECT_THAT(StoredHistory(), UnorderedElementsAreArray(hosts));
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
