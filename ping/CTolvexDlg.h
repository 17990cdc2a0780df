#pragma once
// The Tolvex dialog: pick or type a host, choose how many requests, press
// Ping, and read one line per reply, time-out or error.

#include <QBasicTimer>
#include <QDialog>
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QString>
#include <mutex>
#include <string>
#include <vector>

#include "CPingWorker.h"
#include "HostHistory.h"
#include "PingLineSink.h"

class QKeyEvent;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace tervane {

class CHostCombo;

class CTolvexDlg : public QDialog, private PingLineSink {
  Q_OBJECT

 public:
  // `commandLine` goes to the top of the host list and is pinged at once;
  // without one, nothing runs until a host is chosen. The history is the
  // file of the application's organization and name (HistoryFilePath).
  explicit CTolvexDlg(const QString& commandLine, QWidget* parent = nullptr);
  // Ends a run in progress at once; what it still reports is dropped.
  ~CTolvexDlg() override;

  CHostCombo* hostCombo() const { return m_pHostCombo; }
  QSpinBox* retries() const { return m_pRetries; }
  QTreeWidget* resultList() const { return m_pResultList; }
  QPushButton* pingButton() const { return m_pPingButton; }
  QPushButton* closeButton() const { return m_pCloseButton; }
  bool isBusy() const { return m_bBusy; }
  // Everything the busy marker may paint lies in this band.
  QRect busyBand() const { return m_rcBand; }
  QRect MarkerRect(int x) const;
  CPingWorker& worker() { return m_worker; }
  const QString& historyPath() const { return m_historyPath; }

  // Starts a run with the host shown and the count chosen; with no host
  // shown, does nothing.
  void OnPing();
  // Puts the selected result lines on the clipboard, one text line each.
  void CopySelection();
  // Close, Escape and the close box: saves what this window changed in the
  // host history, then closes.
  void reject() override;

  // A tool tip of `text` broken into lines no wider than `width` pixels in
  // `metrics`: at spaces where it can, inside a word longer than that.
  static QString WrappedToolTip(const QString& text, const QFontMetrics& metrics, int width);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void BuildControls();
  void PlaceWindow();
  void FitColumn();
  void OnInitDialog(const QString& commandLine);
  void OnPingLine(int kind, const QString& text, const QString& detail);
  void OnPingDone(int resolved);
  // Ctrl+A and Ctrl+C pressed anywhere in the dialog act on the result list
  // when it has lines, unless the host box holds selected text. True when
  // `key` was taken so.
  bool TakeListKey(const QKeyEvent* key);

  // Called on the worker's thread: each call is handed to this dialog's
  // thread as a queued call, and dropped once the dialog is going away.
  void PostLine(int kind, std::string text, std::string detail) override;
  void PostDone(int resolved) override;

  // Declared before the worker so that it outlives the worker's thread.
  std::mutex m_sinkMutex;
  bool m_bSinkOpen = true;

  CPingWorker m_worker;
  CHostCombo* m_pHostCombo = nullptr;
  QSpinBox* m_pRetries = nullptr;
  QTreeWidget* m_pResultList = nullptr;
  QPushButton* m_pPingButton = nullptr;
  QPushButton* m_pCloseButton = nullptr;
  std::vector<QIcon> m_imageList;
  // The width the widest result line needs.
  int m_nWidestLine = 0;
  QIcon m_hIcon;

  QString m_historyPath;
  // What this window added to the history and removed from it.
  HistoryChanges m_history;
  // The host of the run in progress or the last one.
  QString m_runHost;

  // The busy indicator: a red square running to and fro along a line.
  QPoint m_ptLineEnd;
  QPoint m_ptLineStart;
  QRect m_rcBand;
  bool m_bBusy = false;
  int m_nMarkerX = 0;
  int m_nMarkerStep = 0;
  QBasicTimer m_busyTimer;

  // Held while the window is open: the place taken among the Tolvex
  // windows of this user, so that windows opened together do not cover
  // each other exactly.
  int m_slotFd = -1;
};

}  // namespace tervane
