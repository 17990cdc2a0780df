#pragma once
// The AP list view: fills the main window with the grid, owns the device
// socket, and turns the operator's commands into protocol actions.

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "CAPinfo.h"
#include "CAsyncSocketSch.h"
#include "DeviceOwner.h"
#include "Doctor.h"
#include "NetInterfaces.h"

namespace tervane {

class CConfig;
class CLiveInventory;
class PasswordStore;
class gxListCtrl;

class CVantelView : public QWidget, public DeviceOwner {
  Q_OBJECT

 public:
  explicit CVantelView(CConfig& config, QWidget* parent = nullptr);
  ~CVantelView() override;

  // The first call builds the grid and the socket and starts discovery; a
  // later one (after New) starts a new discovery cycle.
  void OnInitialUpdate();

  void Refresh();
  void UpdateSelected();

  // The passwords probed with: the Option dialog's first, then those of
  // Tools › Passwords (`store`, which may be null), a socket each. Applied
  // again whenever the store changes; ApplyPasswords after the Option
  // dialog. A password added brings its devices at once, without clearing
  // the grid.
  void SetPasswordStore(PasswordStore* store);
  void ApplyPasswords();

  // A Refresh that brought no answer in this time runs the network checks
  // and shows their findings. The checks run on a thread of their own (the
  // firewall tools may take a while); their findings are dropped when a
  // newer Refresh started or a device answered meanwhile.
  static constexpr int kNoAnswerMs = 3000;
  void SetNoAnswerDelay(int ms) { noAnswer_.setInterval(ms); }
  // How the checks read the host; tests replace it. Called on the checks' thread.
  using FactsGatherer = std::function<HostFacts(const HostCheckOptions&)>;
  void SetFactsGatherer(FactsGatherer gather) { gatherFacts_ = std::move(gather); }

  // The line after "No AP updated" when edited rows were left out of the
  // selection.
  static QString UnselectedEditsText(int rows);

  // The interfaces a probe may go through now, and the names of those probed
  // (all of them when the list is empty). Setting a choice keeps it in the
  // user's settings and refreshes.
  static std::vector<NetInterface> AvailableInterfaces();
  QStringList ProbedInterfaces() const { return probed_; }
  void SetProbedInterfaces(const QStringList& names);
  void SelectAll();
  void PingSelected();

  // The document: the Type, MAC and IP texts of every row.
  bool SaveDocument(const QString& path, QString* error) const;
  bool LoadDocument(const QString& path, QString* error);

  // DeviceOwner
  void ShowNewDevices() override;
  void MarkUpdated(int row) override;
  void ShowMessage(const std::string& text) override;
  std::string KeyText() const override;

  gxListCtrl* grid() const { return grid_; }
  CAsyncSocketSch* socket() const { return socket_.get(); }
  // The inventory of rounds and pushes, View > Watch and View > Known Devices.
  CLiveInventory* live() const { return live_.get(); }
  // The access points ('A') and Ethernet clients ('R', 'S') given a row in
  // this discovery cycle; countsChanged tells each change.
  int apCount() const { return apCount_; }
  int clientCount() const { return clientCount_; }
  int rowCount() const { return rowCount_; }

  // The ping tool started for each selected row; by default the one beside
  // Tervane's own executable.
  void SetPingToolPath(const QString& path) { pingTool_ = path; }
  QString PingToolPath() const;
  // How a process is started without waiting for it; tests replace it.
  using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
  void SetProcessStarter(ProcessStarter starter) { startProcess_ = std::move(starter); }

  // An Update waits this long for the devices' acknowledgements; rows
  // still without one are then noted "no answer", stay selected and keep
  // their edit. This long after the last acknowledgement the acknowledged
  // devices are probed again through their interfaces, and each one's next
  // reply is compared with what was sent; a device silent for the wait is
  // noted. The push engine keeps the time; these are its settings.
  static constexpr int kAckTimeoutMs = 5000;
  static constexpr int kVerifyDelayMs = 1000;
  static constexpr int kVerifyWaitMs = 3000;
  void SetAckTimeout(int ms);
  void SetVerifyTiming(int delayMs, int waitMs);
  static QString NoAnswerNote() { return QStringLiteral("no answer"); }
  static QString VerifiedNote() { return QStringLiteral("verified"); }
  static QString NotVerifiedNote() { return QStringLiteral("not verified"); }

 signals:
  void countsChanged(int apCount, int clientCount);
  // Why no device answered: a one-line summary and one line per check; both
  // empty when a new Refresh starts.
  void findingsChanged(const QString& summary, const QString& details);
  // A line for the status bar's message pane.
  void statusMessage(const QString& text);
  // The figures of the Update in flight or last made; a pane of its own shows them.
  void updateResult(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Inserts the row of a record given its place by TakeRecordToShow.
  void InsertRow(CAPinfo& record);
  void InsertPendingRows();
  // The rows of these records, in one insertion (a device known but offline
  // takes its offline row instead).
  void InsertRows(const std::vector<CAPinfo*>& records);
  void EmitCounts();
  // Starts the network checks after a Refresh nobody answered.
  void ShowFindings();
  // The checks of run `run` are done: shown unless they are moot now.
  void FindingsGathered(std::uint64_t run, const HostFacts& facts);
  bool DeviceAnswered() const;
  // Update found nothing to send: says why, when the grid shows a reason.
  void ExplainNothingToSend();
  // The push engine decided an exchange: the row of its device shows it.
  void OnPushDecided(const PushExchange& exchange);
  // The Update's figures in the status bar, from the push engine's run.
  void ReportUpdate();
  void SetRowImage(int row, const CAPinfo& record, bool updated);

  CConfig& config_;
  gxListCtrl* grid_ = nullptr;
  std::unique_ptr<CAsyncSocketSch> socket_;
  int rowCount_ = 0;
  int apCount_ = 0;
  int clientCount_ = 0;
  // Records that became seen while a batch of datagrams was handled; their
  // rows are inserted together when the batch is done.
  std::vector<CAPinfo*> pending_;
  bool insertingBatch_ = false;
  QStringList probed_;
  PasswordStore* passwords_ = nullptr;
  QTimer noAnswer_;
  // Where the checks' thread hands its findings back; the view leaves it
  // when it goes, so findings that come later go nowhere.
  struct FindingsMailbox;
  std::shared_ptr<FindingsMailbox> mailbox_;
  std::uint64_t findingsRun_ = 0;
  FactsGatherer gatherFacts_;
  QString pingTool_;
  ProcessStarter startProcess_;
  // Goes before the socket, whose push engine it reads as it goes.
  std::unique_ptr<CLiveInventory> live_;
};

// The one view, for the socket's owner calls and the main frame.
extern CVantelView* theView;

}  // namespace tervane
