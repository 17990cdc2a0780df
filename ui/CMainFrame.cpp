#include "CMainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDataStream>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "Artwork.h"
#include "CAboutDlg.h"
#include "CBulkTools.h"
#include "CConfig.h"
#include "CPasswordsDialog.h"
#include "CPrefDialog.h"
#include "CVantelApp.h"
#include "DeviceColumns.h"
#include "Latin1.h"
#include "MessageBox.h"
#include "NetworkSettings.h"
#include "UserSettings.h"
#include "gxEditorLink.h"
#include "gxListCtrl.h"

namespace tervane {

namespace {

QString DefaultChooser(QWidget* parent, bool save) {
  std::unique_ptr<QFileDialog> dialog = CMainFrame::MakeDocumentDialog(parent, save);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
  return dialog->selectedFiles().front();
}

constexpr const char* kGeometryKey = "window/geometry";
constexpr const char* kColumnWidthsKey = "grid/columnWidths";

// A window wholly inside the available area of one screen (the area the
// desktop leaves to windows). Anything else may sit off screen or be larger
// than any screen: a stored geometry like that is never used or saved.
bool FitsAScreen(const QRect& r) {
  if (!r.isValid()) return false;
  const QList<QScreen*> screens = QGuiApplication::screens();
  return std::any_of(screens.begin(), screens.end(), [&](QScreen* s) { return s->availableGeometry().contains(r); });
}

// The window's own (not maximised) geometry from what saveGeometry wrote,
// before restoreGeometry adjusts anything; nothing for other bytes.
std::optional<QRect> StoredNormalGeometry(const QByteArray& bytes) {
  QDataStream in(bytes);
  in.setVersion(QDataStream::Qt_4_0);
  quint32 magic = 0;
  quint16 major = 0, minor = 0;
  QRect frame, normal;
  in >> magic >> major >> minor >> frame >> normal;
  // Every version so far begins with these.
  if (in.status() != QDataStream::Ok || magic != 0x1D9D0CB || major < 1 || major > 3) return std::nullopt;
  return normal;
}

int WidestScreen() {
  int widest = 0;
  for (QScreen* s : QGuiApplication::screens()) widest = std::max(widest, s->availableGeometry().width());
  return widest;
}

}  // namespace

std::unique_ptr<QFileDialog> CMainFrame::MakeDocumentDialog(QWidget* parent, bool save) {
  auto dialog = std::make_unique<QFileDialog>(parent, save ? QStringLiteral("Save As") : QStringLiteral("Open"));
  if (save) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(DocumentFilter());
    // The dialog adds the extension before it asks about replacing a file.
    dialog->setDefaultSuffix(DocumentSuffix());
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Documents saved without the extension still open.
    dialog->setNameFilters({DocumentFilter(), QStringLiteral("All Files (*)")});
  }
  return dialog;
}

CMainFrame::CMainFrame(CConfig& config, QWidget* parent)
    : QMainWindow(parent),
      config_(config),
      view_(new CVantelView(config, this)),
      doc_(*view_),
      chooser_(DefaultChooser) {
  setObjectName(QStringLiteral("mainFrame"));
  setWindowIcon(ProgramIcon());
  setCentralWidget(view_);
  if (CVantelApp* app = CVantelApp::instance()) view_->SetPasswordStore(&app->passwords());
  // Every row of this cycle is an access point, a client or an
  // infrastructure device, so the rows not in the two counts are the third.
  connect(view_, &CVantelView::countsChanged, this, [this](int apCount, int clientCount) {
    SetCounts(apCount, clientCount, std::max(0, view_->rowCount() - apCount - clientCount));
  });
  connect(view_, &CVantelView::findingsChanged, this, &CMainFrame::ShowFindings);
  connect(view_, &CVantelView::updateResult, this, &CMainFrame::ShowUpdateResult);
  // The view's other lines stay in the message pane, as the findings do, until
  // a prompt passes over them.
  connect(view_, &CVantelView::statusMessage, this, [this](const QString& text) { ShowFindings(text, QString()); });
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::MakeAction(const QString& text, const QKeySequence& key, const QString& prompt) {
  auto* a = new QAction(text, this);
  if (!key.isEmpty()) {
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
  }
  a->setStatusTip(prompt);
  addAction(a);  // the shortcut works with the menu bar hidden, too
  return a;
}

bool CMainFrame::OnCreate() {
  refresh_ = MakeAction(QStringLiteral("&Refresh"), QKeySequence(Qt::CTRL | Qt::Key_R),
                        QStringLiteral("Search for wireless Access Point/Bridge"));
  refresh_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)});
  refresh_->setIcon(RefreshIcon());
  refresh_->setToolTip(QStringLiteral("Find"));
  update_ = MakeAction(QStringLiteral("&Update"), QKeySequence(Qt::CTRL | Qt::Key_U),
                       QStringLiteral("Update selected wireless Access Point/Bridge"));
  // Typed into a cell, Ctrl+U ends the edit and sends it, as the button does.
  update_->setProperty(gxEditorLink::kWinsOverEditorProperty, true);
  update_->setIcon(UpdateIcon());
  update_->setToolTip(QStringLiteral("Update"));
  selectAll_ = MakeAction(QStringLiteral("Select &All"), QKeySequence(Qt::CTRL | Qt::Key_A),
                          QStringLiteral("Select all entries"));
  ping_ = MakeAction(QStringLiteral("&Ping"), {}, QString());
  option_ = MakeAction(QStringLiteral("&Option"), {}, QString());
  about_ = MakeAction(QStringLiteral("&About ..."), {}, QString());
  about_->setIcon(AboutIcon());
  about_->setToolTip(QStringLiteral("About"));
  exit_ = MakeAction(QStringLiteral("E&xit"), {}, QString());

  connect(refresh_, &QAction::triggered, this, [this] {
    view_->setFocus();
    view_->Refresh();
  });
  connect(update_, &QAction::triggered, view_, &CVantelView::UpdateSelected);
  connect(selectAll_, &QAction::triggered, view_, &CVantelView::SelectAll);
  connect(ping_, &QAction::triggered, view_, &CVantelView::PingSelected);
  connect(option_, &QAction::triggered, this, &CMainFrame::OnOption);
  connect(about_, &QAction::triggered, this, &CMainFrame::OnAbout);
  connect(exit_, &QAction::triggered, this, &QWidget::close);

  // New has its accelerator only; Open, Save and Save As are in the File menu too.
  connect(MakeAction(QStringLiteral("New"), QKeySequence(Qt::CTRL | Qt::Key_N), QString()), &QAction::triggered, this,
          &CMainFrame::OnFileNew);
  open_ = MakeAction(QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), QString());
  // A document keeps the Type, MAC and IP texts only: the prompts say where the rest goes.
  const QString savePrompt = QStringLiteral("Save Type, MAC and IP only; File > Export keeps every setting");
  save_ = MakeAction(QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), savePrompt);
  saveAs_ = MakeAction(QStringLiteral("Save &As..."), {}, savePrompt);
  connect(open_, &QAction::triggered, this, &CMainFrame::OnFileOpen);
  connect(save_, &QAction::triggered, this, &CMainFrame::OnFileSave);
  connect(saveAs_, &QAction::triggered, this, &CMainFrame::OnFileSaveAs);

  toolBar_ = new QToolBar(QStringLiteral("Toolbar"), this);
  toolBar_->setObjectName(QStringLiteral("toolBar"));
  toolBar_->setMovable(true);  // a band with a handle
  toolBar_->setIconSize(QSize(16, 15));
  toolBar_->addAction(refresh_);
  toolBar_->addAction(update_);
  toolBar_->addSeparator();
  toolBar_->addAction(about_);
  addToolBar(Qt::TopToolBarArea, toolBar_);

  statusBar_ = new CStatusBarTT(this);
  setStatusBar(statusBar_);
  statusBar_->SetIndicatorsWithTips({
      {0, QString(), QString(), QString()},
      {kUpdatePane, QString(), QStringLiteral("The result of the last Update"), QString()},
      {kApPane, QStringLiteral("9999"), QStringLiteral("APs discovered"), QStringLiteral("APs:")},
      {kClientPane, QStringLiteral("9999"), QStringLiteral("Ethernet Clients discovered"), QStringLiteral("Clients:")},
      {kInfrastructurePane, QStringLiteral("9999"), QStringLiteral("Infrastructure devices discovered"),
       QStringLiteral("Infrastructure:")},
      // Sized by their texts: hidden most of the time, they keep no room.
      {kShownPane, QString(), QStringLiteral("Rows the filter shows, of all rows"), QString()},
      {kWatchPane, QString(), QStringLiteral("View > Watch probes again and again; silent rows turn grey"), QString()},
  });
  statusBar_->SetPaneVisible(kShownPane, false);
  statusBar_->SetPaneVisible(kWatchPane, false);
  statusBar_->SetPaneVisible(kUpdatePane, false);
  SetCounts(0, 0, 0);

  BuildMenus();

  trayMenu_ = std::make_unique<QMenu>();
  // The frame owns the tray's actions: a prompt goes to an action's owner
  // when its menu was not opened from a widget, and so reaches the status bar.
  auto* trayRefresh = new QAction(QStringLiteral("Refresh"), this);
  trayRefresh->setStatusTip(QStringLiteral("Refresh the current list of AP/Bridges"));
  auto* trayExit = new QAction(QStringLiteral("Exit"), this);
  trayExit->setStatusTip(QStringLiteral("Quit Tervane"));
  trayMenu_->addAction(trayRefresh);
  trayMenu_->addAction(trayExit);
  connect(trayRefresh, &QAction::triggered, this, &CMainFrame::OnTrayRefresh);
  connect(trayExit, &QAction::triggered, this, &CMainFrame::OnTrayExit);
  // Where the desktop has no notification area Tervane runs without the icon.
  if (tray_.AddIcon(QStringLiteral("Tervane - right click for menu!"), ProgramIcon(), trayMenu_.get())) {
    tray_.SetDefaultItem(0);
  }

  OnFileNew();
  BuildLiveCommands();
  RestoreWindowState();
  // Once the window shows, not in front of it.
  QTimer::singleShot(0, this, &CMainFrame::ReportRefusedSettings);
  return true;
}

QSize CMainFrame::DefaultSize() const {
  const gxListCtrl* grid = view_->grid();
  const QFontMetrics text = grid ? grid->fontMetrics() : fontMetrics();
  const QFontMetrics header = grid ? grid->horizontalHeader()->fontMetrics() : fontMetrics();
  // Usual texts of each column: the widest MAC and address, a name of 16
  // and an SSID of 12 average characters.
  const QString address = QStringLiteral("255.255.255.255");
  const int nameWidth = 16 * text.averageCharWidth();
  const int samples[kColumnCount] = {0,
                                     text.horizontalAdvance(QStringLiteral("DD:DD:DD:DD:DD:DD")),
                                     text.horizontalAdvance(address),
                                     text.horizontalAdvance(address),
                                     text.horizontalAdvance(address),
                                     nameWidth,
                                     12 * text.averageCharWidth(),
                                     text.horizontalAdvance(QStringLiteral("Auto")),
                                     0,
                                     0};
  constexpr int kCellRoom = 20;    // text margins and room for kerning
  constexpr int kHeaderRoom = 32;  // margins and the sort indicator
  int columns = 0;
  for (const ColumnSpec& c : kColumns) {
    const int headerWidth = header.horizontalAdvance(FromLatin1(c.header)) + kHeaderRoom;
    columns += std::max({c.width, samples[c.column] + kCellRoom, headerWidth});
  }
  int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  int frame = 4;
  if (grid) {
    scrollBar = std::max(scrollBar, grid->verticalScrollBar()->sizeHint().width());
    frame = 2 * grid->frameWidth();
  }
  const int rowHeight = grid ? grid->verticalHeader()->defaultSectionSize() : text.height() + 8;
  QSize size(columns + scrollBar + frame + 8, std::max(300, 16 * rowHeight + 120));
  if (const QScreen* s = screen()) size = size.boundedTo(s->availableGeometry().size());
  return size;
}

void CMainFrame::RestoreWindowState() {
  QSettings settings = UserSettings();
  const QByteArray stored = settings.value(QLatin1String(kGeometryKey)).toByteArray();
  const std::optional<QRect> storedNormal = StoredNormalGeometry(stored);
  if (!storedNormal || !FitsAScreen(*storedNormal) || !restoreGeometry(stored)) {
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    resize(DefaultSize());
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  }
  gxListCtrl* grid = view_->grid();
  if (!grid) return;
  const QVariantList widths = settings.value(QLatin1String(kColumnWidthsKey)).toList();
  const int widest = WidestScreen();
  for (int c = 0; c < widths.size() && c < grid->model()->columnCount(); ++c) {
    // Read as text: a number conversion would wrap a huge value onto a small one.
    bool ok = false;
    const qlonglong width = widths[c].toString().toLongLong(&ok);
    if (!ok || width > widest) continue;  // no screen could show it
    // Never narrower than the column's initial width.
    grid->setColumnWidth(c, std::max(grid->columnWidth(c), static_cast<int>(width)));
  }
}

void CMainFrame::SaveWindowState() const {
  QSettings settings = UserSettings();
  if (FitsAScreen(normalGeometry())) settings.setValue(QLatin1String(kGeometryKey), saveGeometry());
  if (gxListCtrl* grid = view_->grid()) {
    QVariantList widths;
    for (int c = 0; c < grid->model()->columnCount(); ++c) widths << grid->columnWidth(c);
    settings.setValue(QLatin1String(kColumnWidthsKey), widths);
  }
}

void CMainFrame::ReportRefusedSettings() {
  const NetworkSettings network = NetworkSettings::Load();
  if (network.refusedSourcePort.isEmpty()) return;
  ShowMessageBox(this, QStringLiteral("The stored source port \"%1\" (%2 in %3) is not a port from 1 to 65535. "
                                      "Tervane uses a port the system picks until it is corrected.")
                           .arg(network.refusedSourcePort, QLatin1String(NetworkSettings::kSourcePortKey),
                                QDir::toNativeSeparators(UserSettings().fileName())));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  SaveWindowState();
  QMainWindow::closeEvent(event);
}

void CMainFrame::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(open_);
  file->addAction(save_);
  file->addAction(saveAs_);
  file->addSeparator();
  bulk_ = new CBulkTools(*view_, this);
  file->addAction(bulk_->importAction());
  file->addAction(bulk_->exportAction());
  file->addSeparator();
  file->addAction(exit_);

  QMenu* viewMenu = viewMenu_ = menuBar()->addMenu(QStringLiteral("&View"));
  viewMenu->addAction(refresh_);
  viewMenu->addAction(update_);
  viewMenu->addAction(selectAll_);
  viewMenu->addSeparator();
  interfacesMenu_ = viewMenu->addMenu(QStringLiteral("&Interfaces"));
  // Interfaces come and go: the entries are made when the menu opens.
  connect(interfacesMenu_, &QMenu::aboutToShow, this, &CMainFrame::FillInterfacesMenu);
  FillInterfacesMenu();
  viewMenu->addSeparator();
  QAction* showStatus = viewMenu->addAction(QStringLiteral("&Status Bar"));
  showStatus->setCheckable(true);
  showStatus->setChecked(true);
  connect(showStatus, &QAction::toggled, statusBar_, &QWidget::setVisible);
  QAction* showToolbar = toolBar_->toggleViewAction();
  showToolbar->setText(QStringLiteral("&Toolbar"));
  viewMenu->addAction(showToolbar);

  QMenu* tools = toolsMenu_ = menuBar()->addMenu(QStringLiteral("Tools"));
  tools->addAction(ping_);
  tools->addAction(bulk_->assignAction());
  tools->addSeparator();
  tools->addAction(option_);
  // The passwords tried after the Option dialog's; the application keeps them.
  QAction* passwords = tools->addAction(QStringLiteral("Pass&words..."));
  passwords->setObjectName(QStringLiteral("passwordsAction"));
  connect(passwords, &QAction::triggered, this, [this] {
    CPasswordsDialog dlg(CVantelApp::instance()->passwords(), this);
    dlg.exec();
  });

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->addAction(about_);
}

void CMainFrame::FillInterfacesMenu() {
  interfacesMenu_->clear();
  const QStringList probed = view_->ProbedInterfaces();
  QAction* all = interfacesMenu_->addAction(QStringLiteral("All interfaces"));
  all->setCheckable(true);
  all->setChecked(probed.isEmpty());
  connect(all, &QAction::triggered, view_, [this] { view_->SetProbedInterfaces({}); });
  interfacesMenu_->addSeparator();
  QStringList available;
  for (const NetInterface& i : CVantelView::AvailableInterfaces()) available << FromLatin1(i.name);
  for (const NetInterface& i : CVantelView::AvailableInterfaces()) {
    const QString name = FromLatin1(i.name);
    QAction* entry = interfacesMenu_->addAction(FromLatin1(i.Label()));
    entry->setCheckable(true);
    entry->setChecked(probed.isEmpty() || probed.contains(name));
    connect(entry, &QAction::toggled, view_, [this, name, available, probed](bool on) {
      QStringList next = probed.isEmpty() ? available : probed;
      next.removeAll(name);
      if (on) next << name;
      // Every interface, or none at all, is the same as all of them.
      bool everyOne = true;
      for (const QString& a : available) everyOne &= next.contains(a);
      view_->SetProbedInterfaces(everyOne || next.isEmpty() ? QStringList() : next);
    });
  }
}

void CMainFrame::ShowFindings(const QString& summary, const QString& details) {
  findings_ = summary;
  if (!statusBar_) return;
  statusBar_->SetMessage(summary);
  statusBar_->SetMessageTip(details);
}

void CMainFrame::ClearFindings() {
  if (findings_.isEmpty() || !statusBar_) return;
  // A prompt showing now stays; "Ready" follows it rather than the findings.
  if (statusBar_->Message() == findings_) statusBar_->SetMessage(QString());
  statusBar_->SetMessageTip(QString());
  findings_.clear();
}

void CMainFrame::ShowUpdateResult(const QString& text) {
  if (!statusBar_) return;
  statusBar_->SetPaneText(kUpdatePane, text);
  statusBar_->SetPaneVisible(kUpdatePane, !text.isEmpty());
}

bool CMainFrame::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip && statusBar_) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    // Once a command's prompt goes, the findings come back rather than "Ready".
    statusBar_->SetMessage(tip.isEmpty() ? findings_ : tip);
    return true;
  }
  return QMainWindow::event(event);
}

void CMainFrame::SetCounts(int apCount, int clientCount, int infrastructureCount) {
  if (!statusBar_) return;
  statusBar_->SetPaneText(kApPane, QString::number(apCount));
  statusBar_->SetPaneText(kClientPane, QString::number(clientCount));
  statusBar_->SetPaneText(kInfrastructurePane, QString::number(infrastructureCount));
  statusBar_->SetPaneVisible(kInfrastructurePane, infrastructureCount > 0);
  // A device answered: "No device answered" is no longer true.
  if (apCount + clientCount + infrastructureCount > 0) ClearFindings();
}

void CMainFrame::UpdateCaption() {
  setWindowTitle(doc_.GetTitle() + QStringLiteral(" - ") + QStringLiteral("Tervane -"));
}

void CMainFrame::OnFileNew() {
  doc_.OnNewDocument();
  UpdateCaption();
  view_->OnInitialUpdate();
}

bool CMainFrame::OpenDocument(const QString& path) {
  QString error;
  if (!doc_.OnOpenDocument(path, &error)) {
    ShowMessageBox(this, QStringLiteral("Cannot open %1: %2.").arg(path, error));
    return false;
  }
  UpdateCaption();
  return true;
}

void CMainFrame::OnFileOpen() {
  const QString path = chooser_(this, false);
  if (!path.isEmpty()) OpenDocument(path);
}

bool CMainFrame::OnFileSave() {
  if (doc_.GetPathName().isEmpty()) return OnFileSaveAs();
  return SaveDocument(doc_.GetPathName());
}

bool CMainFrame::OnFileSaveAs() {
  const QString path = chooser_(this, true);
  return !path.isEmpty() && SaveDocument(path);
}

bool CMainFrame::SaveDocument(const QString& path) {
  QString error;
  if (!doc_.OnSaveDocument(path, &error)) {
    ShowMessageBox(this, QStringLiteral("Cannot save %1: %2.").arg(path, error));
    return false;
  }
  UpdateCaption();
  return true;
}

void CMainFrame::OnAbout() {
  CAboutDlg dlg(this);
  dlg.exec();
}

void CMainFrame::OnOption() {
  CPrefDialog dlg(config_, this);
  dlg.exec();
  view_->ApplyPasswords();  // a new password takes effect at once
}

void CMainFrame::OnTrayRefresh() {
  view_->Refresh();
  showNormal();
  raise();
  activateWindow();
}

void CMainFrame::OnTrayExit() {
  // Ends the program at once, without the normal close.
  SaveWindowState();
  hide();
  QApplication::quit();
}

}  // namespace tervane
