#pragma once
// Tervane's main window: menus, toolbar, the AP list view, a status bar with
// the Update result and the device counts, and the notification-area icon.

#include <QAction>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <functional>
#include <memory>

#include "CHistoryDialog.h"
#include "CStatusBarTT.h"
#include "CSystemTray.h"
#include "CVantelDoc.h"
#include "CVantelView.h"

namespace tervane {

class CBulkTools;
class CConfig;
class CFilterBox;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  // Status pane ids of the two counters.
  static constexpr int kApPane = 59142;
  static constexpr int kClientPane = 101;
  // The result of the last Update, which prompts and menus pass over.
  static constexpr int kUpdatePane = 102;
  // Infrastructure devices ('I'), counted as neither; shown only when some are listed.
  static constexpr int kInfrastructurePane = 103;
  // "N of M shown" while the grid's filter hides rows.
  static constexpr int kShownPane = 104;
  // "Watching every N s" while View > Watch is on.
  static constexpr int kWatchPane = 105;

  explicit CMainFrame(CConfig& config, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // Builds the bars and the tray icon; false when the window cannot work.
  bool OnCreate();

  CVantelView* view() const { return view_; }
  CVantelDoc& document() { return doc_; }
  CStatusBarTT* statusBarTT() const { return statusBar_; }
  QToolBar* toolBar() const { return toolBar_; }
  CSystemTray& tray() { return tray_; }
  QMenu* trayMenu() const { return trayMenu_.get(); }
  CBulkTools* bulkTools() const { return bulk_; }

  // Commands.
  void OnFileNew();
  void OnFileOpen();
  bool OnFileSave();
  bool OnFileSaveAs();
  void OnAbout();
  void OnOption();
  void OnTrayRefresh();
  void OnTrayExit();

  // Opens or saves a document by path; a failure is told in a message box.
  bool OpenDocument(const QString& path);
  bool SaveDocument(const QString& path);
  void UpdateCaption();

  QAction* refreshAction() const { return refresh_; }
  QAction* updateAction() const { return update_; }
  QAction* selectAllAction() const { return selectAll_; }
  QAction* pingAction() const { return ping_; }
  QAction* optionAction() const { return option_; }
  QAction* aboutAction() const { return about_; }
  QAction* exitAction() const { return exit_; }
  // View › Interfaces; its entries are made each time it opens.
  QMenu* interfacesMenu() const { return interfacesMenu_; }
  void FillInterfacesMenu();
  // The findings shown after a Refresh that no device answered.
  QString findings() const { return findings_; }

  // The status panes: the devices listed in this discovery cycle by kind,
  // and the result of the last Update (kept until the next one).
  void SetCounts(int apCount, int clientCount, int infrastructureCount);
  void ShowUpdateResult(const QString& text);

  QAction* openAction() const { return open_; }
  QAction* saveAction() const { return save_; }
  QAction* saveAsAction() const { return saveAs_; }

  // The live inventory's commands (CMainFrameLive.cpp): the filter box over
  // the grid (Ctrl+F), View > Watch, View > Known Devices, Tools > History.
  CFilterBox* filterBox() const { return filterBox_; }
  QAction* findAction() const { return find_; }
  QAction* watchAction() const { return watch_; }
  QAction* knownDevicesAction() const { return known_; }
  QAction* historyAction() const { return history_; }
  // The History window last opened, while it is open.
  CHistoryDialog* historyDialog() const { return historyDialog_; }
  void OnHistory();
  // The filter's figures in their pane, shown while the filter is set.
  void ShowShownCount(int shown, int total);

  // The window's geometry and the grid's column widths, kept in the
  // user's settings between runs. A stored geometry that does not fit an
  // available screen, or a width no screen could show, is passed over (and
  // so never saved back); the window then takes DefaultSize, centred.
  void RestoreWindowState();
  void SaveWindowState() const;
  // Wide enough for all ten columns at the width their usual content needs
  // (a MAC, dotted addresses, a name), within the screen's available area.
  QSize DefaultSize() const;

  // The file type of documents: Save adds the extension to a name typed without one.
  static QString DocumentFilter() { return QStringLiteral("Tervane device list (*.tvd)"); }
  static QString DocumentSuffix() { return QStringLiteral("tvd"); }
  // The Open or Save As dialog the default path chooser runs.
  static std::unique_ptr<QFileDialog> MakeDocumentDialog(QWidget* parent, bool save);

  // File dialogs; tests replace them.
  using PathChooser = std::function<QString(QWidget* parent, bool save)>;
  void SetPathChooser(PathChooser chooser) { chooser_ = std::move(chooser); }

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* MakeAction(const QString& text, const QKeySequence& key, const QString& prompt);
  void BuildMenus();
  void ShowFindings(const QString& summary, const QString& details);
  void ClearFindings();
  // Tells the operator about stored settings that were refused.
  void ReportRefusedSettings();
  // The filter bar and the live inventory's menu entries, once the grid is there.
  void BuildLiveCommands();

  CConfig& config_;
  CVantelView* view_;
  CVantelDoc doc_;
  CStatusBarTT* statusBar_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  std::unique_ptr<QMenu> trayMenu_;
  CSystemTray tray_;  // leaves before its menu does
  PathChooser chooser_;
  CBulkTools* bulk_ = nullptr;

  QAction* refresh_ = nullptr;
  QAction* update_ = nullptr;
  QAction* selectAll_ = nullptr;
  QAction* ping_ = nullptr;
  QAction* option_ = nullptr;
  QAction* about_ = nullptr;
  QAction* exit_ = nullptr;
  QMenu* interfacesMenu_ = nullptr;
  QString findings_;  // stands in the message pane where "Ready" would
  QAction* open_ = nullptr;
  QAction* save_ = nullptr;
  QAction* saveAs_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QMenu* toolsMenu_ = nullptr;
  QToolBar* filterBar_ = nullptr;
  CFilterBox* filterBox_ = nullptr;
  QAction* find_ = nullptr;
  QAction* watch_ = nullptr;
  QAction* known_ = nullptr;
  QAction* history_ = nullptr;
  QPointer<CHistoryDialog> historyDialog_;
};

}  // namespace tervane
