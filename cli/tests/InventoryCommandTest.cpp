// tervanectl watch, inventory and history against tervane-sim inside a private
// network namespace, and discover's share of the inventory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <sstream>

#include "Inventory.h"
#include "IsoTime.h"
#include "ReadOnlyFolder.h"
#include "RunProcess.h"
#include "SimProcess.h"
#include "TempDir.h"
#include "WaitUntil.h"

using namespace tervane;
using namespace tervane::testing;
using ::testing::HasSubstr;

namespace {

// One device answers all along, one is switched on two seconds after the
// simulator starts, one falls silent then.
const char kSegment[] =
    "type=A mac=02:00:00:00:00:01 ip=10.0.0.11 gateway=10.0.0.1 name=Lobby channel=6 dhcp=1 format=-1\n"
    "type=S mac=02:00:00:00:00:02 ip=10.0.0.12 gateway=10.0.0.1 name=Late ssid=site format=-2 from=2\n"
    "type=R mac=02:00:00:00:00:03 ip=10.0.0.13 gateway=10.0.0.1 name=Leaving format=base until=2\n";

class InventoryCommands : public ::testing::Test {
 protected:
  // Times are written in local time: UTC here, whatever the machine's zone.
  void SetUp() override { ::setenv("TZ", "UTC", 1); }

  ProcessResult Ctl(std::vector<std::string> args) {
    args.insert(args.begin(), TERVANECTL_PATH);
    return RunProcess(args, dir_.str());
  }
  TempDir dir_{"inventory-cli"};
  std::string file_ = dir_.file("inventory.sqlite");
};

std::vector<QJsonObject> JsonLines(const std::string& text) {
  std::vector<QJsonObject> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_TRUE(doc.isObject()) << line;
    out.push_back(doc.object());
  }
  return out;
}

std::string Text(const QJsonValue& v) { return v.toString().toStdString(); }
// The text at a path of member names.
std::string Text(QJsonValue v, std::initializer_list<const char*> path) {
  for (const char* name : path) v = v.toObject().value(QLatin1String(name));
  return Text(v);
}

// A tervanectl run in the background, its output going to files.
class Background {
 public:
  Background(const std::vector<std::string>& args, const std::string& out) : out_(out) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      std::vector<char*> argv{const_cast<char*>(TERVANECTL_PATH)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Background() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string Out() const { return ReadBytes(out_); }
  // The exit status, -1 for a signal, -2 when it did not end in time.
  int Stop(int signal, int timeoutMs) {
    ::kill(pid_, signal);
    int status = 0;
    WaitUntil([&] { return reaped_ || (reaped_ = ::waitpid(pid_, &status, WNOHANG) == pid_); }, timeoutMs);
    if (!reaped_) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string out_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace

TEST_F(InventoryCommands, WatchTellsALateDeviceAndASilentOneAndTheInventoryKeepsThem) {
  SimProcess sim({"--devices", dir_.Write("segment.txt", kSegment), "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  ProcessResult watch = Ctl({"watch", "--rounds", "6", "--interval", "1", "--format", "jsonl", "--inventory", file_});
  ASSERT_EQ(0, watch.exitCode) << watch.err;
  EXPECT_EQ("", watch.err);

  const std::vector<QJsonObject> events = JsonLines(watch.out);
  ASSERT_FALSE(events.empty());
  const auto firstRound = inventory::ParseIsoTime(Text(events[0], {"time"}));
  ASSERT_TRUE(firstRound) << Text(events[0], {"time"});
  std::map<std::string, std::vector<QJsonObject>> byMac;
  for (const QJsonObject& e : events) {
    for (const char* key : {"event", "mac", "time"}) EXPECT_TRUE(e[key].isString()) << key;
    EXPECT_TRUE(e["fields"].isObject());
    byMac[Text(e, {"mac"})].push_back(e);
  }
  ASSERT_EQ(1u, byMac["02:00:00:00:00:01"].size()) << watch.out;
  EXPECT_EQ("appeared", Text(byMac["02:00:00:00:00:01"][0], {"event"}));
  EXPECT_EQ("Lobby", Text(byMac["02:00:00:00:00:01"][0], {"fields", "name"}));
  EXPECT_EQ("6", Text(byMac["02:00:00:00:00:01"][0], {"fields", "channel"}));
  // The late device appeared in a later round, with what it reported.
  const auto& late = byMac["02:00:00:00:00:02"];
  ASSERT_EQ(1u, late.size()) << watch.out;
  EXPECT_EQ("appeared", Text(late[0], {"event"}));
  EXPECT_GT(*inventory::ParseIsoTime(Text(late[0], {"time"})), *firstRound);
  EXPECT_EQ("site", Text(late[0], {"fields", "ssid"}));
  // The silent one appeared in the first round, then went missing.
  const auto& leaving = byMac["02:00:00:00:00:03"];
  ASSERT_EQ(2u, leaving.size()) << watch.out;
  EXPECT_EQ("appeared", Text(leaving[0], {"event"}));
  EXPECT_EQ(Text(events[0], {"time"}), Text(leaving[0], {"time"}));
  EXPECT_FALSE(leaving[0]["fields"].toObject().contains("channel")) << "its replies carry no channel";
  EXPECT_EQ("missing", Text(leaving[1], {"event"}));
  const std::string lastSeen = Text(leaving[1], {"last_seen"});
  EXPECT_LT(*inventory::ParseIsoTime(lastSeen), *inventory::ParseIsoTime(Text(leaving[1], {"time"})));

  // The inventory still lists the silent one, with the time it was last heard.
  ProcessResult listed = Ctl({"inventory", "--format", "json", "--inventory", file_});
  ASSERT_EQ(0, listed.exitCode) << listed.err;
  const QJsonArray devices = QJsonDocument::fromJson(QByteArray::fromStdString(listed.out)).array();
  ASSERT_EQ(3, devices.size()) << listed.out;
  EXPECT_EQ("02:00:00:00:00:03", Text(devices[2], {"mac"}));
  EXPECT_EQ("Leaving", Text(devices[2], {"name"}));
  EXPECT_EQ(lastSeen, Text(devices[2], {"last_seen"}));
  EXPECT_EQ(Text(events[0], {"time"}), Text(devices[2], {"first_seen"}));
  EXPECT_LT(*inventory::ParseIsoTime(lastSeen), *inventory::ParseIsoTime(Text(devices[0], {"last_seen"})));

  ProcessResult table = Ctl({"inventory", "--inventory", file_});
  EXPECT_THAT(table.out, HasSubstr("FIRST SEEN"));
  EXPECT_THAT(table.out, HasSubstr("  " + lastSeen + "\n"));
  ProcessResult integrity = RunProcess({"/usr/bin/sqlite3", file_, "pragma integrity_check"});
  EXPECT_EQ("ok\n", integrity.out);
}

TEST_F(InventoryCommands, DiscoverRecordsWhatItHeardAndHistoryListsThePushes) {
  SimProcess sim({"--devices", dir_.Write("segment.txt", kSegment), "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  // Without --inventory, the data folder of the environment.
  ::setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
  ProcessResult found = Ctl({"discover", "--wait", "1", "--format", "csv"});
  ASSERT_EQ(0, found.exitCode) << found.err;
  EXPECT_EQ("", found.err);
  ProcessResult listed = Ctl({"inventory", "--format", "csv"});
  ASSERT_EQ(0, listed.exitCode) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("type,mac,ip,mask,gateway,name,ssid,channel,dhcp,interface,first_seen,last_seen\r\n"
                                    "A,02:00:00:00:00:01,10.0.0.11,255.255.255.0,10.0.0.1,Lobby,,6,1,lo,"));
  EXPECT_THAT(listed.out, HasSubstr("R,02:00:00:00:00:03,10.0.0.13,255.255.255.0,10.0.0.1,Leaving,,,,lo,"));
  ProcessResult none = Ctl({"history", "--format", "json"});
  EXPECT_EQ(0, none.exitCode);
  EXPECT_EQ("[]\n", none.out);

  {
    inventory::Inventory store(inventory::Inventory::DefaultPath());
    const auto at = *inventory::ParseIsoTime("2024-05-01T14:00:00Z");
    store.RecordPush(
        {at, "ana", "desk1", "tervanectl", "02:00:00:00:00:01", {{"ip", "10.0.0.11", "10.0.0.50"}}, "verified"});
    store.RecordPush({at + std::chrono::hours(24),
                      "bo",
                      "desk2",
                      "tervane",
                      "02:00:00:00:00:01",
                      {{"name", "Lobby", "Hall"}, {"channel", "6", "Auto"}},
                      "not verified: channel"});
    store.RecordPush({at + std::chrono::hours(48), "ana", "desk1", "tervanectl", "02:00:00:00:00:03", {}, "no answer"});
  }
  ProcessResult all = Ctl({"history", "--format", "csv"});
  ASSERT_EQ(0, all.exitCode) << all.err;
  EXPECT_EQ(
      "time,mac,login,host,program,fields,outcome\r\n"
      "2024-05-03T14:00:00Z,02:00:00:00:00:03,ana,desk1,tervanectl,,no answer\r\n"
      "2024-05-02T14:00:00Z,02:00:00:00:00:01,bo,desk2,tervane,\"name Lobby -> Hall, channel 6 -> Auto\","
      "not verified: channel\r\n"
      "2024-05-01T14:00:00Z,02:00:00:00:00:01,ana,desk1,tervanectl,ip 10.0.0.11 -> 10.0.0.50,verified\r\n",
      all.out);
  ProcessResult one = Ctl({"history", "02:00:00:00:00:01", "--since", "2024-05-02"});
  ASSERT_EQ(0, one.exitCode) << one.err;
  EXPECT_EQ(
      "TIME                  MAC                LOGIN  HOST   PROGRAM  FIELDS                                 OUTCOME\n"
      "2024-05-02T14:00:00Z  02:00:00:00:00:01  bo     desk2  tervane  name Lobby -> Hall, channel 6 -> Auto  "
      "not verified: channel\n",
      one.out);
  ProcessResult json = Ctl({"history", "02:00:00:00:00:01", "--since", "2024-05-01T14:00:00Z", "--format", "json"});
  const QJsonArray pushes = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array();
  ASSERT_EQ(2, pushes.size()) << json.out;
  EXPECT_EQ("10.0.0.50", Text(pushes[1], {"fields", "ip", "new"}));
  EXPECT_EQ("10.0.0.11", Text(pushes[1], {"fields", "ip", "old"}));
  EXPECT_EQ("verified", Text(pushes[1], {"outcome"}));
  EXPECT_EQ("ana", Text(pushes[1], {"login"}));
}

// set, apply and assign record each push that went out, from what the device
// reported to what was sent, with the outcome they report; nothing else.
TEST_F(InventoryCommands, PushesOfSetApplyAndAssignAreRecorded) {
  SimProcess sim({"--devices",
                  dir_.Write("segment.txt",
                             "type=A mac=02:00:00:00:00:01 ip=10.0.0.11 gateway=10.0.0.1 name=Lobby format=-1\n"
                             "type=S mac=02:00:00:00:00:02 ip=10.0.0.12 gateway=10.0.0.1 name=Mute acks=0\n"
                             "type=R mac=02:00:00:00:00:03 ip=10.0.0.13 gateway=10.0.0.1 name=Yard\n"),
                  "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  auto history = [&](const std::string& mac) {
    ProcessResult h = Ctl({"history", mac, "--format", "json", "--inventory", file_});
    EXPECT_EQ(0, h.exitCode) << h.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(h.out)).array();
  };

  ProcessResult set =
      Ctl({"set", "02:00:00:00:00:01", "name=Hall", "reboot=0", "--verify", "--wait", "1", "--inventory", file_});
  ASSERT_EQ(0, set.exitCode) << set.err;
  EXPECT_EQ("verified 02:00:00:00:00:01\n", set.out);
  QJsonArray pushes = history("02:00:00:00:00:01");
  ASSERT_EQ(1, pushes.size());
  EXPECT_EQ("Lobby", Text(pushes[0], {"fields", "name", "old"}));
  EXPECT_EQ("Hall", Text(pushes[0], {"fields", "name", "new"}));
  EXPECT_EQ(1, pushes[0].toObject().value("fields").toObject().size()) << "only the field that changed";
  EXPECT_EQ("verified", Text(pushes[0], {"outcome"}));
  EXPECT_EQ("tervanectl", Text(pushes[0], {"program"}));
  EXPECT_FALSE(Text(pushes[0], {"login"}).empty());

  // A dry run, an unchanged line and a refused one send nothing and record nothing.
  const std::string csv = dir_.Write("f.csv",
                                     "mac,name,ip\n"
                                     "02:00:00:00:00:02,Quiet,\n"
                                     "02:00:00:00:00:03,Yard,\n"
                                     "02:00:00:00:00:01,,10.0.0.300\n");
  ProcessResult dry = Ctl({"apply", csv, "--dry-run", "--wait", "1", "--inventory", file_});
  EXPECT_EQ(1, dry.exitCode) << dry.err;
  EXPECT_EQ(0, history("02:00:00:00:00:02").size());
  ProcessResult applied = Ctl({"apply", csv, "--wait", "1", "--inventory", file_});
  EXPECT_EQ(1, applied.exitCode) << applied.err;
  pushes = history("02:00:00:00:00:02");
  ASSERT_EQ(1, pushes.size()) << applied.out;
  EXPECT_EQ("no answer", Text(pushes[0], {"outcome"}));
  EXPECT_EQ("Mute", Text(pushes[0], {"fields", "name", "old"}));
  EXPECT_EQ(0, history("02:00:00:00:00:03").size()) << "unchanged: not sent";
  EXPECT_EQ(1, history("02:00:00:00:00:01").size()) << "refused: not sent";

  ProcessResult assigned = Ctl({"assign", "10.0.0.40", "02:00:00:00:00:03", "--wait", "1", "--inventory", file_});
  ASSERT_EQ(0, assigned.exitCode) << assigned.err;
  pushes = history("02:00:00:00:00:03");
  ASSERT_EQ(1, pushes.size());
  EXPECT_EQ("10.0.0.13", Text(pushes[0], {"fields", "ip", "old"}));
  EXPECT_EQ("10.0.0.40", Text(pushes[0], {"fields", "ip", "new"}));
  EXPECT_EQ("acknowledged", Text(pushes[0], {"outcome"}));
}

TEST_F(InventoryCommands, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"history", "--since", "last week"}, "--since: last week is not a date"},
      {{"history", "--since", "2024-02-30"}, "is not a date"},
      {{"history", "--since"}, "--since needs a date"},
      {{"history", "02:00:00:00:00:01", "02:00:00:00:00:02"}, "one MAC"},
      {{"history", "--wait", "1"}, "unknown option --wait"},
      {{"inventory", "--format", "xml"}, "--format is table, json or csv"},
      {{"inventory", "--inventory"}, "--inventory needs a value"},
      {{"inventory", "--inventory", ""}, "--inventory needs a file name"},
      {{"watch", "--format", "json"}, "--format is table or jsonl"},
      {{"watch", "--interval", "0"}, "--interval needs a number of seconds"},
      {{"watch", "--interval", "soon"}, "--interval needs a number of seconds"},
      {{"watch", "--rounds", "0"}, "--rounds needs a number"},
      {{"watch", "--missing-after", "-1"}, "--missing-after needs a number"},
      {{"watch", "--rounds"}, "--rounds needs a value"},
      {{"set", "02:00:00:00:00:01", "name=x", "--inventory"}, "--inventory needs a value"},
      {{"doctor", "--inventory", "f"}, "unknown option --inventory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ProcessResult r = Ctl(c.args);
    EXPECT_EQ(2, r.exitCode);
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_EQ("", r.out);
  }
  // Listing makes no file where none is.
  ProcessResult empty = Ctl({"inventory", "--inventory", file_});
  EXPECT_EQ(0, empty.exitCode);
  EXPECT_EQ("", empty.out);
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(InventoryCommands, WatchEndsOnCtrlCAndOnSigterm) {
  SimProcess sim({"--devices", dir_.Write("segment.txt", kSegment), "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    Background watch({"watch", "--interval", "0.5", "--inventory", file_}, dir_.file("watch" + std::to_string(signal)));
    ASSERT_TRUE(WaitUntil([&] { return watch.Out().find("02:00:00:00:00:01") != std::string::npos; }, 10000));
    EXPECT_EQ(0, watch.Stop(signal, 10000));
    EXPECT_THAT(watch.Out(), HasSubstr("TIME                       EVENT     MAC                FIELDS\n"));
  }
}

// A store that cannot be written, or a damaged one, never stops the commands,
// and each says so once.
TEST_F(InventoryCommands, AStoreThatCannotBeUsedIsToldOnce) {
  SimProcess sim({"--devices", dir_.Write("segment.txt", kSegment), "--seconds", "60"});
  ASSERT_TRUE(sim.started());
  const std::string damaged = dir_.Write("damaged.sqlite", std::string(8192, '\x01'));
  ProcessResult mended = Ctl({"discover", "--wait", "1", "--inventory", damaged});
  EXPECT_EQ(0, mended.exitCode);
  EXPECT_THAT(mended.out, HasSubstr("02:00:00:00:00:01"));
  EXPECT_THAT(mended.err, HasSubstr("tervanectl: the inventory " + damaged + " was damaged: set aside as " + damaged +
                                    ".damaged-"));
  EXPECT_EQ(1, std::count(mended.err.begin(), mended.err.end(), '\n'));
  ProcessResult fresh = Ctl({"inventory", "--inventory", damaged, "--format", "csv"});
  EXPECT_THAT(fresh.out, HasSubstr("02:00:00:00:00:01"));

  std::filesystem::create_directories(dir_.file("ro"));
  ReadOnlyFolder readOnly(dir_.file("ro"));
  if (!readOnly.ok()) GTEST_SKIP() << "cannot make a read-only folder here";
  const std::string file = dir_.file("ro/tervane/inventory.sqlite");
  ProcessResult discovered = Ctl({"discover", "--wait", "1", "--format", "csv", "--inventory", file});
  EXPECT_EQ(0, discovered.exitCode);
  EXPECT_THAT(discovered.out, HasSubstr("02:00:00:00:00:01"));
  EXPECT_THAT(discovered.err, HasSubstr("tervanectl: the inventory cannot be opened: cannot make the folder " +
                                        dir_.file("ro/tervane")));
  EXPECT_THAT(discovered.err, HasSubstr("; going on without it\n"));
  EXPECT_EQ(1, std::count(discovered.err.begin(), discovered.err.end(), '\n')) << discovered.err;
  ProcessResult watched = Ctl({"watch", "--rounds", "3", "--interval", "0.3", "--inventory", file});
  EXPECT_EQ(0, watched.exitCode);
  EXPECT_THAT(watched.out, HasSubstr("appeared  02:00:00:00:00:01"));
  EXPECT_EQ(1, std::count(watched.err.begin(), watched.err.end(), '\n')) << watched.err;
  ProcessResult listed = Ctl({"inventory", "--inventory", dir_.file("ro/inventory.sqlite")});
  EXPECT_EQ(0, listed.exitCode) << "no file: nothing to list";
}
