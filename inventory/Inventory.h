#pragma once
// The inventory: every device ever heard, each change of the settings it
// reported, and every push, in one SQLite file per user that Tervane and
// tervanectl share (WAL, so both may write at once).
//
// A store that cannot be opened or written never stops a program: the object
// says so once through TakeNotices() and goes on without the file, every call
// then doing nothing and reading nothing. A damaged file is set aside under a
// new name and a fresh one started.
//
// An Inventory is used on the thread that made it (its database connection is
// that thread's); a program that writes from a worker thread makes the
// object there. Two objects, in one process or in two, may use one file.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tervane::inventory {

using Clock = std::chrono::system_clock;
using Time = Clock::time_point;

// A device's reported settings: field name (the device list's names: type, ip,
// mask, gateway, name, ssid, channel, dhcp) to device text (Latin-1). Only the
// fields the device's reply carries are present.
using Settings = std::map<std::string, std::string>;

// One device as a probe round heard it.
struct HeardDevice {
  std::string mac;        // the device's own text
  std::string interface;  // the interface its reply arrived on, empty when not known
  Settings settings;
};

struct KnownDevice {
  std::string mac;  // the device's own text, as last heard
  Time firstSeen{};
  Time lastSeen{};
  std::string interface;
  Settings settings;  // as last reported
};

// One field's value before and after (device text); an empty text where the
// field was not there.
struct FieldChange {
  std::string field;
  std::string before;
  std::string after;
  bool operator==(const FieldChange&) const = default;
};

// The reported settings of one device that changed between two replies.
struct SettingsChange {
  std::string mac;
  Time when{};
  std::vector<FieldChange> fields;
};

// What a round changed in the store.
struct RoundResult {
  std::vector<std::string> newDevices;  // MACs heard for the first time
  std::vector<SettingsChange> changes;  // devices whose reported settings changed
};

// One push to one device.
struct PushEntry {
  Time when{};                      // not set: now
  std::string login;                // empty: this process's login name
  std::string host;                 // empty: this host's name
  std::string program;              // "tervane", "tervanectl"
  std::string mac;                  // the device's own text
  std::vector<FieldChange> fields;  // each field sent: the value before and the value sent
  std::string outcome;              // as the push engine decided: "verified", "not verified: name", "no answer" (UTF-8)
};

class Inventory {
 public:
  // $XDG_DATA_HOME/tervane/inventory.sqlite, ~/.local/share when XDG_DATA_HOME
  // is not set (or not an absolute path).
  static std::string DefaultPath();

  // Opens (or creates, with its folder) the file at `path`, brings its schema
  // up to date and sets a damaged file aside.
  explicit Inventory(std::string path = DefaultPath());
  ~Inventory();
  Inventory(const Inventory&) = delete;
  Inventory& operator=(const Inventory&) = delete;

  const std::string& path() const { return path_; }
  // False once the store could not be opened or written: the calls below then
  // do nothing. A write that found the file held by another program (past
  // the wait for it) is lost alone: the next one is tried.
  bool available() const;
  // What went wrong (or was mended) since the last call, each told once, for a
  // status bar or standard error. Empty when there is nothing to tell.
  std::vector<std::string> TakeNotices();

  // Records one probe round in one transaction: every device heard gets its
  // last-seen time, a new one its first-seen time too, and a device whose
  // reported settings differ from the stored ones a change. A MAC heard twice
  // in one round counts once, the later one.
  RoundResult RecordRound(Time when, const std::vector<HeardDevice>& heard);
  // Records one push in one transaction. False when it could not be written.
  bool RecordPush(const PushEntry& push);
  // How long a write waits for another program's transaction to end (5 s
  // unless set).
  void SetBusyTimeout(std::chrono::milliseconds wait);

  // Every known device, in MAC order.
  std::vector<KnownDevice> Devices();
  // The pushes, newest first: those to `mac` (letter case aside; every
  // device when empty) from `since` on.
  std::vector<PushEntry> Pushes(const std::string& mac = {}, std::optional<Time> since = {});
  // The changes of reported settings, newest first, chosen as Pushes chooses.
  std::vector<SettingsChange> Changes(const std::string& mac = {}, std::optional<Time> since = {});

 private:
  struct Db;
  void Open();
  // Tells once that the store failed and goes on without it.
  void GiveUp(const std::string& what);
  // A write failed and was rolled back: a file held by another program is
  // told once a spell and tried again next time; anything else gives up.
  void WriteFailed(const std::string& what, const std::string& reason, bool busy);

  std::string path_;
  std::unique_ptr<Db> db_;
  std::vector<std::string> notices_;
  bool busyTold_ = false;
};

// This process's login name (for PushEntry::login), and this host's name.
std::string ThisLogin();
std::string ThisHost();

}  // namespace tervane::inventory
