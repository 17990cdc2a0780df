#pragma once
// The user's own settings of Tervane: window geometry, column widths, the
// interfaces to probe, the source port, the folders of the bulk tools. Qt
// keeps them per user (~/.config/QELT/tervane.conf on Linux); config.xml
// keeps only its own values.

#include <QSettings>

namespace tervane {

inline QSettings UserSettings() { return QSettings(QStringLiteral("QELT"), QStringLiteral("tervane")); }

}  // namespace tervane
