#pragma once
// The main window's bulk commands: File > Export, File > Import and Tools >
// Assign Addresses. Each opens its dialog over the view's grid; the folder
// of the last file exported or imported is kept in the user's profile.

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QWidget;

namespace tervane {

class CVantelView;

class CBulkTools : public QObject {
  Q_OBJECT

 public:
  // The actions belong to `window`, which the dialogs open over.
  CBulkTools(CVantelView& view, QWidget* window);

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

 private:
  QString Folder(const char* key) const;
  void RememberFolder(const char* key, const QString& path);

  CVantelView& view_;
  QWidget* window_;
  QAction* export_;
  QAction* import_;
  QAction* assign_;
  HostAddressSource hostAddresses_;
};

}  // namespace tervane
