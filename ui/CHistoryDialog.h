#pragma once
// Tools > History: the pushes the inventory keeps, of the devices selected
// in the grid (or of all), newest first: time, device, who pushed from where
// with which program, each field's old and new value, and the outcome. The
// same filter as the grid's, and Export of the rows shown as CSV (the
// columns of `tervanectl history --format csv`).

#include <QDialog>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <functional>
#include <string>
#include <vector>

#include "Inventory.h"

class QLabel;
class QPushButton;
class QTableView;

namespace tervane {

class CFilterBox;
class InventoryThread;

class CHistoryDialog : public QDialog {
  Q_OBJECT

 public:
  // The pushes to `macs` (the devices' own texts; all devices when empty),
  // read from `store` once the dialog is made.
  CHistoryDialog(InventoryThread& store, std::vector<std::string> macs, QWidget* parent = nullptr);

  enum Column { kTime, kMac, kLogin, kHost, kProgram, kFields, kOutcome, kColumnCount };

  // The pushes as the table shows them, the filter's choice of them as it
  // stands, and whether they have been read.
  QTableView* table() const { return table_; }
  CFilterBox* filterBox() const { return filter_; }
  int ShownCount() const { return proxy_.rowCount(); }
  int PushCount() const { return model_.rowCount(); }
  bool loaded() const { return loaded_; }
  QString Cell(int shownRow, int column) const;

  // Writes the rows shown, in their order, as CSV. False with the reason.
  bool ExportTo(const QString& path, QString* error) const;
  // Where Export writes; tests replace the file dialog.
  using PathChooser = std::function<QString(QWidget* parent)>;
  void SetPathChooser(PathChooser chooser) { chooser_ = std::move(chooser); }
  void OnExport();

 signals:
  void loadedPushes(int count);

 private:
  void Show(std::vector<inventory::PushEntry> pushes);
  void UpdateCount();

  QStandardItemModel model_;
  QSortFilterProxyModel proxy_;
  CFilterBox* filter_;
  QTableView* table_;
  QLabel* count_;
  QPushButton* export_;
  bool loaded_ = false;
  PathChooser chooser_;
};

}  // namespace tervane
