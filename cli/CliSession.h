#pragma once
// The device protocol for a terminal: the device sockets, a loop that waits
// for datagrams, the discovery rounds, and the push engine's time. The
// protocol and its push engine decide; the session only waits for them.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "DeviceProtocol.h"
#include "DeviceSocket.h"
#include "DiscoveryRounds.h"

namespace tervane::cli {

class CliSession : public DeviceOwner {
 public:
  using Duration = std::chrono::milliseconds;

  struct Options {
    std::vector<std::string> interfaces;  // probe only these (all when empty)
    std::uint16_t sourcePort = 0;         // 0: any port
    int retries = 0;                      // extra probes per discovery
    // Asked of the kernel: a whole segment answering at once. An ordinary
    // user gets at most net.core.rmem_max.
    int receiveBuffer = kBurstReceiveBufferBytes;
    // Told once when a discovery waits longer than asked, and why.
    std::function<void(const std::string&)> notice;
  };

  explicit CliSession(std::string keyText, std::uint16_t devicePort = kDevicePort);
  CliSession(std::string keyText, Options options, std::uint16_t devicePort = kDevicePort);
  // One socket per key text: the devices of every password answer one
  // discovery, and each is pushed with the key of the password it answered to.
  CliSession(std::vector<std::string> keyTexts, Options options, std::uint16_t devicePort = kDevicePort);

  // False with the reason in `error` when a socket cannot be made.
  bool Open(std::string& error);

  // Sends the probe through each interface and collects replies until `wait`
  // has passed or `done` says so, probing again after rounds that lost
  // replies and for each retry asked for. A wait too short for the retries
  // is stretched (the notice says so).
  void Discover(Duration wait, const std::function<bool()>& done = {});
  const std::vector<CAPinfo*>& Devices() const { return rows_; }
  // The device discovered with this MAC (letter case and padding aside);
  // nullptr when it did not answer this discovery.
  CAPinfo* FindDiscovered(const std::string& mac);
  // Probes sent by the last Discover, counting one per interface.
  int probesSent() const { return probesSent_; }
  const InterfaceSender& sender() const { return link_.sender(); }
  DeviceSocket& link() { return link_; }
  UdpSocket& socket() { return link_.socket(); }
  DeviceProtocol& protocol() { return protocol_; }

  // Sends the settings of every record at once and waits for the push
  // engine's verdicts: each device's acknowledgement within `wait`, and with
  // `verify` its answer to the verification probe within `wait` more. One
  // exchange per record, in order; a record not discovered by the last
  // Discover, or holding '$', is not sent (its exchange has id 0).
  std::vector<PushExchange> PushAll(const std::vector<CAPinfo*>& records, Duration wait, bool verify);
  const std::vector<std::string>& Messages() const { return messages_; }

  // DeviceOwner
  void ShowNewDevices() override;
  void MarkUpdated(int) override {}
  void ShowMessage(const std::string& text) override { messages_.push_back(text); }
  std::string KeyText() const override { return keyTexts_.front(); }

 private:
  // Handles datagrams, discovery rounds and the push engine's deadlines
  // until `until` or until `done`.
  void Pump(std::chrono::steady_clock::time_point until, const std::function<bool()>& done);
  void Probe();

  std::vector<std::string> keyTexts_;
  Options options_;
  DeviceSocket link_;  // declared before the protocol, which sends through it
  DeviceProtocol protocol_;
  DiscoveryRounds rounds_;
  bool discovering_ = false;
  int probesSent_ = 0;
  std::vector<CAPinfo*> rows_;
  std::vector<std::string> messages_;
};

}  // namespace tervane::cli
