#pragma once
// Two pieces of network for the ping tests, each inside the test's private
// network namespace and mount namespace, undone when it goes out of scope:
// a resolver that never answers, and a host on a segment that is not there.

#include <string>

#include "RunProcess.h"
#include "TempDir.h"

namespace tervane::testing {

// Points the resolver at an address whose datagrams are dropped, with
// time-outs that add up to minutes: a name lookup hangs the way it does when
// the name server is gone. It rewrites the resolver configuration that
// UseClosedResolver (NetworkNamespace.h) gave this mount namespace, and
// nothing else: where that is not in place, ok() is false.
class SilentResolver {
 public:
  // How long a lookup would take at least before the resolver gives up.
  static constexpr int kGiveUpSeconds = 2 * 30;

  SilentResolver() {
    if (ReadBytes(kPath) != kClosed) return;
    WriteBytes(kPath, "nameserver 192.0.2.53\noptions timeout:30 attempts:2\n");
    ok_ = true;
  }
  ~SilentResolver() {
    if (ok_) WriteBytes(kPath, kClosed);
  }
  SilentResolver(const SilentResolver&) = delete;
  SilentResolver& operator=(const SilentResolver&) = delete;
  bool ok() const { return ok_; }

 private:
  static constexpr const char* kPath = "/etc/resolv.conf";
  static constexpr const char* kClosed = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
  bool ok_ = false;
};

// A segment 10.99.0.0/24 behind an interface of its own (a veth pair whose
// other end has no address) where 10.99.0.2 never answers the neighbour
// query: this host reports each request to it as Destination Host
// Unreachable from its own address, 10.99.0.1, as it does for a host on the
// LAN that is switched off. The query gives up after 100 ms.
class DeadNeighbour {
 public:
  static constexpr const char* kAddress = "10.99.0.2";
  static constexpr const char* kReporter = "10.99.0.1";

  DeadNeighbour() {
    ok_ = Shell(
        "ip link add tvx0 type veth peer name tvx1 && ip addr add 10.99.0.1/24 dev tvx0 && "
        "echo 1 > /proc/sys/net/ipv4/neigh/tvx0/mcast_solicit && "
        "echo 100 > /proc/sys/net/ipv4/neigh/tvx0/retrans_time_ms && "
        "ip link set tvx1 up && ip link set tvx0 up");
  }
  ~DeadNeighbour() { Shell("ip link del tvx0"); }
  DeadNeighbour(const DeadNeighbour&) = delete;
  DeadNeighbour& operator=(const DeadNeighbour&) = delete;
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool Shell(const std::string& script) {
    const ProcessResult r = RunProcess({"/bin/sh", "-c", "PATH=/usr/sbin:/sbin:/usr/bin:/bin; " + script});
    error_ = r.err;
    return r.exitCode == 0;
  }
  bool ok_ = false;
  std::string error_;
};

}  // namespace tervane::testing
