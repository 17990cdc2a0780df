#include "CMainFrame.h"

#include <QApplication>
#include <QFileDialog>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenuBar>
#include <QSettings>
#include <QStatusTipEvent>

#include "UserSettings.h"
#include "Artwork.h"
#include "CAboutDlg.h"
#include "CBulkTools.h"
#include "CConfig.h"
#include "CPasswordsDialog.h"
#include "CPrefDialog.h"
#include "CVantelApp.h"
#include "Latin1.h"
#include "MessageBox.h"
#include "gxListCtrl.h"

namespace tervane {

namespace {

QString DefaultChooser(QWidget* parent, bool save) {
  const QString filter = QStringLiteral("All Files (*)");
  return save ? QFileDialog::getSaveFileName(parent, QStringLiteral("Save As"), QString(), filter)
              : QFileDialog::getOpenFileName(parent, QStringLiteral("Open"), QString(), filter);
}

}  // namespace

CMainFrame::CMainFrame(CConfig& config, QWidget* parent)
    : QMainWindow(parent), config_(config), view_(new CVantelView(config, this)), doc_(*view_),
      chooser_(DefaultChooser) {
  setObjectName(QStringLiteral("mainFrame"));
  setWindowIcon(ProgramIcon());
  resize(700, 300);
  setCentralWidget(view_);
  connect(view_, &CVantelView::countsChanged, this, &CMainFrame::SetCounts);
  connect(view_, &CVantelView::findingsChanged, this, &CMainFrame::ShowFindings);
  connect(view_, &CVantelView::statusMessage, this, [this](const QString& text) {
    if (statusBar_) statusBar_->SetMessage(text);
  });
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
  connect(MakeAction(QStringLiteral("New"), QKeySequence(Qt::CTRL | Qt::Key_N), QString()), &QAction::triggered,
          this, &CMainFrame::OnFileNew);
  open_ = MakeAction(QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), QString());
  save_ = MakeAction(QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), QString());
  saveAs_ = MakeAction(QStringLiteral("Save &As..."), {}, QString());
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
      {0, QString(), QString()},
      {kApPane, QStringLiteral("9999"), QStringLiteral("APs discovered")},
      {kClientPane, QStringLiteral("9999"), QStringLiteral("Ethernet Clients discovered")},
  });
  SetCounts(0, 0);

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
  RestoreWindowState();
  return true;
}

void CMainFrame::RestoreWindowState() {
  QSettings settings = UserSettings();
  const QByteArray geometry = settings.value(QStringLiteral("window/geometry")).toByteArray();
  if (!geometry.isEmpty()) restoreGeometry(geometry);
  gxListCtrl* grid = view_->grid();
  if (!grid) return;
  const QVariantList widths = settings.value(QStringLiteral("grid/columnWidths")).toList();
  for (int c = 0; c < widths.size() && c < grid->model()->columnCount(); ++c) {
    // Never narrower than the column's initial width.
    grid->setColumnWidth(c, std::max(grid->columnWidth(c), widths[c].toInt()));
  }
}

void CMainFrame::SaveWindowState() const {
  QSettings settings = UserSettings();
  settings.setValue(QStringLiteral("window/geometry"), saveGeometry());
  if (gxListCtrl* grid = view_->grid()) {
    QVariantList widths;
    for (int c = 0; c < grid->model()->columnCount(); ++c) widths << grid->columnWidth(c);
    settings.setValue(QStringLiteral("grid/columnWidths"), widths);
  }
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

  QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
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

  QMenu* tools = menuBar()->addMenu(QStringLiteral("Tools"));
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

bool CMainFrame::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip && statusBar_) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    // Once a command's prompt goes, the findings come back rather than "Ready".
    statusBar_->SetMessage(tip.isEmpty() ? findings_ : tip);
    return true;
  }
  return QMainWindow::event(event);
}

void CMainFrame::SetCounts(int apCount, int clientCount) {
  if (!statusBar_) return;
  statusBar_->SetPaneText(kApPane, QString::number(apCount));
  statusBar_->SetPaneText(kClientPane, QString::number(clientCount));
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
