// Programs writing one inventory file at once, and a program killed in the
// middle of a round: the file stays whole and each round is all or nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <fstream>
#include <future>
#include <thread>

#include "Inventory.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "WaitUntil.h"

using namespace tervane::inventory;
using namespace tervane::testing;

namespace {

std::string IntegrityOf(const std::string& path) {
  ProcessResult r = RunProcess({"/usr/bin/sqlite3", path, "pragma integrity_check"});
  return r.out + r.err;
}

// A writer started in the background, its standard output going to a file.
class Writer {
 public:
  Writer(const std::string& file, const std::string& prefix, int rounds, int devices, const std::string& out)
      : out_(out) {
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen(out.c_str(), "w", stdout);
      ::execl(INVENTORY_WRITER_PATH, INVENTORY_WRITER_PATH, file.c_str(), prefix.c_str(),
              std::to_string(rounds).c_str(), std::to_string(devices).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Writer() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Printed(const std::string& line) const {
    std::ifstream in(out_);
    std::string l;
    while (std::getline(in, l)) {
      if (l == line) return true;
    }
    return false;
  }
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    Wait();
  }

 private:
  std::string out_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Values of one column over the devices table, counted.
std::map<QString, int> Distinct(const std::string& path, const QString& column) {
  std::map<QString, int> out;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
    db.setDatabaseName(QString::fromStdString(path));
    if (db.open()) {
      QSqlQuery q(db);
      if (q.exec(QStringLiteral("SELECT %1, COUNT(*) FROM devices GROUP BY %1").arg(column))) {
        while (q.next()) out[q.value(0).toString()] = q.value(1).toInt();
      }
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("peek"));
  return out;
}

}  // namespace

TEST(InventoryProcesses, TwoProgramsWriteAtOnce) {
  TempDir dir("inventory-two");
  const std::string file = dir.file("inventory.sqlite");
  // Both start on a file that does not exist yet, and both write every round.
  Writer a(file, "02:aa", 15, 2000, dir.file("a.out"));
  Writer b(file, "02:bb", 15, 2000, dir.file("b.out"));
  EXPECT_EQ(0, a.Wait());
  EXPECT_EQ(0, b.Wait());
  EXPECT_EQ("ok\n", IntegrityOf(file));
  Inventory store(file);
  const auto devices = store.Devices();
  EXPECT_EQ(4000u, devices.size());
  // Every round of both is there: 14 changes of name for each device.
  EXPECT_EQ(4000u * 14, [&] {
    std::size_t fields = 0;
    for (const auto& c : store.Changes()) fields += c.fields.size();
    return fields;
  }());
}

// The moment two programs start together: one has just made the file and holds
// its first write while the other opens it.
TEST(InventoryProcesses, OpensAFileAnotherProgramIsStillSettingUp) {
  TempDir dir("inventory-setup");
  const std::string file = dir.file("inventory.sqlite");
  std::promise<void> held;
  // A QThread, so that Qt's own data of the thread goes with it.
  std::unique_ptr<QThread> other(QThread::create([&] {
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
      db.setDatabaseName(QString::fromStdString(file));
      EXPECT_TRUE(db.open());
      QSqlQuery q(db);
      EXPECT_TRUE(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
      EXPECT_TRUE(q.exec(QStringLiteral("CREATE TABLE first_write (x)")));
      held.set_value();  // also after a failure, so that the test ends
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_TRUE(q.exec(QStringLiteral("COMMIT")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
  }));
  other->start();
  held.get_future().wait();
  Inventory store(file);
  other->wait();
  EXPECT_TRUE(store.available());
  EXPECT_TRUE(store.TakeNotices().empty());
  store.RecordRound(Clock::now(), {{"02:00:5e:00:00:01", "eth0", {{"ip", "10.0.0.1"}}}});
  EXPECT_EQ(1u, store.Devices().size());
}

TEST(InventoryProcesses, AProgramKilledInTheMiddleOfARoundLeavesTheFileWhole) {
  TempDir dir("inventory-kill");
  const std::string file = dir.file("inventory.sqlite");
  // Killed at a third, two thirds and the end of a round's time after it began.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Writer w(file, "02:cc", 1000, 10000, dir.file("w" + std::to_string(attempt)));
    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(WaitUntil([&] { return w.Printed("begin 1"); }, 60000));
    const auto begun = Clock::now();
    ASSERT_TRUE(WaitUntil([&] { return w.Printed("done 1"); }, 60000));
    const auto round = Clock::now() - begun;
    ASSERT_TRUE(WaitUntil([&] { return w.Printed("begin 2"); }, 60000));
    std::this_thread::sleep_for(round * attempt / 3);
    w.Kill();

    EXPECT_EQ("ok\n", IntegrityOf(file));
    // A round is all or nothing: every device has the same name and last-seen time.
    EXPECT_EQ(1u, Distinct(file, "settings").size());
    EXPECT_EQ(1u, Distinct(file, "last_seen").size());
    Inventory store(file);
    EXPECT_TRUE(store.available());
    EXPECT_TRUE(store.TakeNotices().empty());
    EXPECT_EQ(10000u, store.Devices().size());
  }
}
