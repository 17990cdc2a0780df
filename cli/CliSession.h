#pragma once
// The device protocol for a terminal: one socket, a loop that waits for
// datagrams, and the discovered devices as the rows of an invisible grid.

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DeviceProtocol.h"
#include "DeviceSocket.h"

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
  };

  explicit CliSession(std::string keyText, std::uint16_t devicePort = kDevicePort);
  CliSession(std::string keyText, Options options, std::uint16_t devicePort = kDevicePort);

  // False with the reason in `error` when the socket cannot be made.
  bool Open(std::string& error);

  // Sends the probe through each interface and collects replies until `wait`
  // has passed or `done` says so, probing again after rounds that lost replies.
  void Discover(Duration wait, const std::function<bool()>& done = {});
  const std::vector<CAPinfo*>& Devices() const { return rows_; }
  CAPinfo* Find(const std::string& mac) { return protocol_.apList.FindByMac(mac); }
  // Probes sent by the last Discover, counting one per interface.
  int probesSent() const { return probesSent_; }
  const InterfaceSender& sender() const { return link_.sender(); }
  UdpSocket& socket() { return link_.socket(); }

  enum class PushResult { Acknowledged, NoChallenge, NoAcknowledgement, NotSent };
  // Sends the record's settings and waits for the device to confirm them.
  PushResult Push(CAPinfo& record, Duration wait);
  const std::vector<std::string>& Messages() const { return messages_; }

  // Sends the settings of every record at once and collects the
  // acknowledgements until all came or `wait` passed: one result per record,
  // in order. Records without a row of this discovery are NotSent.
  std::vector<PushResult> PushAll(const std::vector<CAPinfo*>& records, Duration wait);

  // The device discovered with this MAC, ignoring the case of its letters;
  // nullptr when it did not answer this discovery.
  CAPinfo* FindDiscovered(const std::string& mac);

  // DeviceOwner
  void ShowNewDevices() override;
  void MarkUpdated(int row) override;
  int GridRowCount() const override { return static_cast<int>(rows_.size()); }
  bool IsRowSelected(int row) const override { return selected_.count(row) != 0; }
  CAPinfo* RecordOfRow(int row) const override { return rows_[static_cast<std::size_t>(row)]; }
  void ShowMessage(const std::string& text) override { messages_.push_back(text); }
  std::string KeyText() const override { return keyText_; }

 private:
  // Handles datagrams until the deadline or until `done`.
  void Pump(std::chrono::steady_clock::time_point until, const std::function<bool()>& done);
  void Probe();

  std::string keyText_;
  Options options_;
  DeviceSocket link_;  // declared before the protocol, which sends through it
  DeviceProtocol protocol_;
  ProbeRounds rounds_;
  std::chrono::steady_clock::time_point lastProbe_{};
  int probesSent_ = 0;
  std::vector<CAPinfo*> rows_;
  std::set<int> selected_;
  std::set<int> acknowledged_;
  std::string challengeFor_;
  bool challengeSeen_ = false;
  std::vector<std::string> messages_;
  // Sees every challenge while PushAll waits.
  std::function<void(const ChallengeParts&)> challengeWatch_;
};

}  // namespace tervane::cli
