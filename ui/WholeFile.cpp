/*
 * Reads a file whole through ReadBoundedFile within a size limit, and writes one whole through
 * QSaveFile, which replaces the target only when every byte was written and committed.
 */
#include "WholeFile.h"

#include <QFile>
#include <QSaveFile>

#include "BoundedFile.h"

namespace tervane {

std::optional<QByteArray> ReadWholeFile(const QString& path, qint64 maxBytes, const QString& tooLarge, QString* error) {
  BoundedRead read = ReadBoundedFile(QFile::encodeName(path).toStdString(), static_cast<std::size_t>(maxBytes));
  if (!read) {
    // A size refusal, told by its error text starting with "it is larger than", reaches the
    // operator as the caller's tooLarge text.
    if (error) {
      *error = read.error.rfind("it is larger than", 0) == 0 ? tooLarge : QString::fromLocal8Bit(read.error.c_str());
    }
    return std::nullopt;
  }
  return QByteArray(read.bytes->data(), static_cast<qsizetype>(read.bytes->size()));
}

bool WriteWholeFile(const QString& path, const std::string& bytes, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
      !file.commit()) {
    // A failed open, a short write or a failed commit all land here.
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace tervane
