/*
 * Loads and saves the interfaces to probe and the source port under two keys of the user's
 * settings. A stored port that is not a whole number from 0 to 65535 is refused and kept aside as
 * text.
 */
#include "NetworkSettings.h"

#include <QSettings>

#include "UserSettings.h"

namespace tervane {

NetworkSettings NetworkSettings::Load() {
  QSettings s = UserSettings();
  NetworkSettings n;
  n.interfaces = s.value(QLatin1String(kInterfacesKey)).toStringList();
  const QVariant stored = s.value(QLatin1String(kSourcePortKey));
  if (stored.isValid()) {
    // Read as text: a number conversion would wrap 4294967488 onto port 192.
    const QString text = stored.toString().trimmed();
    bool ok = false;
    const qlonglong port = text.toLongLong(&ok);
    // " 8080 " trims to 8080 and is taken, while "-1", "70000" and "80a" fail and keep their text.
    if (ok && port >= 0 && port <= 65535) {
      n.sourcePort = static_cast<std::uint16_t>(port);
    } else {
      n.refusedSourcePort = stored.toString();
    }
  }
  return n;
}

void NetworkSettings::Save() const {
  QSettings s = UserSettings();
  s.setValue(QLatin1String(kInterfacesKey), interfaces);
  if (refusedSourcePort.isEmpty()) s.setValue(QLatin1String(kSourcePortKey), static_cast<int>(sourcePort));
}

}  // namespace tervane
