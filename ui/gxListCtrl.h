#pragma once
// The AP grid: one row per discovered device in ten fixed columns, with
// in-place editors that write the edited values back into the device's
// AP record and mark it modified for the next Update.

#include <QFont>
#include <QPointer>
#include <QTableView>
#include <array>
#include <string>
#include <vector>

#include "gxColumnFitter.h"
#include "gxGridModel.h"
#include "gxRowFilter.h"

class QMenu;

namespace tervane {

class CAPinfo;
class CCheckBox;
class CInPlaceList;
class gxEditCell;
class gxGridDelegate;

class gxListCtrl : public QTableView {
  Q_OBJECT

 public:
  explicit gxListCtrl(QWidget* parent = nullptr);
  ~gxListCtrl() override;

  // --- What the owning view uses -----------------------------------------
  int InsertColumn(int index, const QString& header, int width);
  // The ten device columns with their headers and initial widths.
  void InsertDeviceColumns();
  // A row with a type image and the record it shows; no texts yet.
  int InsertItem(int index, int image, CAPinfo* record);
  // A row without a record, holding `text` in column 0.
  int InsertItem(int index, const QString& text);
  bool SetItemText(int row, int column, const QString& text);
  bool SetItemText(int row, int column, const std::string& bytes);
  QString GetItemText(int row, int column) const;
  bool SetItemImage(int row, int image);
  int GetItemImage(int row) const;
  CAPinfo* GetItemData(int row) const;  // nullptr for rows without a record
  void DeleteAllItems();
  int GetItemCount() const;
  bool GetItemSelected(int row) const;
  void SetItemSelected(int row, bool selected);
  // The next selected row after `after` (-1 to start at the top) that the
  // filter shows, or -1: every command acts on the selected rows shown. A
  // row the filter hides keeps its selection for when it shows again.
  int GetNextSelectedItem(int after) const;
  // Selects every row the filter shows.
  void SelectAll();
  // The filter over the rows (hidden rows), and the rows it shows.
  gxRowFilter* Filter() const { return filter_; }
  int GetShownCount() const { return filter_->ShownCount(); }
  // The next row from `row` in steps of `step` (1 or -1) that the filter
  // shows, wrapping around the ends; `row` itself when no other is shown.
  int NextShownRow(int row, int step) const;
  // Scrolls vertically until the row shows; a partly shown row is enough.
  bool EnsureVisible(int row);
  void SetEditLabels(bool on) { editLabels_ = on; }
  bool HasEditLabels() const { return editLabels_; }
  void FitToClient(int width, int height);
  // Widens a column to show its header and every cell whole, never below
  // its initial width; FitColumnsToRow widens for one row's texts only.
  void FitColumn(int column);
  void FitAllColumns();
  void FitColumnsToRow(int row);
  // The selected rows as tab-separated text with a header line.
  QString SelectedRowsText() const;
  void CopySelectedRows() const;

  // --- Editing --------------------------------------------------------------
  gxEditCell* OpenTextEditor(int row, int column);
  CInPlaceList* OpenChannelList(int row, int column, const QStringList& items, int selection);
  CCheckBox* OpenCheckEditor(int row, int column);
  // The channel entries for a row and the entry its Ch cell preselects (-1: none).
  QStringList ChannelItems(int row, int* selection) const;

  // Cell under a viewport point: the row (or -1) and its column.
  int CellFromPoint(const QPoint& point, int* column) const;
  int CellRectAtPoint(const QPoint& point, QRect* cell, int* column) const;
  void MoveToNextCell(bool forward);
  void RedrawCell(int row, int column);  // column -1: the whole row

  // The keys the grid handles itself and the editors forward to it;
  // false for keys left to the list's default handling.
  bool HandleKeyDown(int key, Qt::KeyboardModifiers modifiers);

  // End of an in-place edit; `text` is null when the editor was cancelled.
  int OnEndLabelEdit(int row, int column, int editorId, const QString* text, int length);

  // --- Header clicks, menu, tool tips ---------------------------------------
  // DHCP and Reboot switch every row, the other columns sort the rows.
  void OnColumnClick(int column);
  // The header's indicator shows the last sorted column and direction,
  // where that column orders the rows and they still stand in its order.
  void SyncSortIndicator();
  // The column the indicator is on, or -1.
  int SortIndicatorColumn() const;
  // Tool under a viewport point: its id (row * 1024 + column % 1024 + 1)
  // and the cell's rectangle, or -1 outside the cells.
  int OnToolHitTest(const QPoint& point, QRect* cell) const;
  QString ToolTipText(int toolId) const;
  // Where the context menu opens for a mouse event at `globalPos`, or for
  // the menu key.
  QPoint ContextMenuPosition(const QContextMenuEvent* event) const;

  // The check box whose report is being handled.
  QPointer<CCheckBox> m_pCommitCheck;
  int m_nCurCol = 1;
  int m_nCurRow = 0;
  int m_nDhcpAll = 0;
  int m_nRebootAll = 0;

  // Row images 0 to 3 at 32 and 16 pixels.
  const std::vector<QPixmap>& LargeImages() const { return m_largeImages; }
  const std::vector<QPixmap>& SmallImages() const { return m_smallImages; }

  gxGridModel* Model() const { return model_; }

 signals:
  void PingRequested();
  void SelectAllRequested();
  // A line for the status bar about the edit just made.
  void StatusText(const QString& text);

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool ValidRow(int row) const { return row >= 0 && row < GetItemCount(); }
  // The grid takes the focus, which ends an open editor.
  void TakeFocus();
  // Ends an open editor (its report is handled) without taking the focus
  // from elsewhere.
  void EndOpenEditor();
  // Up and Down open the editor of `row` in the current column.
  void OpenVertical(int row);
  // Places an editor over (row, column) as the text box, list and check
  // box need it; false when the column cannot show one.
  bool EditorRect(int row, int column, QRect* rect);
  void LoadImages();
  void ClickCheckCell(int row, int column);
  // The DHCP or Reboot header: every row's box on or off.
  void SetAllChecked(int column, bool checked);
  // A row without a record (read from a file) has no device an Update could
  // send an edit to: tells the operator so and returns true. Asked before
  // any editor opens, so the refusal comes at the click or key.
  bool RefuseOffline(int row);
  // The selected rows whose records hold an edit waiting for Update.
  std::vector<int> SelectedEditedRows() const;

  gxGridModel* model_;
  gxRowFilter* filter_;
  gxColumnFitter fitter_;
  gxGridDelegate* delegate_;
  bool editLabels_ = false;
  std::vector<QPixmap> m_largeImages;
  std::vector<QPixmap> m_smallImages;
};

}  // namespace tervane
