#pragma once
// The grid's filter: rows that do not match are hidden in the grid itself,
// so row numbers stay the model's and sorting, editing, selection and every
// command keep working on the same rows; the commands act on the selected
// rows that are shown. A text matches a row when any cell shows it (letter
// case aside); a quick choice keeps only new, changed, missing or edited
// rows. Rows are judged again as they arrive and as their values change.
//
// Cost: a keystroke compares the text with each device row's record fields
// (and with a cached line of the texts of a row without a record, made again
// only when its data changed) and hides or shows only the rows whose state
// changed, with the header's updates off (each
// hidden row would otherwise cost a walk over all rows). A sort shows every
// row before the rows move and hides them again after: the header would
// otherwise carry each hidden row through the move on its own.

#include <QObject>
#include <QString>
#include <string>
#include <vector>

class QTableView;

namespace tervane {

class CAPinfo;
class gxGridModel;

class gxRowFilter : public QObject {
  Q_OBJECT

 public:
  enum class Choice { AllRows, New, Changed, Missing, Edited };

  // Made before the view is given the model (it must see a sort coming
  // before the view does); Attach once it has been.
  gxRowFilter(QTableView& view, gxGridModel& model);
  void Attach();

  void SetText(const QString& text);
  void SetChoice(Choice choice);
  QString text() const { return text_; }
  Choice choice() const { return choice_; }
  // A text or a quick choice is set.
  bool Active() const { return !text_.isEmpty() || choice_ != Choice::AllRows; }

  // Whether the row passes the filter now (hidden or not).
  bool Accepts(int row);
  int ShownCount() const { return static_cast<int>(hidden_.size()) - hiddenCount_; }
  int RowCount() const { return static_cast<int>(hidden_.size()); }

  // The quick choices as the filter box names them.
  static QString ChoiceName(Choice choice);

 signals:
  // The rows shown and all rows, after every change of either.
  void shownChanged(int shown, int total);

 private:
  // Judges rows [first, last] again and hides or shows those that changed.
  void Apply(int first, int last);
  void ApplyAll();
  void ShowAll();
  // The texts of a row without a record, lower case, one line.
  const std::string& Line(int row);
  bool RecordHolds(const CAPinfo& record) const;
  void Inserted(int first, int last);
  void Removed(int first, int last);
  void Reset();
  void DataChanged(int first, int last, bool lookedAt);
  void Tell();

  QTableView& view_;
  gxGridModel& model_;
  QString text_;
  std::string needle_;          // the text, lower case, as device text
  bool needleOutside_ = false;  // the text holds a character no cell can
  Choice choice_ = Choice::AllRows;
  // Per row: hidden by the filter, and the cached line of its cell texts.
  std::vector<char> hidden_;
  std::vector<std::string> lines_;
  std::vector<char> lineValid_;
  int hiddenCount_ = 0;
  int lastShown_ = -1, lastTotal_ = -1;
};

}  // namespace tervane
