#include "Schema.h"

#include <QSqlQuery>

namespace tervane::inventory {

const std::vector<Migration>& Migrations() {
  // Times are milliseconds since 1970-01-01 UTC. MACs are kept twice: mac_key
  // (MacKey: letter case and surrounding white space aside) names the device,
  // mac is its own text for display. Device texts are Latin-1, stored as text.
  static const std::vector<Migration> steps = {
      {1,
       {
           "CREATE TABLE devices ("
           " mac_key TEXT PRIMARY KEY,"
           " mac TEXT NOT NULL,"
           " first_seen INTEGER NOT NULL,"
           " last_seen INTEGER NOT NULL,"
           " interface TEXT NOT NULL,"
           // A JSON object of the fields the last reply carried: {"ip": "10.0.0.2", ...}
           " settings TEXT NOT NULL)",
           // One row per field of a change; the fields of one change share time and mac_key.
           "CREATE TABLE changes ("
           " id INTEGER PRIMARY KEY,"
           " time INTEGER NOT NULL,"
           " mac_key TEXT NOT NULL,"
           " mac TEXT NOT NULL,"
           " field TEXT NOT NULL,"
           " old_value TEXT NOT NULL,"
           " new_value TEXT NOT NULL)",
           "CREATE INDEX changes_by_device ON changes (mac_key, time)",
           "CREATE INDEX changes_by_time ON changes (time)",
           "CREATE TABLE pushes ("
           " id INTEGER PRIMARY KEY,"
           " time INTEGER NOT NULL,"
           " login TEXT NOT NULL,"
           " host TEXT NOT NULL,"
           " program TEXT NOT NULL,"
           " mac_key TEXT NOT NULL,"
           " mac TEXT NOT NULL,"
           " outcome TEXT NOT NULL)",
           "CREATE INDEX pushes_by_device ON pushes (mac_key, time)",
           "CREATE INDEX pushes_by_time ON pushes (time)",
           "CREATE TABLE push_fields ("
           " push_id INTEGER NOT NULL REFERENCES pushes (id),"
           " seq INTEGER NOT NULL,"
           " field TEXT NOT NULL,"
           " old_value TEXT NOT NULL,"
           " new_value TEXT NOT NULL,"
           " PRIMARY KEY (push_id, seq)) WITHOUT ROWID",
       }},
  };
  return steps;
}

int CurrentVersion(const std::vector<Migration>& steps) { return steps.empty() ? 0 : steps.back().version; }

namespace {

bool ReadVersion(QSqlQuery& q, int& version) {
  if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) return false;
  version = q.value(0).toInt();
  q.finish();
  return true;
}

}  // namespace

MigrateResult Migrate(QSqlDatabase& db, const std::vector<Migration>& steps, int& fileVersion, QSqlError& error) {
  const int target = CurrentVersion(steps);
  QSqlQuery q(db);
  // Most opens find the file up to date and need no write lock.
  if (!ReadVersion(q, fileVersion)) {
    error = q.lastError();
    return MigrateResult::Failed;
  }
  if (fileVersion == target) return MigrateResult::Done;
  if (fileVersion > target) return MigrateResult::Newer;

  if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
    error = q.lastError();
    return MigrateResult::Failed;
  }
  auto fail = [&] {
    error = q.lastError();
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return MigrateResult::Failed;
  };
  // Another program may have brought it up to date since the first look.
  if (!ReadVersion(q, fileVersion)) return fail();
  if (fileVersion > target) {
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return MigrateResult::Newer;
  }
  for (const Migration& step : steps) {
    if (step.version <= fileVersion) continue;
    for (std::string_view statement : step.statements) {
      if (!q.exec(QString::fromUtf8(statement.data(), static_cast<qsizetype>(statement.size())))) return fail();
    }
  }
  // A pragma takes no bound value.
  if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(target))) return fail();
  if (!q.exec(QStringLiteral("COMMIT"))) return fail();
  return MigrateResult::Done;
}

}  // namespace tervane::inventory
