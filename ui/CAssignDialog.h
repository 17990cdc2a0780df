#pragma once
// Tools > Assign Addresses: the first address, mask and gateway for the
// selected rows, and a preview of every row's old and new address (and the
// addresses passed over) that follows each keystroke. Apply writes the plan
// into the rows as edits; nothing is sent until Update.

#include <QDialog>
#include <QStringList>
#include <string>
#include <vector>

#include "BulkEdits.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tervane {

class gxListCtrl;

class CAssignDialog : public QDialog {
  Q_OBJECT

 public:
  // `hostAddresses`: this host's own addresses, never given to a device.
  CAssignDialog(gxListCtrl& grid, std::vector<std::string> hostAddresses, QWidget* parent = nullptr);

  QLineEdit* FirstEdit() const { return first_; }
  QLineEdit* MaskEdit() const { return mask_; }
  QLineEdit* GatewayEdit() const { return gateway_; }
  QTableWidget* Preview() const { return preview_; }
  QLabel* Problem() const { return problem_; }
  QPushButton* ApplyButton() const { return apply_; }

  // The request and plan the preview shows; valid while Apply is enabled.
  AssignRequest Request() const;
  const AssignPlan& Plan() const { return plan_; }

  // The message with a word joiner between the characters of each MAC in
  // it, so that no line of the wrapped text ends inside one.
  static QString KeepMacsWhole(QString message, const QStringList& macs);

 private:
  void UpdatePreview();

  gxListCtrl& grid_;
  std::vector<std::string> hostAddresses_;
  AssignPlan plan_;
  QLineEdit* first_;
  QLineEdit* mask_;
  QLineEdit* gateway_;
  QLabel* problem_;
  QTableWidget* preview_;
  QPushButton* apply_;
};

}  // namespace tervane
