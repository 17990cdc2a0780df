// The inventory file: what a round, a push and the readers keep and give back,
// the schema's steps, and a store that cannot be used.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Inventory.h"
#include "ReadOnlyFolder.h"
#include "RunProcess.h"
#include "Schema.h"
#include "TempDir.h"

using namespace tervane::inventory;
using namespace tervane::testing;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

Time At(int seconds) { return Time(std::chrono::seconds(1'700'000'000 + seconds)); }

HeardDevice Heard(std::string mac, Settings settings, std::string interface = "eth0") {
  return {std::move(mac), std::move(interface), std::move(settings)};
}

std::vector<std::string> Macs(const std::vector<KnownDevice>& devices) {
  std::vector<std::string> out;
  for (const KnownDevice& d : devices) out.push_back(d.mac);
  return out;
}

// What sqlite3 says of the file.
std::string IntegrityOf(const std::string& path) {
  ProcessResult r = RunProcess({"/usr/bin/sqlite3", path, "pragma integrity_check"});
  return r.out + r.err;
}

// A query's first value, through a connection of the test's own.
QString Scalar(const std::string& path, const QString& sql) {
  QString result;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
    db.setDatabaseName(QString::fromStdString(path));
    if (db.open()) {
      QSqlQuery q(db);
      if (q.exec(sql) && q.next()) result = q.value(0).toString();
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("peek"));
  return result;
}

class InventoryFile : public ::testing::Test {
 protected:
  TempDir dir_{"inventory"};
  std::string path_ = dir_.file("data/tervane/inventory.sqlite");
};

}  // namespace

TEST_F(InventoryFile, KeepsDevicesTheirChangesAndTheirTimes) {
  Inventory store(path_);
  ASSERT_TRUE(store.available());
  EXPECT_THAT(store.TakeNotices(), IsEmpty());

  // A base-format device carries no channel, DHCP or SSID.
  const Settings lobby = {
      {"type", "A"}, {"ip", "10.0.0.11"}, {"mask", "255.255.255.0"}, {"gateway", "10.0.0.1"}, {"name", "Lobby"}};
  Settings yard = {{"type", "S"},           {"ip", "10.0.0.12"}, {"mask", "255.255.255.0"},
                   {"gateway", "10.0.0.1"}, {"name", "Yard"},    {"channel", "Auto"},
                   {"dhcp", "0"},           {"ssid", "site"}};
  RoundResult first = store.RecordRound(At(0), {Heard("02:00:00:00:00:0b", lobby), Heard("02:00:00:00:00:0C", yard)});
  EXPECT_THAT(first.newDevices, ElementsAre("02:00:00:00:00:0b", "02:00:00:00:00:0C"));
  EXPECT_THAT(first.changes, IsEmpty());

  // The same settings again change nothing but the last-seen time; the MAC in
  // other letter case is the same device, and its text is kept as last heard.
  RoundResult same = store.RecordRound(At(10), {Heard("02:00:00:00:00:0B", lobby, "eth1")});
  EXPECT_THAT(same.newDevices, IsEmpty());
  EXPECT_THAT(same.changes, IsEmpty());

  yard["ip"] = "10.0.0.22";
  yard.erase("ssid");
  const Settings hall = {{"type", "R"}, {"ip", "10.0.0.13"}};
  RoundResult third = store.RecordRound(
      At(20), {Heard("02:00:00:00:00:0C", yard), Heard("02:00:00:00:00:0d", hall), Heard("02:00:00:00:00:0D", hall)});
  EXPECT_THAT(third.newDevices, ElementsAre("02:00:00:00:00:0D"));
  ASSERT_THAT(third.changes, SizeIs(1));
  EXPECT_EQ("02:00:00:00:00:0C", third.changes[0].mac);
  EXPECT_EQ(At(20), third.changes[0].when);
  EXPECT_THAT(third.changes[0].fields,
              ElementsAre(FieldChange{"ip", "10.0.0.12", "10.0.0.22"}, FieldChange{"ssid", "site", ""}));

  const std::vector<KnownDevice> devices = store.Devices();
  ASSERT_THAT(Macs(devices), ElementsAre("02:00:00:00:00:0B", "02:00:00:00:00:0C", "02:00:00:00:00:0D"));
  EXPECT_EQ(At(0), devices[0].firstSeen);
  EXPECT_EQ(At(10), devices[0].lastSeen);
  EXPECT_EQ("eth1", devices[0].interface);
  EXPECT_EQ(lobby, devices[0].settings);
  EXPECT_EQ(At(0), devices[1].firstSeen);
  EXPECT_EQ(At(20), devices[1].lastSeen);
  EXPECT_EQ(yard, devices[1].settings);
  EXPECT_EQ(At(20), devices[2].firstSeen);

  const std::vector<SettingsChange> changes = store.Changes("02:00:00:00:00:0c");
  ASSERT_THAT(changes, SizeIs(1));
  EXPECT_EQ(third.changes[0].fields, changes[0].fields);
  EXPECT_THAT(store.Changes("02:00:00:00:00:0b"), IsEmpty());
  EXPECT_THAT(store.Changes({}, At(21)), IsEmpty());

  // Another program opening the file sees the same.
  Inventory other(path_);
  EXPECT_THAT(Macs(other.Devices()), SizeIs(3));
  EXPECT_THAT(store.TakeNotices(), IsEmpty());
}

TEST_F(InventoryFile, KeepsDeviceTextByteForByte) {
  Inventory store(path_);
  // Quotes, backslashes, control characters and Latin-1 letters from a device.
  const Settings odd = {{"name", std::string("Z\xF6\"\\\x01\x7F\x9F/x", 9)}, {"ssid", ""}, {"ip", "10.0.0.1"}};
  const std::string mac = "02:00:00:00:00:e\xE9";
  store.RecordRound(At(0), {Heard(mac, odd, "")});
  const auto devices = store.Devices();
  ASSERT_THAT(devices, SizeIs(1));
  EXPECT_EQ(mac, devices[0].mac);
  EXPECT_EQ(odd, devices[0].settings);
  EXPECT_EQ("", devices[0].interface);
  // Read back and heard again, they are the same settings.
  EXPECT_THAT(store.RecordRound(At(1), {Heard(mac, odd, "")}).changes, IsEmpty());
}

// Settings another program wrote into the file (sqlite3, an older version)
// read as their string members, whatever their spelling.
TEST_F(InventoryFile, ReadsSettingsWrittenByOthers) {
  { Inventory store(path_); }
  ProcessResult r = RunProcess({"/usr/bin/sqlite3", path_,
                                "INSERT INTO devices VALUES ('02:00:00:00:00:01', '02:00:00:00:00:01', 0, 0, 'eth0',"
                                " '{ \"ip\" : \"10.0.0.9\", \"name\": \"A\\nB\\u00e9\", \"n\": 5, \"x\": [] }');"
                                "INSERT INTO devices VALUES ('02:00:00:00:00:02', '02:00:00:00:00:02', 0, 0, 'eth0',"
                                " 'not json')"});
  ASSERT_EQ(0, r.exitCode) << r.err;
  Inventory store(path_);
  const auto devices = store.Devices();
  ASSERT_THAT(devices, SizeIs(2));
  EXPECT_EQ((Settings{{"ip", "10.0.0.9"}, {"name", "A\nB\xE9"}}), devices[0].settings);
  EXPECT_THAT(devices[1].settings, IsEmpty());
  // Heard again with those settings, nothing changed.
  EXPECT_THAT(store.RecordRound(At(1), {Heard("02:00:00:00:00:01", devices[0].settings)}).changes, IsEmpty());
}

TEST_F(InventoryFile, KeepsPushesNewestFirst) {
  Inventory store(path_);
  PushEntry first{At(5),
                  "ana",
                  "desk1",
                  "tervanectl",
                  "02:00:00:00:00:0a",
                  {{"ip", "10.0.0.11", "10.0.0.50"}, {"name", "Lobby", "Hall"}},
                  "verified"};
  PushEntry second{At(9), "", "", "tervane", "02:00:00:00:00:0B", {}, "no answer"};
  PushEntry third{
      At(7), "bo", "desk2", "tervanectl", "02:00:00:00:00:0A", {{"channel", "Auto", "6"}}, "not verified: channel"};
  ASSERT_TRUE(store.RecordPush(first));
  ASSERT_TRUE(store.RecordPush(second));
  ASSERT_TRUE(store.RecordPush(third));

  const std::vector<PushEntry> all = store.Pushes();
  ASSERT_THAT(all, SizeIs(3));
  EXPECT_EQ("no answer", all[0].outcome);
  // An empty login and host are this process's.
  EXPECT_EQ(ThisLogin(), all[0].login);
  EXPECT_EQ(ThisHost(), all[0].host);
  EXPECT_FALSE(all[0].login.empty());
  EXPECT_THAT(all[0].fields, IsEmpty());
  EXPECT_EQ("not verified: channel", all[1].outcome);
  EXPECT_EQ(At(5), all[2].when);
  EXPECT_EQ("ana", all[2].login);
  EXPECT_EQ("desk1", all[2].host);
  EXPECT_EQ("tervanectl", all[2].program);
  EXPECT_EQ("02:00:00:00:00:0a", all[2].mac);
  EXPECT_EQ(first.fields, all[2].fields);

  // One device (letter case aside), and from a time on.
  const auto one = store.Pushes("02:00:00:00:00:0a");
  ASSERT_THAT(one, SizeIs(2));
  EXPECT_EQ(At(7), one[0].when);
  EXPECT_EQ(At(5), one[1].when);
  EXPECT_THAT(store.Pushes("02:00:00:00:00:0a", At(6)), SizeIs(1));
  EXPECT_THAT(store.Pushes({}, At(6)), SizeIs(2));
  EXPECT_THAT(store.Pushes("02:00:00:00:00:ff"), IsEmpty());

  // A push without its time is recorded now.
  const Time before = Clock::now();
  ASSERT_TRUE(store.RecordPush({{}, "", "", "tervane", "02:00:00:00:00:0c", {}, "verified"}));
  const Time recorded = store.Pushes("02:00:00:00:00:0C").at(0).when;
  EXPECT_GE(recorded, before - std::chrono::milliseconds(1));
  EXPECT_LE(recorded, Clock::now());
}

// Tervane's round began before tervanectl's but is written after it: what
// tervanectl heard stands, and the late round changes nothing of that device.
TEST_F(InventoryFile, ARoundWrittenLateDoesNotUndoANewerOne) {
  Inventory tervane(path_), ctl(path_);
  const std::string mac = "02:00:00:00:00:0a";
  tervane.RecordRound(At(0), {Heard(mac, {{"name", "Old"}})});
  ctl.RecordRound(At(5), {Heard(mac, {{"name", "New"}}, "eth1")});
  const RoundResult late =
      tervane.RecordRound(At(1), {Heard(mac, {{"name", "Old"}}), Heard("02:00:00:00:00:0b", {{"name", "B"}})});
  EXPECT_THAT(late.changes, IsEmpty());
  EXPECT_THAT(late.newDevices, ElementsAre("02:00:00:00:00:0b"));

  const std::vector<KnownDevice> devices = ctl.Devices();
  ASSERT_THAT(devices, SizeIs(2));
  EXPECT_EQ(At(5), devices[0].lastSeen);
  EXPECT_EQ("eth1", devices[0].interface);
  EXPECT_EQ((Settings{{"name", "New"}}), devices[0].settings);
  EXPECT_THAT(ctl.Changes(mac), SizeIs(1));

  // A round as new as the stored one, or newer, is taken as ever.
  const RoundResult next = tervane.RecordRound(At(5), {Heard(mac, {{"name", "Again"}})});
  ASSERT_THAT(next.changes, SizeIs(1));
  EXPECT_THAT(next.changes[0].fields, ElementsAre(FieldChange{"name", "New", "Again"}));
  tervane.RecordRound(At(9), {Heard(mac, {{"name", "Again"}})});
  EXPECT_EQ(At(9), ctl.Devices()[0].lastSeen);
}

// A program may keep the inventory on a worker thread as well: each thread's
// object has its own connection, and both write the one file.
TEST_F(InventoryFile, ObjectsOnTwoThreadsWriteAtOnce) {
  auto writeRounds = [this](const std::string& prefix) {
    Inventory store(path_);
    for (int round = 0; round < 20; ++round) {
      std::vector<HeardDevice> heard;
      for (int i = 0; i < 200; ++i)
        heard.push_back(Heard(prefix + std::to_string(i), {{"name", std::to_string(round)}}));
      store.RecordRound(At(round), heard);
    }
    return store.available() && store.TakeNotices().empty();
  };
  Inventory first(path_);  // made before the worker, used after it
  bool workerWrote = false;
  std::thread worker([&] { workerWrote = writeRounds("02:aa:"); });
  const bool mainWrote = writeRounds("02:bb:");
  worker.join();
  EXPECT_TRUE(workerWrote);
  EXPECT_TRUE(mainWrote);
  EXPECT_THAT(first.Devices(), SizeIs(400));
  EXPECT_THAT(first.Changes(), SizeIs(400 * 19));
}

TEST(InventorySchema, StepsRunOnceInOrderAndAFailedStepChangesNothing) {
  TempDir dir("schema");
  const std::string path = dir.file("s.sqlite");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema"));
    db.setDatabaseName(QString::fromStdString(path));
    ASSERT_TRUE(db.open());
    int found = -1;
    QSqlError error;
    // From an empty file to this program's version.
    ASSERT_EQ(MigrateResult::Done, Migrate(db, Migrations(), found, error)) << error.text().toStdString();
    EXPECT_EQ(0, found);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("INSERT INTO devices VALUES ('K', 'k', 1, 2, 'eth0', '{}')"));

    // A later program's step: the file of this version gets it, its rows kept.
    std::vector<Migration> later = Migrations();
    later.push_back({CurrentVersion() + 1, {"ALTER TABLE devices ADD COLUMN note TEXT NOT NULL DEFAULT ''"}});
    ASSERT_EQ(MigrateResult::Done, Migrate(db, later, found, error)) << error.text().toStdString();
    EXPECT_EQ(CurrentVersion(), found);
    ASSERT_TRUE(q.exec("SELECT mac, note FROM devices") && q.next());
    EXPECT_EQ("k", q.value(0).toString().toStdString());
    // Run again, nothing is left to do.
    EXPECT_EQ(MigrateResult::Done, Migrate(db, later, found, error));
    EXPECT_EQ(CurrentVersion() + 1, found);

    // A step that fails halfway leaves the file as it was.
    std::vector<Migration> broken = later;
    broken.push_back({CurrentVersion() + 2, {"CREATE TABLE extra (x)", "THIS IS NOT SQL"}});
    EXPECT_EQ(MigrateResult::Failed, Migrate(db, broken, found, error));
    EXPECT_TRUE(error.isValid());
    ASSERT_TRUE(q.exec("PRAGMA user_version") && q.next());
    EXPECT_EQ(CurrentVersion() + 1, q.value(0).toInt());
    EXPECT_FALSE(q.exec("SELECT * FROM extra"));

    // This program's steps on the later file: newer, left alone.
    EXPECT_EQ(MigrateResult::Newer, Migrate(db, Migrations(), found, error));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("schema"));

  // The store itself goes on without a newer file and leaves it as it is.
  Inventory store(path);
  EXPECT_FALSE(store.available());
  EXPECT_THAT(store.TakeNotices(), ElementsAre(HasSubstr("newer version")));
  EXPECT_EQ(QString::number(CurrentVersion() + 1), Scalar(path, "PRAGMA user_version"));
  EXPECT_EQ("1", Scalar(path, "SELECT COUNT(*) FROM devices"));
}

TEST_F(InventoryFile, IsWrittenAheadAndBroughtUpToDate) {
  { Inventory store(path_); }
  EXPECT_EQ(QString::number(CurrentVersion()), Scalar(path_, "PRAGMA user_version"));
  EXPECT_EQ("wal", Scalar(path_, "PRAGMA journal_mode"));
  // Its folder is its owner's only.
  struct stat st {};
  ASSERT_EQ(0, ::stat(std::filesystem::path(path_).parent_path().c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777u);
}

// A read-only data folder, without a file and with one: the program goes on
// and is told once.
TEST_F(InventoryFile, ReadOnlyDataFolder) {
  const std::string existing = dir_.file("data/tervane/old.sqlite");
  {
    Inventory store(existing);
    store.RecordRound(At(0), {Heard("02:00:00:00:00:01", {{"ip", "10.0.0.1"}})});
  }
  ReadOnlyFolder readOnly(dir_.file("data/tervane"));
  if (!readOnly.ok()) GTEST_SKIP() << "cannot make a read-only folder here";

  for (const std::string& path : {path_, existing}) {
    SCOPED_TRACE(path);
    Inventory store(path);
    EXPECT_FALSE(store.available());
    EXPECT_THAT(store.TakeNotices(), ElementsAre(AllOf(HasSubstr(path), HasSubstr("going on without it"))));
    // Every call then does nothing, and says nothing more.
    EXPECT_THAT(store.RecordRound(At(1), {Heard("02:00:00:00:00:02", {})}).newDevices, IsEmpty());
    EXPECT_FALSE(store.RecordPush({At(1), "", "", "test", "02:00:00:00:00:02", {}, "verified"}));
    EXPECT_THAT(store.Devices(), IsEmpty());
    EXPECT_THAT(store.Pushes(), IsEmpty());
    EXPECT_THAT(store.TakeNotices(), IsEmpty());
  }
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(InventoryFile, AFileThatIsNoDatabaseIsSetAside) {
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
  const std::string garbage(10000, '\x5a');
  WriteBytes(path_, garbage);

  Inventory store(path_);
  ASSERT_TRUE(store.available());
  const auto notices = store.TakeNotices();
  ASSERT_THAT(notices, ElementsAre(HasSubstr("was damaged: set aside as " + path_ + ".damaged-")));
  // The name it was set aside under is in the message, with the bytes as they were.
  const std::string aside = notices[0].substr(notices[0].find(path_ + ".damaged-"));
  const std::string asideName = aside.substr(0, aside.find(','));
  EXPECT_EQ(garbage, ReadBytes(asideName));
  // A fresh file takes its place.
  store.RecordRound(At(0), {Heard("02:00:00:00:00:01", {{"ip", "10.0.0.1"}})});
  EXPECT_THAT(store.Devices(), SizeIs(1));
  EXPECT_EQ("ok\n", IntegrityOf(path_));
}

TEST_F(InventoryFile, ADamagedPageIsFoundAtOpeningAndTheFileSetAside) {
  {
    Inventory store(path_);
    std::vector<HeardDevice> many;
    for (int i = 0; i < 3000; ++i) many.push_back(Heard("02:00:00:00:" + std::to_string(10000 + i), {{"ip", "10.1"}}));
    store.RecordRound(At(0), many);
  }  // the last connection writes the log back into the file
  ASSERT_EQ("ok\n", IntegrityOf(path_));
  {
    // Scribble over a page in the middle of the devices' tree.
    std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096 * 6);
    const std::string scribble(2000, '\xee');
    f.write(scribble.data(), static_cast<std::streamsize>(scribble.size()));
  }
  ASSERT_NE("ok\n", IntegrityOf(path_));

  Inventory store(path_);
  ASSERT_TRUE(store.available());
  EXPECT_THAT(store.TakeNotices(), ElementsAre(HasSubstr("was damaged")));
  EXPECT_THAT(store.Devices(), IsEmpty());
  EXPECT_EQ("ok\n", IntegrityOf(path_));
}

// A disk that fills up while the program runs: the round is not written, the
// program is told once and goes on; what was written before stays whole.
TEST_F(InventoryFile, AFullDiskStopsTheStoreNotTheProgram) {
  Inventory store(path_);
  store.RecordRound(At(0), {Heard("02:00:00:00:00:01", {{"ip", "10.0.0.1"}})});
  ASSERT_TRUE(store.available());

  std::vector<HeardDevice> many;
  for (int i = 0; i < 20000; ++i) many.push_back(Heard("02:00:00:01:" + std::to_string(10000 + i), {{"ip", "10.2"}}));
  rlimit saved{};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 256 * 1024;  // files stop growing here, as on a full disk
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
  const RoundResult result = store.RecordRound(At(1), many);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);

  EXPECT_THAT(result.newDevices, IsEmpty());
  EXPECT_FALSE(store.available());
  EXPECT_THAT(store.TakeNotices(), ElementsAre(HasSubstr("cannot be written")));
  store.RecordRound(At(2), many);
  EXPECT_THAT(store.TakeNotices(), IsEmpty());

  EXPECT_EQ("ok\n", IntegrityOf(path_));
  Inventory after(path_);
  EXPECT_THAT(Macs(after.Devices()), ElementsAre("02:00:00:00:00:01"));
}

// Another program holds the file past the wait: that write is lost and told
// once, but the store goes on and the next write, the file free again, is kept.
TEST_F(InventoryFile, AFileHeldByAnotherProgramLosesOnlyTheWritesMeanwhile) {
  Inventory store(path_);
  ASSERT_TRUE(store.available());
  store.SetBusyTimeout(std::chrono::milliseconds(1));
  const PushEntry push{At(0), "ana", "desk", "tervane", "02:00:00:00:00:0a", {}, "verified"};
  {
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    holder.setDatabaseName(QString::fromStdString(path_));
    ASSERT_TRUE(holder.open());
    QSqlQuery q(holder);
    ASSERT_TRUE(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
    EXPECT_THAT(store.RecordRound(At(1), {Heard("02:00:00:00:00:0a", {{"ip", "10.0.0.1"}})}).newDevices, IsEmpty());
    EXPECT_FALSE(store.RecordPush(push));
    EXPECT_TRUE(store.available());
    EXPECT_THAT(store.TakeNotices(), ElementsAre(HasSubstr("is held by another program")));
    ASSERT_TRUE(q.exec(QStringLiteral("COMMIT")));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("holder"));
  EXPECT_THAT(store.RecordRound(At(2), {Heard("02:00:00:00:00:0a", {{"ip", "10.0.0.1"}})}).newDevices, SizeIs(1));
  EXPECT_TRUE(store.RecordPush(push));
  EXPECT_THAT(store.TakeNotices(), IsEmpty());
  EXPECT_THAT(store.Pushes(), SizeIs(1));
}

TEST_F(InventoryFile, APathThatIsNoFileIsNotOpened) {
  std::filesystem::create_directories(path_);  // a folder where the file should be
  const std::string fifo = dir_.file("fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const std::string underFile = dir_.Write("plain", "x") + "/inventory.sqlite";
  for (const std::string& path : {path_, fifo, underFile, std::string()}) {
    SCOPED_TRACE(path);
    Inventory store(path);
    EXPECT_FALSE(store.available());
    EXPECT_THAT(store.TakeNotices(), ElementsAre(HasSubstr("going on without it")));
  }
}

TEST(InventoryPath, FollowsTheDataHome) {
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::string saved = data ? data : "";
  ::setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ("/srv/data/tervane/inventory.sqlite", Inventory::DefaultPath());
  // A relative one does not count.
  ::setenv("XDG_DATA_HOME", "data", 1);
  ::setenv("HOME", "/home/ana", 1);
  EXPECT_EQ("/home/ana/.local/share/tervane/inventory.sqlite", Inventory::DefaultPath());
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ("/home/ana/.local/share/tervane/inventory.sqlite", Inventory::DefaultPath());
  if (data) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}
