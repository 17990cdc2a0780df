#pragma once
// A D-Bus session bus of a test's own, and a keyring daemon (the Secret Service)
// on it, so the secret-store path runs against the real service without touching
// the user's session or keyrings. The daemons keep their HOME and XDG folders in
// the folder given; only the test process is pointed at the bus.

#include <sys/types.h>

#include <memory>
#include <string>

namespace tervane::testing {

class PrivateSessionBus {
 public:
  // Starts dbus-daemon (no service is started on demand) and, with `withKeyring`,
  // gnome-keyring-daemon with an unlocked login keyring; waits until the Secret
  // Service answers on the bus. Null with the reason in `why` where the machine
  // does not allow it (a daemon missing or failing).
  static std::unique_ptr<PrivateSessionBus> Start(const std::string& folder, bool withKeyring, std::string& why);
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // The bus address, for DBUS_SESSION_BUS_ADDRESS of the test process.
  const std::string& address() const { return address_; }

  // Points this process at the bus, as the only session bus it knows, and clears the
  // desktop names that would pick another wallet than the Secret Service.
  void UseForThisProcess() const;

 private:
  PrivateSessionBus() = default;

  std::string address_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
};

}  // namespace tervane::testing
