#pragma once
// Column widths of the AP grid: a column is never narrower than its initial
// width, and widens to show its header (with the sort indicator where the
// column sorts) and every cell whole. Rows arrive by the thousand in a
// burst: a text whose summed character advances fit the column is not
// shaped at all.

#include <QFont>
#include <array>
#include <vector>

class QTableView;

namespace tervane {

class gxGridModel;

class gxColumnFitter {
 public:
  gxColumnFitter(QTableView& view, const gxGridModel& model) : view_(view), model_(model) {}

  // A column was inserted with this initial width, which stays its minimum.
  void ColumnInserted(int column, int width);
  int MinimumWidth(int column) const;

  // Widens the column to its header and every cell, or narrows it to them
  // (never below the minimum).
  void FitColumn(int column);
  void FitAllColumns();
  // Widens the columns for one row's texts only.
  void FitColumnsToRow(int row);
  // The room the header of a column needs under the current style, its
  // sort indicator included when the column sorts.
  int HeaderWidth(int column) const;
  // Widens the column to its header's room (the indicator appears there).
  void WidenToHeader(int column);

 private:
  int ContentWidth(int row, int column) const;
  // An upper estimate of a text's width from cached advances of the
  // Latin-1 characters, or -1 for text beyond them.
  int EstimatedTextWidth(const QString& text) const;

  QTableView& view_;
  const gxGridModel& model_;
  std::vector<int> minimumWidths_;
  // Advances of the Latin-1 characters in advancesFont_, for EstimatedTextWidth.
  mutable std::array<int, 256> advances_{};
  mutable QFont advancesFont_;
  mutable bool haveAdvances_ = false;
};

}  // namespace tervane
