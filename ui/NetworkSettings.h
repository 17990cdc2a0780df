#pragma once
// The operator's network choices, kept in the user's Qt settings (not in
// config.xml, whose seven lines stay as they are): the interfaces probed and
// a fixed source port for a firewall rule.

#include <QStringList>
#include <cstdint>

namespace tervane {

struct NetworkSettings {
  QStringList interfaces;     // names of the interfaces probed; empty: all
  std::uint16_t sourcePort = 0;  // 0: any port the system picks

  static NetworkSettings Load();
  void Save() const;
};

}  // namespace tervane
