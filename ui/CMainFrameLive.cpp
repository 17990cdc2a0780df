// The main window's share of the live inventory: the filter bar over the
// grid, View > Watch, View > Known Devices and Tools > History.
#include <QLocale>

#include "CAPinfo.h"
#include "CFilterBox.h"
#include "CHistoryDialog.h"
#include "CLiveInventory.h"
#include "CMainFrame.h"
#include "DeviceColumns.h"
#include "Latin1.h"
#include "gxListCtrl.h"

namespace tervane {

// Builds the filter bar and the live inventory's menu entries. It returns at once while the view
// has no grid, and also once the filter box exists, so a second call adds nothing twice. The box's
// text and choice go straight to the grid's row filter, whose shownChanged signal feeds the
// shown-count pane.
void CMainFrame::BuildLiveCommands() {
  gxListCtrl* grid = view_->grid();
  if (grid == nullptr || filterBox_ != nullptr) return;

  // The quick choices, in the order of gxRowFilter::Choice.
  QStringList choices;
  // Each name's index in this list is the int that choiceChanged later casts back to
  // gxRowFilter::Choice, so this order must match the enum's.
  for (auto c : {gxRowFilter::Choice::AllRows, gxRowFilter::Choice::New, gxRowFilter::Choice::Changed,
                 gxRowFilter::Choice::Missing, gxRowFilter::Choice::Edited})
    choices << gxRowFilter::ChoiceName(c);
  filterBox_ = new CFilterBox(choices, this);
  filterBar_ = new QToolBar(QStringLiteral("Filter"), this);
  filterBar_->setObjectName(QStringLiteral("filterBar"));
  filterBar_->addWidget(filterBox_);
  addToolBar(Qt::TopToolBarArea, filterBar_);
  connect(filterBox_, &CFilterBox::textChanged, grid->Filter(), &gxRowFilter::SetText);
  connect(filterBox_, &CFilterBox::choiceChanged, grid->Filter(),
          [grid](int choice) { grid->Filter()->SetChoice(static_cast<gxRowFilter::Choice>(choice)); });
  connect(grid->Filter(), &gxRowFilter::shownChanged, this, &CMainFrame::ShowShownCount);
  // Escape in the box clears it; Enter goes to the rows it left.
  connect(filterBox_->edit(), &QLineEdit::returnPressed, grid, [grid] { grid->setFocus(Qt::OtherFocusReason); });

  find_ =
      MakeAction(QStringLiteral("&Filter"), QKeySequence::Find,
                 QStringLiteral("Show only the rows that hold a text, or the new, changed, missing or edited ones"));
  connect(find_, &QAction::triggered, filterBox_, &CFilterBox::FocusText);
  watch_ = MakeAction(QStringLiteral("&Watch"), {},
                      QStringLiteral("Probe again every few seconds; mark what appears, changes or falls silent"));
  watch_->setCheckable(true);
  // Watch runs both ways: the action asks the inventory to watch, and watchingChanged sets the
  // check mark back. setChecked emits toggled only when the state really changes, so the two do
  // not loop.
  connect(watch_, &QAction::toggled, this, [this](bool on) { view_->live()->SetWatching(on); });
  connect(view_->live(), &CLiveInventory::watchingChanged, this, [this](bool on) {
    watch_->setChecked(on);
    // The period is read when watching changes, so the pane shows the interval in force at that
    // moment.
    statusBar_->SetPaneText(kWatchPane, QStringLiteral("Watching every %1 s").arg(view_->live()->watchSeconds()));
    statusBar_->SetPaneVisible(kWatchPane, on);
  });
  known_ = MakeAction(QStringLiteral("&Known Devices"), {},
                      QStringLiteral("List the devices heard before that did not answer, until they answer"));
  known_->setCheckable(true);
  // The check mark starts from the inventory's current state, not unchecked.
  known_->setChecked(view_->live()->showingKnown());
  connect(known_, &QAction::toggled, this, [this](bool on) { view_->live()->SetShowKnown(on); });
  history_ = MakeAction(QStringLiteral("&History..."), {},
                        QStringLiteral("The pushes to the selected devices (or to all), newest first"));
  connect(history_, &QAction::triggered, this, &CMainFrame::OnHistory);

  if (viewMenu_ != nullptr) {
    // After Select All and after Interfaces: finding rows, then what is listed.
    const QList<QAction*> entries = viewMenu_->actions();
    // indexOf gives -1 when Select All is absent, so Filter then goes first. At the menu's end the
    // null "before" appends it.
    const int afterSelectAll = static_cast<int>(entries.indexOf(selectAll_)) + 1;
    viewMenu_->insertAction(afterSelectAll < entries.size() ? entries[afterSelectAll] : nullptr, find_);
    // The list is read again because inserting Filter shifted the positions.
    const QList<QAction*> now = viewMenu_->actions();
    const int afterInterfaces = static_cast<int>(now.indexOf(interfacesMenu_->menuAction())) + 1;
    // Watch, Known Devices and Filter Bar all go before the same entry, so they keep that order.
    QAction* before = afterInterfaces < now.size() ? now[afterInterfaces] : nullptr;
    viewMenu_->insertAction(before, watch_);
    viewMenu_->insertAction(before, known_);
    viewMenu_->insertAction(before, filterBar_->toggleViewAction());
    // A toolbar's toggle action takes the bar's title by default; this gives it its own text and
    // mnemonic.
    filterBar_->toggleViewAction()->setText(QStringLiteral("Filter &Bar"));
  }
  if (toolsMenu_ != nullptr) {
    const QList<QAction*> entries = toolsMenu_->actions();
    const int afterPing = static_cast<int>(entries.indexOf(ping_)) + 1;
    toolsMenu_->insertAction(afterPing < entries.size() ? entries[afterPing] : nullptr, history_);
  }
}

// The text is updated on every call, but the pane is visible only while the filter is active. The
// numbers follow the user's locale, for example "1,234 of 2,000 shown" in English.
void CMainFrame::ShowShownCount(int shown, int total) {
  if (!statusBar_) return;
  const bool filtering = view_->grid() != nullptr && view_->grid()->Filter()->Active();
  statusBar_->SetPaneText(kShownPane,
                          QStringLiteral("%1 of %2 shown").arg(QLocale().toString(shown), QLocale().toString(total)));
  statusBar_->SetPaneVisible(kShownPane, filtering);
}

void CMainFrame::OnHistory() {
  gxListCtrl* grid = view_->grid();
  if (grid == nullptr) return;
  grid->setFocus();  // an open editor ends first
  std::vector<std::string> macs;
  // GetNextSelectedItem(-1) yields the first selected row, and the loop ends when it returns a
  // negative value.
  for (int row = grid->GetNextSelectedItem(-1); row >= 0; row = grid->GetNextSelectedItem(row)) {
    const CAPinfo* record = grid->GetItemData(row);
    // A row without a record falls back to the text of its MAC column, converted to Latin-1; rows
    // with an empty MAC are skipped, so with no usable selection the list is empty.
    const std::string mac = record ? record->mac : ToLatin1(grid->GetItemText(row, kColMac));
    if (!mac.empty()) macs.push_back(mac);
  }
  // Only one History window is kept: the previous one closes and deletes itself through
  // WA_DeleteOnClose, and the QPointer then reads null.
  if (historyDialog_) historyDialog_->close();
  auto* dialog = new CHistoryDialog(view_->live()->store(), std::move(macs), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  historyDialog_ = dialog;
  dialog->show();
  dialog->filterBox()->FocusText();
}

}  // namespace tervane
