#pragma once
// The operator's network choices, kept in the user's Qt settings (not in
// config.xml, whose seven lines stay as they are): the interfaces probed and
// a fixed source port for a firewall rule.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace tervane {

struct NetworkSettings {
  QStringList interfaces;        // names of the interfaces probed; empty: all
  std::uint16_t sourcePort = 0;  // 0: any port the system picks
  // The stored source port when it is no port (not a whole number from 0 to
  // 65535): refused, never cut down to one; the system then picks the port,
  // and Save leaves the stored text for the operator to correct.
  QString refusedSourcePort;

  static NetworkSettings Load();
  void Save() const;

  static constexpr const char* kInterfacesKey = "network/interfaces";
  static constexpr const char* kSourcePortKey = "network/sourcePort";
};

}  // namespace tervane
