#pragma once
// The rows behind the AP grid: per row the cell texts, the index of the
// type image and the AP record the row shows (none for rows read from a
// saved document). The record's own values only decide colours and the
// DHCP and Reboot boxes; every text shown is the row's cell text.

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QString>
#include <vector>

#include "DeviceColumns.h"

namespace tervane {

class CAPinfo;

inline const QColor kKeyColumnsBackground{128, 255, 255};
inline const QColor kAccessPointMac{255, 0, 0};
inline const QColor kBridgeMac{0, 0, 0};
inline const QColor kOtherMac{255, 255, 0};
inline const QColor kCellBackground{255, 255, 255};
inline const QColor kCellText{0, 0, 0};
// Rows without a record (read from a file) are not on the network.
inline const QColor kOfflineText{128, 128, 128};

class gxGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Checked state of a DHCP or Reboot cell, read from the row's record.
  static constexpr int CheckedRole = Qt::UserRole + 1;

  explicit gxGridModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Index clamped into 0..count; returns the index used.
  int InsertColumn(int index, const QString& header);
  int InsertRow(int index, int image, CAPinfo* record, const QString& firstText = {});
  void Clear();

  bool SetText(int row, int column, const QString& text);
  QString Text(int row, int column) const;
  bool SetImage(int row, int image);
  int Image(int row) const;
  CAPinfo* Record(int row) const;

  void SetIcons(std::vector<QIcon> icons);

  // A note on the row's fate after an Update ("no answer"); shown in the
  // cells' tool tips. Empty: none.
  bool SetNote(int row, const QString& note);
  QString Note(int row) const;
  // The row's record changed (its modified flag among others): repaint it.
  void RowChanged(int row);

  // The rows as tab-separated text, a header line first: what a cell
  // shows, the type letter in Type and "1" or "0" in DHCP and Reboot.
  QString RowsAsText(const std::vector<int>& rows) const;
  // What a copied or measured cell holds as text.
  QString CellText(int row, int column) const;

  // Switches a DHCP or Reboot cell's record value and marks the record
  // modified; false for other columns and rows without a record.
  bool SetChecked(int row, int column, bool checked);

  // Sorts the rows by CompareRows in `column` and remembers the column and
  // direction. Equal rows keep their order, rows without a record stay
  // below the others; views and selections follow the rows.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  // The last sorted column (-1 before any sort) and its direction.
  int SortColumn() const { return m_nSortCol; }
  bool SortAscending() const { return m_bAscending; }
  // Orders two records by the last sorted column: Type by its letter, MAC,
  // IP and Dev Name as texts ignoring letter case, every other column as
  // equal; negated when descending.
  int CompareRows(const CAPinfo& first, const CAPinfo& second) const;

 private:
  struct Row {
    std::vector<QString> texts;
    int image = -1;
    CAPinfo* record = nullptr;
    QString note;
  };

  bool ValidCell(int row, int column) const;

  std::vector<QString> headers_;
  std::vector<Row> rows_;
  std::vector<QIcon> icons_;
  // Kept for the life of the model, which is the grid's: a refresh does
  // not reset them.
  int m_nSortCol = -1;
  bool m_bAscending = true;
};

}  // namespace tervane
