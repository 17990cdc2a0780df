#include "WholeFile.h"

#include <QFile>
#include <QSaveFile>

namespace tervane {

std::optional<QByteArray> ReadWholeFile(const QString& path, qint64 maxBytes, const QString& tooLarge,
                                        QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  if (file.size() > maxBytes) {
    if (error) *error = tooLarge;
    return std::nullopt;
  }
  return file.readAll();
}

bool WriteWholeFile(const QString& path, const std::string& bytes, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
      !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace tervane
