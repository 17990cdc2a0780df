#include "gxListCtrl.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "APList.h"
#include "CAPinfo.h"
#include "CCheckBox.h"
#include "CInPlaceList.h"
#include "EditRules.h"
#include "Latin1.h"
#include "MessageBox.h"
#include "MessageKind.h"
#include "SettingsChecks.h"
#include "SvgArt.h"
#include "gxEditCell.h"
#include "gxGridDelegate.h"

// The row images live in the library's resource file, which a static
// library must register explicitly.
static void InitUiResources() { Q_INIT_RESOURCE(tervane_ui); }

namespace tervane {

gxListCtrl::gxListCtrl(QWidget* parent)
    : QTableView(parent),
      model_(new gxGridModel(this)),
      filter_(new gxRowFilter(*this, *model_)),
      fitter_(*this, *model_) {
  InitUiResources();
  setModel(model_);
  filter_->Attach();
  delegate_ = new gxGridDelegate(this);
  setItemDelegate(delegate_);

  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(std::max(18, fontMetrics().height() + 4));
  QHeaderView* header = horizontalHeader();
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(0);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  connect(header, &QHeaderView::sectionClicked, this, &gxListCtrl::OnColumnClick);
  // The header would move the indicator on every click, DHCP and Reboot
  // too; it shows the rows' order instead.
  connect(header, &QHeaderView::sortIndicatorChanged, this, &gxListCtrl::SyncSortIndicator);
  // Rows that come or go are not placed by the last sort: the indicator goes.
  connect(model_, &QAbstractItemModel::rowsInserted, this, &gxListCtrl::SyncSortIndicator);
  connect(model_, &QAbstractItemModel::modelReset, this, &gxListCtrl::SyncSortIndicator);
  // A double click on a divider fits the column left of it.
  connect(header, &QHeaderView::sectionHandleDoubleClicked, this, &gxListCtrl::FitColumn);

  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);  // only the grid's own editors
  setTabKeyNavigation(false);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setSortingEnabled(false);  // the grid sorts on its own header clicks
  header->setSortIndicatorShown(true);
  header->setSortIndicator(-1, Qt::AscendingOrder);  // nothing sorted yet
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setIconSize(QSize(16, 16));

  // Scrolling by the operator ends an open editor, which would otherwise
  // be left over a cell that has moved away.
  auto takeFocus = [this](int) { TakeFocus(); };
  connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, takeFocus);
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, takeFocus);

  LoadImages();
}

gxListCtrl::~gxListCtrl() {
  // An editor that still has the focus would report to a grid in pieces.
  for (QWidget* child : viewport()->findChildren<QWidget*>()) {
    if (auto* editor = dynamic_cast<gxEditorLink*>(child)) editor->Detach();
  }
}

void gxListCtrl::LoadImages() {
  // Image order: the access point, the client, and both once updated.
  static const char* const kIcons[] = {":/tervane/icons/icon157.svg", ":/tervane/icons/icon156.svg",
                                       ":/tervane/icons/icon158.svg", ":/tervane/icons/icon159.svg"};
  std::vector<QIcon> icons;
  for (const char* path : kIcons) {
    QPixmap large = RenderSvg(QString::fromLatin1(path), 32);
    QPixmap small = RenderSvg(QString::fromLatin1(path), 16);
    QIcon icon;
    icon.addPixmap(small);
    icon.addPixmap(large);
    icons.push_back(icon);
    m_largeImages.push_back(large);
    m_smallImages.push_back(small);
  }
  model_->SetIcons(std::move(icons));
}

// --- Operations of the owning view ---------------------------------------------

int gxListCtrl::InsertColumn(int index, const QString& header, int width) {
  const int at = model_->InsertColumn(index, header);
  fitter_.ColumnInserted(at, width);
  setColumnWidth(at, width);
  return at;
}

void gxListCtrl::FitColumn(int column) { fitter_.FitColumn(column); }

void gxListCtrl::FitAllColumns() { fitter_.FitAllColumns(); }

void gxListCtrl::FitColumnsToRow(int row) { fitter_.FitColumnsToRow(row); }

QString gxListCtrl::SelectedRowsText() const {
  std::vector<int> rows;
  for (int row = GetNextSelectedItem(-1); row >= 0; row = GetNextSelectedItem(row)) rows.push_back(row);
  return model_->RowsAsText(rows);
}

void gxListCtrl::CopySelectedRows() const {
  if (GetNextSelectedItem(-1) < 0) return;
  QApplication::clipboard()->setText(SelectedRowsText());
}

void gxListCtrl::InsertDeviceColumns() {
  for (const ColumnSpec& entry : kColumns) InsertColumn(entry.column, FromLatin1(entry.header), entry.width);
}

int gxListCtrl::InsertItem(int index, int image, CAPinfo* record) { return model_->InsertRow(index, image, record); }

int gxListCtrl::InsertItem(int index, const QString& text) { return model_->InsertRow(index, -1, nullptr, text); }

bool gxListCtrl::SetItemText(int row, int column, const QString& text) { return model_->SetText(row, column, text); }

bool gxListCtrl::SetItemText(int row, int column, const std::string& bytes) {
  return model_->SetText(row, column, FromLatin1(bytes));
}

QString gxListCtrl::GetItemText(int row, int column) const { return model_->Text(row, column); }

bool gxListCtrl::SetItemImage(int row, int image) { return model_->SetImage(row, image); }

int gxListCtrl::GetItemImage(int row) const { return model_->Image(row); }

CAPinfo* gxListCtrl::GetItemData(int row) const { return model_->Record(row); }

void gxListCtrl::DeleteAllItems() {
  EndOpenEditor();
  model_->Clear();
}

int gxListCtrl::GetItemCount() const { return model_->rowCount(); }

bool gxListCtrl::GetItemSelected(int row) const { return ValidRow(row) && selectionModel()->isRowSelected(row, {}); }

void gxListCtrl::SetItemSelected(int row, bool selected) {
  if (!ValidRow(row)) return;
  selectionModel()->select(
      model_->index(row, 0),
      (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

int gxListCtrl::GetNextSelectedItem(int after) const {
  for (int row = std::max(after + 1, 0); row < GetItemCount(); ++row) {
    if (selectionModel()->isRowSelected(row, {}) && !isRowHidden(row)) return row;
  }
  return -1;
}

void gxListCtrl::SelectAll() {
  const int rows = GetItemCount();
  const int columns = model_->columnCount();
  if (rows == 0 || columns == 0) return;
  // One range per run of shown rows.
  QItemSelection shown;
  for (int row = 0; row < rows;) {
    if (isRowHidden(row)) {
      ++row;
      continue;
    }
    int last = row;
    while (last + 1 < rows && !isRowHidden(last + 1)) ++last;
    shown.select(model_->index(row, 0), model_->index(last, columns - 1));
    row = last + 1;
  }
  selectionModel()->select(shown, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

int gxListCtrl::NextShownRow(int row, int step) const {
  const int count = GetItemCount();
  if (count == 0) return row;
  for (int i = 1; i <= count; ++i) {
    const int candidate = ((row + step * i) % count + count) % count;
    if (!isRowHidden(candidate)) return candidate;
  }
  return row;
}

bool gxListCtrl::EnsureVisible(int row) {
  if (!ValidRow(row)) return false;
  executeDelayedItemsLayout();
  const int top = rowViewportPosition(row);
  const int height = rowHeight(row);
  const int visible = viewport()->height();
  if (top + height > 0 && top < visible) return true;
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + (top < 0 ? top : top + height - visible));
  return true;
}

void gxListCtrl::FitToClient(int width, int height) {
  setGeometry(0, 0, width, height);
  viewport()->update();
}

void gxListCtrl::TakeFocus() {
  if (!hasFocus()) setFocus(Qt::OtherFocusReason);
}

void gxListCtrl::EndOpenEditor() {
  QWidget* focus = QApplication::focusWidget();
  if (focus && viewport()->isAncestorOf(focus)) setFocus(Qt::OtherFocusReason);
}

// --- Opening editors --------------------------------------------------------------

bool gxListCtrl::EditorRect(int row, int column, QRect* rect) {
  const int left = columnViewportPosition(column);
  if (left < 0 || left > viewport()->width()) {
    // Bring the column to the left edge.
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() + left);
  }
  *rect = delegate_->EditorGeometry(*this, row, column);
  return true;
}

gxEditCell* gxListCtrl::OpenTextEditor(int row, int column) {
  // The columns without a text box: Type and MAC are keys, DHCP and
  // Reboot are check boxes whose commit reads the box.
  if (row < 0 || row >= GetItemCount() || column < kColIp || column > kColReboot || column == kColDhcp ||
      column == kColReboot) {
    return nullptr;
  }
  EndOpenEditor();
  if (!EnsureVisible(row)) return nullptr;
  m_nCurRow = row;
  m_nCurCol = column;
  if (RefuseOffline(row)) return nullptr;
  if (column >= model_->columnCount() || columnWidth(column) < 5) return nullptr;
  QRect rect;
  if (!EditorRect(row, column, &rect)) return nullptr;
  auto* editor = new gxEditCell(this, row, column, GetItemText(row, column), viewport());
  editor->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  editor->setGeometry(rect);
  editor->show();
  editor->setFocus(Qt::OtherFocusReason);
  return editor;
}

CInPlaceList* gxListCtrl::OpenChannelList(int row, int column, const QStringList& items, int selection) {
  EndOpenEditor();
  if (!EnsureVisible(row)) return nullptr;
  if (column < 0 || column >= model_->columnCount() || columnWidth(column) < 10) return nullptr;
  m_nCurRow = row;
  m_nCurCol = column;
  if (RefuseOffline(row)) return nullptr;
  QRect rect;
  if (!EditorRect(row, column, &rect)) return nullptr;
  auto* list = new CInPlaceList(this, row, column, items, selection, viewport());
  list->setMaxVisibleItems(5);  // room for five entries below the cell
  list->setGeometry(rect);
  list->view()->setMinimumWidth(columnWidth(column));
  list->show();
  list->setFocus(Qt::OtherFocusReason);
  return list;
}

CCheckBox* gxListCtrl::OpenCheckEditor(int row, int column) {
  EndOpenEditor();
  if (!EnsureVisible(row)) return nullptr;
  if (column < 0 || column >= model_->columnCount()) return nullptr;
  m_nCurRow = row;
  m_nCurCol = column;
  if (RefuseOffline(row)) return nullptr;
  const CAPinfo* record = GetItemData(row);
  if (!record) return nullptr;
  QRect rect;
  if (!EditorRect(row, column, &rect)) return nullptr;
  auto* box = new CCheckBox(this, row, column, viewport());
  QPalette palette = box->palette();
  palette.setColor(QPalette::Window, kCellBackground);
  palette.setColor(QPalette::Button, kCellBackground);
  box->setBackgroundRole(QPalette::Window);
  box->setPalette(palette);
  box->setGeometry(rect);
  box->setChecked(column == kColDhcp ? record->dhcp == "1" : record->reboot != 0);
  box->show();
  box->setFocus(Qt::OtherFocusReason);
  return box;
}

QStringList gxListCtrl::ChannelItems(int row, int* selection) const {
  QStringList items;
  const CAPinfo* record = GetItemData(row);
  // An access point has no automatic channel to offer.
  const bool withAuto = !(record && IsAccessPointType(record->type));
  if (withAuto) items << QStringLiteral("Auto");
  for (int channel = 1; channel <= 11; ++channel) items << QString::number(channel);
  const QString cell = GetItemText(row, kColChannel);
  const std::string text = ToLatin1(cell);
  const long number = LeadingNumber(text);
  int chosen = -1;
  if (IsAutoChannel(text)) {
    chosen = withAuto ? 0 : -1;
  } else if (number >= 1 && number <= 11) {
    chosen = static_cast<int>(number) - (withAuto ? 0 : 1);
  }
  if (selection) *selection = chosen;
  return items;
}

// --- Hit tests --------------------------------------------------------------------

int gxListCtrl::CellRectAtPoint(const QPoint& point, QRect* cell, int* column) const {
  const int row = rowAt(point.y());
  if (row < 0) return -1;
  int left = columnViewportPosition(0);
  for (int c = 0; c < model_->columnCount(); ++c) {
    const int width = columnWidth(c);
    // A point on the border between two columns belongs to the left one.
    if (point.x() >= left && point.x() <= left + width) {
      if (column) *column = c;
      if (cell) {
        const int right = std::min(left + width, viewport()->width());
        *cell = QRect(left, rowViewportPosition(row), right - left, rowHeight(row));
      }
      return row;
    }
    left += width;
  }
  return -1;
}

int gxListCtrl::CellFromPoint(const QPoint& point, int* column) const {
  return CellRectAtPoint(point, nullptr, column);
}

// --- Keys and mouse ---------------------------------------------------------------

bool gxListCtrl::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QTableView::event(event);
}

void gxListCtrl::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopySelectedRows();
    event->accept();
    return;
  }
  if (HandleKeyDown(event->key(), event->modifiers())) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

bool gxListCtrl::HandleKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  const int count = GetItemCount();
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      MoveToNextCell(!(modifiers & Qt::ShiftModifier) && key != Qt::Key_Backtab);
      return true;
    case Qt::Key_Escape:
      SetItemSelected(m_nCurRow, false);
      return true;
    case Qt::Key_Up:
      if (count > 0) {
        TakeFocus();
        OpenVertical(NextShownRow(m_nCurRow, -1));
      }
      return true;
    case Qt::Key_Down:
      TakeFocus();
      OpenVertical(NextShownRow(m_nCurRow, 1));
      return true;
    case Qt::Key_F2:
      return true;
    default:
      return false;
  }
}

QModelIndex gxListCtrl::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // Home, End and the page keys move between rows, as in a list; the
  // table's own handling would move between columns.
  const int count = GetItemCount();
  if (count == 0) return QTableView::moveCursor(action, modifiers);
  const QModelIndex current = currentIndex();
  const int row = current.isValid() ? current.row() : 0;
  const int column = current.isValid() ? current.column() : 0;
  const int page = std::max(1, viewport()->height() / std::max(1, rowHeight(row)) - 1);
  // The row the filter shows nearest to `target`, looking from it towards `step`, else back.
  auto shown = [&](int target, int step) {
    for (int r = target; r >= 0 && r < count; r += step)
      if (!isRowHidden(r)) return model_->index(r, column);
    for (int r = target; r >= 0 && r < count; r -= step)
      if (!isRowHidden(r)) return model_->index(r, column);
    return QModelIndex();
  };
  switch (action) {
    case MoveHome:
      return shown(0, 1);
    case MoveEnd:
      return shown(count - 1, -1);
    case MovePageUp:
      return shown(std::max(0, row - page), -1);
    case MovePageDown:
      return shown(std::min(count - 1, row + page), 1);
    default:
      return QTableView::moveCursor(action, modifiers);
  }
}

QItemSelectionModel::SelectionFlags gxListCtrl::selectionCommand(const QModelIndex& index, const QEvent* event) const {
  // With Ctrl too, these keys select the row they move to.
  if (event && event->type() == QEvent::KeyPress &&
      !(static_cast<const QKeyEvent*>(event)->modifiers() & Qt::ShiftModifier)) {
    switch (static_cast<const QKeyEvent*>(event)->key()) {
      case Qt::Key_Home:
      case Qt::Key_End:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
      default:
        break;
    }
  }
  return QTableView::selectionCommand(index, event);
}

void gxListCtrl::OpenVertical(int row) {
  // The check columns keep their own editor when moving up or down.
  if (m_nCurCol == kColDhcp || m_nCurCol == kColReboot) {
    OpenCheckEditor(row, m_nCurCol);
  } else {
    OpenTextEditor(row, m_nCurCol);
  }
}

void gxListCtrl::MoveToNextCell(bool forward) {
  TakeFocus();
  if (!forward) return;
  const int count = GetItemCount();
  if (m_nCurCol >= kColReboot) {
    OpenTextEditor(count == 0 ? 0 : NextShownRow(m_nCurRow, 1), kColIp);
  } else if (m_nCurCol == kColSsid) {
    if (!editLabels_) return;
    if (GetItemText(m_nCurRow, kColChannel).isEmpty()) {
      // No channel to choose from: go on along the row.
      OpenCheckEditor(m_nCurRow, kColDhcp);
      return;
    }
    int selection = -1;
    const QStringList items = ChannelItems(m_nCurRow, &selection);
    OpenChannelList(m_nCurRow, kColChannel, items, selection);
  } else if (m_nCurCol == kColChannel || m_nCurCol == kColDhcp) {
    OpenCheckEditor(m_nCurRow, m_nCurCol + 1);
  } else {
    OpenTextEditor(m_nCurRow, m_nCurCol + 1);
  }
}

std::vector<int> gxListCtrl::SelectedEditedRows() const {
  std::vector<int> rows;
  for (int row = GetNextSelectedItem(-1); row >= 0; row = GetNextSelectedItem(row)) {
    const CAPinfo* record = GetItemData(row);
    if (record != nullptr && record->modified) rows.push_back(row);
  }
  return rows;
}

void gxListCtrl::mousePressEvent(QMouseEvent* event) {
  TakeFocus();  // an open editor commits first
  int column = -1;
  const int row = CellFromPoint(event->position().toPoint(), &column);
  // A plain click into a device's settings cell goes on editing: the rows
  // whose edits wait for Update stay selected beside the clicked one. A
  // click on Type or MAC, or with Ctrl or Shift, selects as a list does.
  std::vector<int> edited;
  if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && row >= 0 && column >= kColIp &&
      GetItemData(row) != nullptr) {
    edited = SelectedEditedRows();
  }
  QTableView::mousePressEvent(event);
  for (int r : edited) SetItemSelected(r, true);
  if (event->button() != Qt::LeftButton) return;
  if (row < 0) return;
  m_nCurRow = row;
  switch (column) {
    case kColIp:
    case kColMask:
    case kColGateway:
    case kColDevName:
    case kColSsid:
      if (editLabels_) OpenTextEditor(row, column);
      break;
    case kColChannel: {
      if (currentIndex().row() != row) {
        setCurrentIndex(model_->index(row, column));
        SetItemSelected(row, true);
        break;
      }
      if (!editLabels_ || RefuseOffline(row)) break;
      if (GetItemText(row, column).isEmpty()) break;
      int selection = -1;
      const QStringList items = ChannelItems(row, &selection);
      OpenChannelList(row, column, items, selection);
      break;
    }
    case kColDhcp:
    case kColReboot:
      ClickCheckCell(row, column);
      break;
    default:
      break;
  }
}

void gxListCtrl::ClickCheckCell(int row, int column) {
  if (RefuseOffline(row)) return;
  if (!model_->SetChecked(row, column, !model_->index(row, column).data(gxGridModel::CheckedRole).toBool())) {
    return;
  }
  OpenCheckEditor(row, column);
}

void gxListCtrl::RedrawCell(int row, int column) {
  if (!ValidRow(row)) return;
  if (column < 0) {
    viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
  } else {
    viewport()->update(visualRect(model_->index(row, column)));
  }
}

// --- End of an edit ---------------------------------------------------------------

int gxListCtrl::OnEndLabelEdit(int row, int column, int editorId, const QString* text, int) {
  if (!text) return 0;  // cancelled with Escape
  QPointer<CCheckBox> check = std::exchange(m_pCommitCheck, nullptr);
  if (!ValidRow(row)) return 0;
  if (*text != GetItemText(row, column) && RefuseOffline(row)) return 0;
  // The row's record is the device the edit is for, wherever the row went.
  if (!GetItemData(row)) return 0;
  const QModelIndex cell = model_->index(row, column);
  bool stored = false;
  if (column == kColDhcp || column == kColReboot) {
    // Only the check box knows the new state.
    if (editorId != gxEditorLink::kCheckBoxId || !check) return 0;
    stored = model_->setData(cell, check->isChecked(), gxGridModel::CheckedRole);
  } else {
    // Only the list can report that nothing was chosen; a text box on the
    // Ch cell stores what was typed, the empty text too.
    const int role = editorId == gxEditorLink::kChannelListId ? gxGridModel::ListEditRole : Qt::EditRole;
    stored = model_->setData(cell, *text, role);
  }
  if (!stored) {
    if (!model_->LastRefusal().isEmpty()) ShowMessageBox(this, model_->LastRefusal());
    return 0;
  }
  const CAPinfo& record = *GetItemData(row);
  // An edit selects its row: Update sends the selected rows, and an
  // operator who edits several rows means to send them all.
  if (record.modified) SetItemSelected(row, true);
  if (column == kColSsid && gxGridModel::SsidTyped(record)) emit StatusText(gxGridModel::SsidNotSent());
  return 0;
}

bool gxListCtrl::RefuseOffline(int row) {
  if (!ValidRow(row) || GetItemData(row) != nullptr) return false;
  ShowMessageBox(this, QStringLiteral("%1 is not on the network: its row was read from a file. "
                                      "Refresh to find the device, then edit it.")
                           .arg(GetItemText(row, kColMac)));
  return true;
}

// --- Painting -----------------------------------------------------------------------

void gxListCtrl::paintEvent(QPaintEvent* event) {
  {
    // Column stripes down the whole height, under the rows; the strip
    // right of the last column keeps the plain background.
    QPainter painter(viewport());
    int left = columnViewportPosition(0);
    const int height = viewport()->height();
    for (int c = 0; c < model_->columnCount(); ++c) {
      const int width = columnWidth(c);
      painter.fillRect(QRect(left, 0, width, height), c <= kColMac ? kKeyColumnsBackground : kCellBackground);
      left += width;
    }
  }
  QTableView::paintEvent(event);
}

// --- Header clicks ------------------------------------------------------------------

void gxListCtrl::OnColumnClick(int column) {
  EndOpenEditor();
  if (column == kColDhcp) {
    SetAllChecked(column, m_nDhcpAll != 0);
    m_nDhcpAll = ~m_nDhcpAll;
  } else if (column == kColReboot) {
    SetAllChecked(column, m_nRebootAll != 0);
    m_nRebootAll = ~m_nRebootAll;
  } else {
    // A column sorted again turns round; another one starts ascending.
    const bool ascending = column != model_->SortColumn() || !model_->SortAscending();
    const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    model_->sort(column, order);
    // The indicator needs room beside the header text.
    if (gxGridModel::Sorts(column)) fitter_.WidenToHeader(column);
  }
  SyncSortIndicator();
}

int gxListCtrl::SortIndicatorColumn() const {
  const int column = model_->SortColumn();
  return model_->RowsInSortOrder() && gxGridModel::Sorts(column) ? column : -1;
}

void gxListCtrl::SyncSortIndicator() {
  QHeaderView* header = horizontalHeader();
  const int column = SortIndicatorColumn();
  const Qt::SortOrder order = model_->SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder;
  if (header->sortIndicatorSection() != column || header->sortIndicatorOrder() != order) {
    header->setSortIndicator(column, order);
  }
}

void gxListCtrl::SetAllChecked(int column, bool checked) {
  // The rows shown, as every command takes them: a row the filter hides is
  // not switched behind the operator's back.
  for (int row = 0; row < GetItemCount(); ++row) {
    if (!isRowHidden(row)) model_->SetChecked(row, column, checked);
  }
}

// --- Menu and tool tips -------------------------------------------------------------

QPoint gxListCtrl::ContextMenuPosition(const QContextMenuEvent* event) const {
  if (event->reason() == QContextMenuEvent::Keyboard) {
    return mapToGlobal(QPoint(5, 5));
  }
  return event->globalPos();
}

void gxListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* ping = menu.addAction(QStringLiteral("Ping"));
  menu.addSeparator();
  QAction* selectAll = menu.addAction(QStringLiteral("Select All"));
  QAction* chosen = menu.exec(ContextMenuPosition(event));
  if (chosen == ping) {
    emit PingRequested();
  } else if (chosen == selectAll) {
    emit SelectAllRequested();
  }
  event->accept();
}

int gxListCtrl::OnToolHitTest(const QPoint& point, QRect* cell) const {
  int column = -1;
  const int row = CellRectAtPoint(point, cell, &column);
  if (row < 0) return -1;
  return row * 1024 + (column % 1024) + 1;
}

QString gxListCtrl::ToolTipText(int toolId) const {
  if (toolId <= 0) return {};
  const int row = (toolId - 1) / 1024;
  const int column = (toolId - 1) % 1024;
  return model_->index(row, column).data(Qt::ToolTipRole).toString();
}

bool gxListCtrl::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QRect cell;
    const QString text = ToolTipText(OnToolHitTest(help->pos(), &cell));
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, viewport(), cell);
    }
    return true;
  }
  return QTableView::viewportEvent(event);
}

}  // namespace tervane
