#include "CTolvexDlg.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimerEvent>
#include <QToolTip>
#include <QTreeWidget>

#include "CHostCombo.h"
#include "DialogUnits.h"
#include "SvgArt.h"

// The artwork is compiled into this library; make sure it is linked in.
static void InitTolvexResources() { Q_INIT_RESOURCE(tolvex); }

namespace tervane {

namespace {

constexpr int kBusyPeriodMs = 100;
constexpr int kMarkerStep = 20;
// Tool tips wrap at this share of the screen's width, or at this many pixels
// on a small screen.
constexpr int kToolTipScreenShare = 2;
constexpr int kToolTipMinWidth = 200;
// Room around a line's image and text in the result list.
constexpr int kLineMargins = 16;

// The images of the result list, by line kind.
constexpr const char* kImageFiles[] = {
    ":/tolvex/warning.svg", ":/tolvex/computer-network.svg", ":/tolvex/computer.svg", ":/tolvex/clock-alert.svg",
    ":/tolvex/rule.svg",    ":/tolvex/summary.svg",
};

// Windows opened together step down and right by this much, in places
// taken in turn from this many.
constexpr int kCascadeStep = 24;
constexpr int kCascadeSlots = 10;
constexpr int kSlotsTried = 64;

// Takes the first free place: a lock on a file per place, released by the
// system when this process ends however it ends. Returns the place's index
// and the open file that holds it, or -1 when none could be taken.
int ClaimWindowSlot(int* fdOut) {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  for (int slot = 0; slot < kSlotsTried; ++slot) {
    const QByteArray path = QFile::encodeName(QDir(dir).filePath(QStringLiteral("tolvex-window-%1.lock").arg(slot)));
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      *fdOut = fd;
      return slot;
    }
    close(fd);
  }
  return -1;
}

}  // namespace

CTolvexDlg::CTolvexDlg(const QString& commandLine, QWidget* parent) : QDialog(parent) {
  InitTolvexResources();
  BuildControls();
  PlaceWindow();
  OnInitDialog(commandLine);
}

CTolvexDlg::~CTolvexDlg() {
  {
    std::lock_guard lock(m_sinkMutex);
    m_bSinkOpen = false;
  }
  // The run in progress ends now, not after its last request.
  m_worker.engine().Stop();
  if (m_slotFd >= 0) ::close(m_slotFd);
}

void CTolvexDlg::PlaceWindow() {
  const int slot = ClaimWindowSlot(&m_slotFd);
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const int step = (slot < 0 ? static_cast<int>(getpid()) : slot) % kCascadeSlots;
  const int shift = (step - kCascadeSlots / 2) * kCascadeStep;
  QRect frame(QPoint(0, 0), size());
  frame.moveCenter(area.center() + QPoint(shift, shift));
  // Kept on the screen, should it be a small one.
  frame.moveRight(std::min(frame.right(), area.right()));
  frame.moveBottom(std::min(frame.bottom(), area.bottom()));
  frame.moveLeft(std::max(frame.left(), area.left()));
  frame.moveTop(std::max(frame.top(), area.top()));
  move(frame.topLeft());
}

void CTolvexDlg::BuildControls() {
  setWindowTitle(QStringLiteral("Tolvex"));
  const DialogUnits du(font());

  auto* hostsLabel = new QLabel(QStringLiteral("Hosts"), this);
  m_pHostCombo = new CHostCombo(this);
  auto* retriesLabel = new QLabel(QStringLiteral("Retries:"), this);
  m_pRetries = new QSpinBox(this);
  m_pResultList = new QTreeWidget(this);
  m_pPingButton = new QPushButton(QStringLiteral("&Ping"), this);
  m_pCloseButton = new QPushButton(QStringLiteral("&Close"), this);

  m_pRetries->setGeometry(du.Rect(199, 7, 37, 14));
  m_pHostCombo->setGeometry(du.Rect(31, 7, 140, 14));
  // The labels keep their places, but where this font needs more room than
  // the layout gives, "Retries:" grows to the left and the host box yields.
  const auto placeLabel = [&du](QLabel* label, int x, int y, int w, int right) {
    const int needed = label->sizeHint().width();
    QRect r = du.Rect(x, y, w, 8);
    if (r.width() < needed) r.setLeft(right - needed);
    r.setHeight(std::max(r.height(), label->sizeHint().height()));
    label->setGeometry(r);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  };
  placeLabel(hostsLabel, 11, 10, 18, m_pHostCombo->x() - 2);
  placeLabel(retriesLabel, 175, 10, 24, m_pRetries->x() - 2);
  if (retriesLabel->x() < m_pHostCombo->geometry().right() + 4)
    m_pHostCombo->setFixedWidth(retriesLabel->x() - 4 - m_pHostCombo->x());
  if (hostsLabel->x() < 2) hostsLabel->move(2, hostsLabel->y());
  // Labels are centred on their control.
  hostsLabel->move(hostsLabel->x(), m_pHostCombo->y() + (m_pHostCombo->height() - hostsLabel->height()) / 2);
  retriesLabel->move(retriesLabel->x(), m_pRetries->y() + (m_pRetries->height() - retriesLabel->height()) / 2);
  hostsLabel->setBuddy(m_pHostCombo);
  retriesLabel->setBuddy(m_pRetries);
  m_pRetries->setAlignment(Qt::AlignRight);
  m_pResultList->setGeometry(du.Rect(7, 23, 232, 89));
  m_pPingButton->setGeometry(du.Rect(131, 114, 50, 14));
  m_pCloseButton->setGeometry(du.Rect(187, 114, 50, 14));
  setFixedSize(du.X(247), du.Y(135));

  // Tab order as laid out: hosts, retries, results, Ping, Close.
  setTabOrder(m_pHostCombo, m_pRetries);
  setTabOrder(m_pRetries, m_pResultList);
  setTabOrder(m_pResultList, m_pPingButton);
  setTabOrder(m_pPingButton, m_pCloseButton);

  m_pResultList->setColumnCount(1);
  m_pResultList->setHeaderLabels({QStringLiteral("Status")});
  m_pResultList->setRootIsDecorated(false);
  m_pResultList->setSortingEnabled(false);
  m_pResultList->setIconSize(QSize(16, 16));
  m_pResultList->setUniformRowHeights(true);
  m_pResultList->header()->setSectionsClickable(false);
  m_pResultList->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The column is as wide as the list, or as its widest line: a long line
  // is not cut or shortened, the list scrolls across to it.
  m_pResultList->header()->setStretchLastSection(false);
  m_pResultList->setTextElideMode(Qt::ElideNone);
  m_pResultList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_pResultList->setSelectionMode(QAbstractItemView::ExtendedSelection);

  // Ctrl+A selects every line (the list does that itself); Ctrl+C and the
  // context menu copy the selected ones.
  auto* copy = new QAction(QStringLiteral("Copy"), m_pResultList);
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetShortcut);
  connect(copy, &QAction::triggered, this, [this] { CopySelection(); });
  m_pResultList->addAction(copy);
  m_pResultList->setContextMenuPolicy(Qt::ActionsContextMenu);
  m_pResultList->installEventFilter(this);
  m_pResultList->viewport()->installEventFilter(this);
  // Ctrl+A and Ctrl+C reach the list from the other controls too (the host
  // box has the focus after a run); see TakeListKey.
  for (QWidget* control : {static_cast<QWidget*>(m_pHostCombo), static_cast<QWidget*>(m_pHostCombo->lineEdit()),
                           static_cast<QWidget*>(m_pRetries)})
    control->installEventFilter(this);
  connect(m_pHostCombo, &CHostCombo::entryRemoved, this, [this](const QString& host) { m_history.Forget(host); });

  m_pPingButton->setDefault(true);
  m_pPingButton->setAutoDefault(true);
  m_pCloseButton->setAutoDefault(false);
  connect(m_pPingButton, &QPushButton::clicked, this, [this] { OnPing(); });
  connect(m_pCloseButton, &QPushButton::clicked, this, [this] { reject(); });

  // The busy line runs along the bottom left, level with the buttons.
  m_ptLineStart = QPoint(du.X(7), du.Y(121));
  m_ptLineEnd = QPoint(du.X(123), du.Y(121));
}

void CTolvexDlg::OnInitDialog(const QString& commandLine) {
  m_historyPath = HistoryFilePath(QCoreApplication::organizationName(), QCoreApplication::applicationName());
  const HistoryLoad history = LoadHistory(m_historyPath);
  if (!history.error.isEmpty())
    std::fprintf(stderr, "tolvex: the host history %s is not read: %s\n", qPrintable(m_historyPath),
                 qPrintable(history.error));
  for (const QString& host : history.hosts) m_pHostCombo->AddString(host);
  // The command line goes on top, selected, listed once.
  if (!commandLine.trimmed().isEmpty()) {
    if (const int listed = m_pHostCombo->FindStringExact(commandLine); listed >= 0) m_pHostCombo->removeItem(listed);
    m_pHostCombo->InsertString(0, commandLine);
    m_pHostCombo->setCurrentIndex(0);
  }

  for (const char* file : kImageFiles) m_imageList.emplace_back(RenderSvg(QString::fromLatin1(file), 16));

  for (int size : {16, 32, 48}) m_hIcon.addPixmap(RenderSvg(QStringLiteral(":/tolvex/tolvex.svg"), size));
  setWindowIcon(m_hIcon);

  // The marker is drawn at the line's ends at most: the band holds the
  // whole square there, so that no part of it is left behind.
  m_rcBand = MarkerRect(m_ptLineStart.x()) | MarkerRect(m_ptLineEnd.x());

  m_pRetries->setRange(1, 99);
  m_pRetries->setValue(5);

  OnPing();
}

void CTolvexDlg::OnPing() {
  // No host, no run: nothing is started and nothing is listed.
  const QString host = m_pHostCombo->WindowText();
  if (host.trimmed().isEmpty()) return;
  m_runHost = host;

  m_pHostCombo->setEnabled(false);
  m_pRetries->setEnabled(false);
  m_pPingButton->setEnabled(false);

  const auto count = static_cast<std::uint32_t>(m_pRetries->value());

  if (m_pResultList->topLevelItemCount() > 0) OnPingLine(kPingLineSeparator, QString(), QString());

  m_worker.Start(count, host.toStdString(), this);

  m_nMarkerX = m_ptLineStart.x();
  m_nMarkerStep = kMarkerStep;
  m_busyTimer.start(kBusyPeriodMs, this);
  m_bBusy = true;
}

void CTolvexDlg::OnPingLine(int kind, const QString& text, const QString& detail) {
  auto* item = new QTreeWidgetItem(m_pResultList, {text});
  if (kind >= 0 && static_cast<std::size_t>(kind) < m_imageList.size())
    item->setIcon(0, m_imageList[static_cast<std::size_t>(kind)]);
  // A line wider than the list widens the column and shows whole as a
  // tool tip as well; a line with more to say (why a host was not found)
  // says it in its tool tip, under the line.
  const int needed =
      m_pResultList->fontMetrics().horizontalAdvance(text) + m_pResultList->iconSize().width() + kLineMargins;
  if (needed > m_pResultList->viewport()->width() || !detail.isEmpty()) {
    const QScreen* screen = this->screen();
    const int width =
        std::max(kToolTipMinWidth, screen == nullptr ? 0 : screen->availableGeometry().width() / kToolTipScreenShare);
    item->setToolTip(
        0, WrappedToolTip(detail.isEmpty() ? text : text + u'\n' + detail, QFontMetrics(QToolTip::font()), width));
  }
  if (needed > m_nWidestLine) {
    m_nWidestLine = needed;
    FitColumn();
  }
  m_pResultList->scrollToItem(item, QAbstractItemView::EnsureVisible);
}

void CTolvexDlg::FitColumn() {
  m_pResultList->setColumnWidth(0, std::max(m_nWidestLine, m_pResultList->viewport()->width()));
}

void CTolvexDlg::CopySelection() {
  QString text;
  for (int i = 0; i < m_pResultList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = m_pResultList->topLevelItem(i);
    if (item->isSelected()) text += item->text(0) + QLatin1Char('\n');
  }
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

QString CTolvexDlg::WrappedToolTip(const QString& text, const QFontMetrics& metrics, int width) {
  // Each line is measured whole as it grows (kerning makes it more than the
  // sum of its characters); a line is never much longer than `width`.
  QStringList lines;
  for (const QString& paragraph : text.split(u'\n')) {
    QString line;
    qsizetype lastSpace = -1;
    for (const QChar c : paragraph) {
      if (!line.isEmpty() && metrics.horizontalAdvance(line + c) > width) {
        if (lastSpace > 0) {
          lines << line.left(lastSpace);
          line = line.mid(lastSpace + 1);
        } else {
          lines << line;
          line.clear();
        }
        lastSpace = line.lastIndexOf(u' ');
      }
      if (c == u' ') lastSpace = line.size();
      line += c;
    }
    lines << line;
  }
  // Rich text kept to these lines, so that Qt neither wraps them again nor
  // takes anything in a host name for markup.
  for (QString& line : lines) line = line.toHtmlEscaped();
  return QStringLiteral("<p style='white-space:pre'>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

bool CTolvexDlg::TakeListKey(const QKeyEvent* key) {
  const bool selectAll = key->matches(QKeySequence::SelectAll);
  const bool copy = key->matches(QKeySequence::Copy);
  if ((!selectAll && !copy) || m_pResultList->topLevelItemCount() == 0 || m_pHostCombo->lineEdit()->hasSelectedText())
    return false;
  if (selectAll)
    m_pResultList->selectAll();
  else
    CopySelection();
  return true;
}

void CTolvexDlg::keyPressEvent(QKeyEvent* event) {
  // What the buttons leave comes here.
  if (TakeListKey(event)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool CTolvexDlg::eventFilter(QObject* watched, QEvent* event) {
  // The list's client width changes when it is first shown and when its
  // vertical scroll bar comes and goes.
  if (watched == m_pResultList->viewport() && event->type() == QEvent::Resize) FitColumn();
  if (watched != m_pResultList && watched != m_pResultList->viewport() && event->type() == QEvent::KeyPress &&
      TakeListKey(static_cast<QKeyEvent*>(event)))
    return true;
  // The list would copy only its current line.
  if (watched == m_pResultList && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    CopySelection();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CTolvexDlg::OnPingDone(int resolved) {
  m_pHostCombo->setEnabled(true);
  m_pRetries->setEnabled(true);
  m_pPingButton->setEnabled(true);
  m_bBusy = false;
  update(m_rcBand);
  m_busyTimer.stop();

  // A host is remembered once it resolved, in the spelling already listed.
  if (resolved == 1) {
    const int listed = m_pHostCombo->FindStringExact(m_runHost);
    if (listed < 0) m_pHostCombo->AddString(m_runHost);
    m_history.Remember(listed < 0 ? m_runHost : m_pHostCombo->itemText(listed));
    m_pHostCombo->setFocus();
  }
}

void CTolvexDlg::reject() {
  // Merged into the file as it is now, so that the other windows' hosts stay.
  QString error;
  if (!SaveHistory(m_historyPath, m_history, &error))
    std::fprintf(stderr, "tolvex: the host history is not saved to %s: %s\n", qPrintable(m_historyPath),
                 qPrintable(error));
  m_history = HistoryChanges();
  QDialog::reject();
}

void CTolvexDlg::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawLine(m_ptLineStart, m_ptLineEnd);
    if (m_bBusy) {
      painter.setBrush(QColor(255, 0, 0));
      // A stroked rectangle covers one pixel more than its size each way.
      painter.drawRect(MarkerRect(m_nMarkerX).adjusted(0, 0, -1, -1));
    }
  }
  QDialog::paintEvent(event);
}

QRect CTolvexDlg::MarkerRect(int x) const {
  return QRect(QPoint(x - 3, m_ptLineEnd.y() - 3), QPoint(x + 3, m_ptLineEnd.y() + 3));
}

void CTolvexDlg::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_busyTimer.timerId()) {
    QDialog::timerEvent(event);
    return;
  }
  m_nMarkerX += m_nMarkerStep;
  update(m_rcBand);
  if (m_nMarkerX > m_ptLineEnd.x()) {
    m_nMarkerStep = -kMarkerStep;
    m_nMarkerX = m_ptLineEnd.x() - 5;
  }
  if (m_nMarkerX < m_ptLineStart.x()) {
    m_nMarkerStep = kMarkerStep;
    m_nMarkerX = m_ptLineStart.x() + 5;
  }
}

void CTolvexDlg::PostLine(int kind, std::string text, std::string detail) {
  std::lock_guard lock(m_sinkMutex);
  if (!m_bSinkOpen) return;
  QMetaObject::invokeMethod(
      this,
      [this, kind, line = QString::fromStdString(text), more = QString::fromStdString(detail)] {
        OnPingLine(kind, line, more);
      },
      Qt::QueuedConnection);
}

void CTolvexDlg::PostDone(int resolved) {
  std::lock_guard lock(m_sinkMutex);
  if (!m_bSinkOpen) return;
  QMetaObject::invokeMethod(
      this, [this, resolved] { OnPingDone(resolved); }, Qt::QueuedConnection);
}

}  // namespace tervane
