#pragma once
// The rows behind the AP grid, and the one way into a device's record from
// it. A device row shows its record: every text, colour, check box and
// italic mark is drawn from the record, and an edit committed into a cell
// goes through setData into the one edit rule (ApplyEdit), check cells
// included. A row read from a saved document has no record: it holds the
// texts it was read with, in grey, and takes no edit. Per row the model
// also keeps the type image and the note an Update left on it.

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <unordered_map>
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
// A cell whose device reported a new value that nobody has looked at yet.
inline const QColor kChangedBackground{255, 236, 153};

class gxGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Checked state of a DHCP or Reboot cell, read from the row's record.
  // setData with it switches the box.
  static constexpr int CheckedRole = Qt::UserRole + 1;
  // setData of the text the channel list chose: an empty text means the
  // list was closed with nothing chosen, which leaves the channel alone.
  static constexpr int ListEditRole = Qt::UserRole + 2;
  // The role dataChanged names when only a row's marks went because the
  // operator looked at it: a filter leaves the row where it is.
  static constexpr int LookedAtRole = Qt::UserRole + 3;

  explicit gxGridModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Qt::EditRole (a typed text), ListEditRole or CheckedRole: the value
  // through the edit rule into the row's record. False when it was refused:
  // LastRefusal() then says why (empty for a silent refusal).
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QString LastRefusal() const { return lastRefusal_; }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Index clamped into 0..count; returns the index used.
  int InsertColumn(int index, const QString& header);
  int InsertRow(int index, int image, CAPinfo* record, const QString& firstText = {});
  void Clear();

  // The texts of a row without a record; a device row shows its record.
  bool SetText(int row, int column, const QString& text);
  // What the cell shows: the record's value (the channel as "Auto" when it
  // reads as 0; nothing in Type, DHCP and Reboot), or the row's own text.
  QString Text(int row, int column) const;
  bool SetImage(int row, int image);
  int Image(int row) const;
  CAPinfo* Record(int row) const;
  // The row that shows `record` now (rows move when sorted), or -1.
  int RowOfRecord(const CAPinfo* record) const;

  void SetIcons(std::vector<QIcon> icons);

  // What an SSID typed in the grid is told: the SSID is not among the
  // settings an Update sends.
  static QString SsidNotSent();
  // The SSID cell holds a text typed in the grid rather than the device's own.
  static bool SsidTyped(const CAPinfo& record);

  // How the MAC cell's tool tip names the password each key slot stands for
  // ("the password “factory”"); empty when only one password is probed with.
  void SetKeyPhrases(QStringList phrases) { keyPhrases_ = std::move(phrases); }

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

  // Switches a DHCP or Reboot cell's box (setData with CheckedRole); false
  // for other columns and rows without a record.
  bool SetChecked(int row, int column, bool checked);

  // --- What the live inventory marks on a row (gxGridLive.cpp) ---------------
  struct RowMarks {
    bool isNew = false;                      // a device not heard before (by the inventory, or by a watch)
    std::uint32_t changed = 0;               // a bit per column whose reported value changed
    bool missing = false;                    // silent for a watch's rounds: greyed
    QString newTip, changedTip, missingTip;  // the tool tip's lines for each
    bool Any() const { return isNew || changed != 0 || missing; }
  };
  RowMarks Marks(int row) const;
  bool IsMissing(int row) const;
  void MarkNew(int row, const QString& tip);
  // Adds `columns` (bits) to the changed cells; `tip` says what they were.
  void MarkChanged(int row, std::uint32_t columns, const QString& tip);
  void MarkMissing(int row, bool missing, const QString& tip = {});
  // The operator looked at the row: its new and changed marks go.
  void ClearLookedAt(int row);

  // --- Rows of devices not on the network, by MAC ------------------------------
  // Rows without a record at the end, in one insertion: the texts of each
  // (indexed by column), its type image and its note.
  struct OfflineRow {
    std::vector<QString> texts;
    int image = -1;
    QString note;
  };
  int AppendOfflineRows(std::vector<OfflineRow> rows);
  // The row without a record that AppendOfflineRows gave for this MacKey, or -1.
  int OfflineRowOf(const std::string& macKey) const;
  // The device answered: its offline row shows its record from now on,
  // where it stands. False when the row has a record already.
  bool AttachRecord(int row, int image, CAPinfo* record);
  int OfflineRowCount() const;
  // Removes the rows AppendOfflineRows made that are still offline.
  void RemoveOfflineRows();

  // Device rows in one insertion (a batch of replies), in order from `index`
  // (clamped); returns the index used.
  struct DeviceRow {
    int image = -1;
    CAPinfo* record = nullptr;
  };
  int InsertRows(int index, const std::vector<DeviceRow>& rows);

  // Sorts the rows by CompareRows in `column` and remembers the column and
  // direction. Equal rows keep their order, rows without a record stay
  // below the others; views and selections follow the rows.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  // The last sorted column (-1 before any sort) and its direction.
  int SortColumn() const { return m_nSortCol; }
  bool SortAscending() const { return m_bAscending; }
  // The rows stand as the last sort left them: no row came or went since
  // (a Refresh brings rows in the order their devices answer).
  bool RowsInSortOrder() const { return rowsInSortOrder_; }
  // Whether a header click on the column orders the rows (Type, MAC, IP
  // and Dev Name); the other columns compare as equal.
  static bool Sorts(int column);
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
    RowMarks marks;
  };

  bool ValidCell(int row, int column) const;
  void IndexRows() const;
  // The marks' share of data(): an invalid value where they change nothing.
  QVariant MarkedData(const QModelIndex& index, int role) const;
  void MarksChanged(int row, bool lookedAt);

  std::vector<QString> headers_;
  std::vector<Row> rows_;
  std::vector<QIcon> icons_;
  QString lastRefusal_;
  QStringList keyPhrases_;
  // Record -> row, rebuilt after rows moved.
  mutable std::unordered_map<const CAPinfo*, int> rowOf_;
  mutable bool rowsIndexed_ = false;
  // MacKey -> the offline row AppendOfflineRows made for it; a stale entry
  // (the rows moved) is found out and the index made again.
  mutable std::unordered_map<std::string, int> offlineRowOf_;
  mutable bool markedDataBusy_ = false;
  // Kept for the life of the model, which is the grid's: a refresh does
  // not reset them.
  int m_nSortCol = -1;
  bool m_bAscending = true;
  bool rowsInSortOrder_ = false;
};

}  // namespace tervane
