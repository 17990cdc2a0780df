#pragma once
// Files the operator names (documents, CSV exports and imports) are read and
// written whole: a read is bounded, and a write goes beside the target and is
// renamed over it, so a failure never leaves half a file behind.

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

namespace tervane {

// The file's bytes, or nothing with the reason in `error`; a file over
// `maxBytes` is refused with `tooLarge`, and anything but a regular file (a
// FIFO, a device, a folder) at once, without waiting or reading.
std::optional<QByteArray> ReadWholeFile(const QString& path, qint64 maxBytes, const QString& tooLarge, QString* error);

// Replaces the file with `bytes` whole; false with the reason in `error`.
bool WriteWholeFile(const QString& path, const std::string& bytes, QString* error);

}  // namespace tervane
