#include "NetworkSettings.h"

#include <QSettings>

#include "UserSettings.h"

namespace tervane {

NetworkSettings NetworkSettings::Load() {
  QSettings s = UserSettings();
  NetworkSettings n;
  n.interfaces = s.value(QStringLiteral("network/interfaces")).toStringList();
  const int port = s.value(QStringLiteral("network/sourcePort"), 0).toInt();
  n.sourcePort = port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
  return n;
}

void NetworkSettings::Save() const {
  QSettings s = UserSettings();
  s.setValue(QStringLiteral("network/interfaces"), interfaces);
  s.setValue(QStringLiteral("network/sourcePort"), static_cast<int>(sourcePort));
}

}  // namespace tervane
