#pragma once
// File > Export and File > Import: the CSV file to write or read, typed or
// chosen with Browse, and for an export whether all rows or only the
// selected ones go into it. The import's outcome is shown by
// CImportReportDialog.

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tervane {

class CCsvFileDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Mode { Export, Import };

  // `folder`: where the file name starts and Browse opens. For an export,
  // `rowCount` and `selectedCount` label the two choices (the selected
  // rows are chosen when there are some).
  CCsvFileDialog(Mode mode, const QString& folder, int rowCount, int selectedCount, QWidget* parent = nullptr);

  QString Path() const;
  bool SelectedOnly() const;

  QLineEdit* PathEdit() const { return path_; }
  QPushButton* BrowseButton() const { return browse_; }
  QRadioButton* AllRows() const { return all_; }
  QRadioButton* SelectedRows() const { return selected_; }
  QPushButton* OkButton() const { return ok_; }

  // The file chooser behind Browse; tests replace it.
  using Chooser = std::function<QString(QWidget* parent, Mode mode, const QString& start)>;
  void SetChooser(Chooser chooser) { chooser_ = std::move(chooser); }

 private:
  void Browse();

  Mode mode_;
  QLineEdit* path_;
  QPushButton* browse_;
  QRadioButton* all_ = nullptr;
  QRadioButton* selected_ = nullptr;
  QPushButton* ok_;
  Chooser chooser_;
};

// The counts of an import and one line per refused value or unknown MAC.
class CImportReportDialog : public QDialog {
  Q_OBJECT

 public:
  CImportReportDialog(const QString& text, QWidget* parent = nullptr);
  QPlainTextEdit* Text() const { return text_; }

 private:
  QPlainTextEdit* text_;
};

}  // namespace tervane
