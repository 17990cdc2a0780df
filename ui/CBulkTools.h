#pragma once
// The main window's bulk commands: File > Export, File > Import and Tools >
// Assign Addresses. Each opens its dialog over the view's grid; the folder
// of the last file exported or imported is kept in the user's profile.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ApplyPlan.h"

class QAction;
class QWidget;

namespace tervane {

class CVantelView;

class CBulkTools : public QObject {
  Q_OBJECT

 public:
  // The actions belong to `window`, which the dialogs open over.
  CBulkTools(CVantelView& view, QWidget* window);
  // Waits for a file still being read after its import was cancelled.
  ~CBulkTools() override;

  QAction* exportAction() const { return export_; }
  QAction* importAction() const { return import_; }
  QAction* assignAction() const { return assign_; }

  void OnExport();
  void OnImport();
  void OnAssign();

  // The profile keys of the remembered folders.
  static constexpr const char* kExportFolderKey = "Export/Folder";
  static constexpr const char* kImportFolderKey = "Import/Folder";

  // This host's own addresses for the address plan; tests replace them.
  using HostAddressSource = std::function<std::vector<std::string>()>;
  void SetHostAddressSource(HostAddressSource source) { hostAddresses_ = std::move(source); }

  // A file at least this large is read on a thread of its own while a
  // progress dialog, which can cancel the import, keeps the window alive;
  // a smaller one is read at once.
  static constexpr qint64 kReadAsideBytes = 1024 * 1024;
  // How an import file is read (ReadImportFile); called on the reading
  // thread for a large file. Tests replace it.
  using FileReader =
      std::function<bool(const QString& path, std::vector<provisioning::ApplyLine>& lines, QString* error)>;
  void SetFileReader(FileReader reader) { reader_ = std::move(reader); }

 private:
  struct Reading;
  enum class ReadOutcome { Read, Refused, Cancelled };

  QString Folder(const char* key) const;
  void RememberFolder(const char* key, const QString& path);
  // Reads the file for an import, aside with a progress dialog when it is large.
  ReadOutcome ReadForImport(const QString& path, std::vector<provisioning::ApplyLine>& lines, QString* error);
  // Joins the readings of cancelled imports that have ended (all of them, waiting, with `wait`).
  void ForgetEndedReadings(bool wait);

  CVantelView& view_;
  QWidget* window_;
  QAction* export_;
  QAction* import_;
  QAction* assign_;
  HostAddressSource hostAddresses_;
  FileReader reader_;
  // Readings of cancelled imports not yet ended: their results are dropped.
  std::vector<std::unique_ptr<Reading>> abandoned_;
};

}  // namespace tervane
