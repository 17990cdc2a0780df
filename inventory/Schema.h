#pragma once
// The inventory file's tables and how an older file is brought up to date.
// The file's version is SQLite's user_version: 0 for a new file, then the
// version of the last step applied.

#include <QSqlDatabase>
#include <QSqlError>
#include <string_view>
#include <vector>

namespace tervane::inventory {

// One step from version `version - 1` to `version`: statements run in order.
struct Migration {
  int version = 0;
  std::vector<std::string_view> statements;
};

// The steps of this program, in order; the last one's version is the one it writes.
const std::vector<Migration>& Migrations();
int CurrentVersion(const std::vector<Migration>& steps = Migrations());

enum class MigrateResult { Done, Newer, Failed };

// Brings the file of `db` to the last step's version in one write transaction,
// so that two programs opening a new file at once make its tables once. Newer:
// the file is of a later version than the steps know (it is left as it is).
// Failed: `error` says why, and the file is left at its version. `fileVersion`
// is the version the file was found at.
MigrateResult Migrate(QSqlDatabase& db, const std::vector<Migration>& steps, int& fileVersion, QSqlError& error);

}  // namespace tervane::inventory
