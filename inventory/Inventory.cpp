#include "Inventory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "MacText.h"
#include "Schema.h"

namespace tervane::inventory {
namespace {

// SQLite's primary result codes that the store acts on.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

constexpr char kUnitSeparator = '\x1f';

// How long a write waits for another program's transaction to end.
constexpr int kBusyTimeoutMs = 5000;

long long Millis(Time t) { return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count(); }
Time FromMillis(long long ms) {
  return Time(std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(ms)));
}

// Device texts are Latin-1 bytes; the file holds them as text.
QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
std::string DeviceText(const QVariant& v) { return v.toString().toLatin1().toStdString(); }
QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string SystemText(const QVariant& v) { return v.toString().toUtf8().toStdString(); }

// Latin-1 bytes as the inside of a JSON string, written as UTF-8.
void AppendJsonChars(std::string& out, std::string_view latin1) {
  for (unsigned char c : latin1) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

void AppendJsonString(std::string& out, std::string_view latin1) {
  out += '"';
  AppendJsonChars(out, latin1);
  out += '"';
}

// The stored form of settings: one JSON object, the fields in name order, so
// equal settings are equal texts and a round compares them in SQL.
std::string SettingsText(const Settings& settings) {
  std::string out = "{";
  for (const auto& [field, value] : settings) {
    if (out.size() > 1) out += ',';
    AppendJsonString(out, field);
    out += ':';
    AppendJsonString(out, value);
  }
  return out + "}";
}

// Reads a JSON string at `at` (UTF-8) as Latin-1 into `out`: the strings
// SettingsText writes. False for anything else (other escapes, characters
// beyond Latin-1), which the general reader then takes.
bool ReadPlainString(const QByteArray& text, qsizetype& at, std::string& out) {
  if (at >= text.size() || text[at] != '"') return false;
  for (++at; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"') {
      ++at;
      return true;
    }
    if (c == '\\') {
      if (++at >= text.size()) return false;
      const char e = text[at];
      if (e == '"' || e == '\\' || e == '/') {
        out += e;
      } else if (e == 'u' && at + 4 < text.size() && text[at + 1] == '0' && text[at + 2] == '0' &&
                 std::isxdigit(static_cast<unsigned char>(text[at + 3])) &&
                 std::isxdigit(static_cast<unsigned char>(text[at + 4]))) {
        out += static_cast<char>(text.mid(at + 3, 2).toInt(nullptr, 16));
        at += 4;
      } else {
        return false;
      }
    } else if (c >= 0x20 && c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && at + 1 < text.size() &&
               (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80) {
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[++at]) & 0x3F));
    } else {
      return false;
    }
  }
  return false;
}

// The object of strings SettingsText writes, read without building a JSON
// document: a start-up reads one per known device.
bool ReadPlainSettings(const QByteArray& text, Settings& settings) {
  qsizetype at = 0;
  if (text.isEmpty() || text[0] != '{') return false;
  ++at;
  if (at < text.size() && text[at] == '}') return at + 1 == text.size();
  for (;;) {
    std::string field, value;
    if (!ReadPlainString(text, at, field) || at >= text.size() || text[at++] != ':' ||
        !ReadPlainString(text, at, value) || at >= text.size())
      return false;
    settings[std::move(field)] = std::move(value);
    const char next = text[at++];
    if (next == '}') return at == text.size();
    if (next != ',') return false;
  }
}

// Whatever wrote the text (this program, an older one, a person with sqlite3),
// the string members are the settings; anything else is passed over.
Settings SettingsOf(const QString& text) {
  Settings settings;
  const QByteArray utf8 = text.toUtf8();
  if (ReadPlainSettings(utf8, settings)) return settings;
  settings.clear();
  const QJsonObject object = QJsonDocument::fromJson(utf8).object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it->isString()) settings[it.key().toLatin1().toStdString()] = it->toString().toLatin1().toStdString();
  }
  return settings;
}

std::vector<FieldChange> Differences(const Settings& before, const Settings& after) {
  std::vector<FieldChange> out;
  auto b = before.begin();
  auto a = after.begin();
  // Both maps are in name order: walk them together.
  while (b != before.end() || a != after.end()) {
    if (a == after.end() || (b != before.end() && b->first < a->first)) {
      out.push_back({b->first, b->second, {}});
      ++b;
    } else if (b == before.end() || a->first < b->first) {
      out.push_back({a->first, {}, a->second});
      ++a;
    } else {
      if (a->second != b->second) out.push_back({a->first, b->second, a->second});
      ++a;
      ++b;
    }
  }
  return out;
}

int NativeCode(const QSqlError& e) { return e.nativeErrorCode().toInt(); }
// Another program holds the file (extended codes carry the primary one in
// their low byte).
bool IsBusy(const QSqlError& e) {
  const int code = NativeCode(e) & 0xFF;
  return code == kSqliteBusy || code == kSqliteLocked;
}
bool IsDamage(const QSqlError& e) {
  const int code = NativeCode(e);
  return code == kSqliteCorrupt || code == kSqliteNotADatabase;
}
std::string Reason(const QSqlError& e) {
  QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
  return text.toUtf8().toStdString();
}

// Makes the folders of `path` that are missing, readable by their owner only
// (they hold what a user's programs keep about the network).
bool MakeFolders(const std::string& path, std::string& error) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  const std::string folder = path.substr(0, slash);
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    error = folder + " is not a folder";
    return false;
  }
  if (!MakeFolders(folder, error)) return false;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make the folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::atomic<int> connectionCount{0};

}  // namespace

struct Inventory::Db {
  QString name;
  QSqlDatabase db;
  ~Db() {
    db.close();
    db = QSqlDatabase();  // the connection is removed only when no handle is left
    QSqlDatabase::removeDatabase(name);
  }
};

std::string Inventory::DefaultPath() {
  std::string base;
  // Relative values are to be ignored.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    base = data;
  } else {
    std::string home;
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] != '\0') {
      home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
      home = pw->pw_dir;
    }
    base = home + "/.local/share";
  }
  return base + "/tervane/inventory.sqlite";
}

Inventory::Inventory(std::string path) : path_(std::move(path)) { Open(); }

Inventory::~Inventory() = default;

bool Inventory::available() const { return db_ != nullptr; }

std::vector<std::string> Inventory::TakeNotices() { return std::exchange(notices_, {}); }

void Inventory::GiveUp(const std::string& what) {
  notices_.push_back(what + "; going on without it");
  db_.reset();
}

void Inventory::WriteFailed(const std::string& what, const std::string& reason, bool busy) {
  if (!busy) {
    GiveUp(reason);
    return;
  }
  if (busyTold_) return;
  busyTold_ = true;
  notices_.push_back("the inventory " + path_ + " is held by another program: " + what +
                     " was not recorded (the next one is tried)");
}

void Inventory::SetBusyTimeout(std::chrono::milliseconds wait) {
  if (db_) QSqlQuery(db_->db).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(wait.count()));
}

void Inventory::Open() {
  std::string error;
  if (path_.empty()) {
    GiveUp("the inventory has no file name");
    return;
  }
  struct stat st {};
  // SQLite would open a pipe or a device as readily as a file, and wait on it.
  if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    GiveUp("the inventory " + path_ + " is not a regular file");
    return;
  }
  if (!MakeFolders(path_, error)) {
    GiveUp("the inventory cannot be opened: " + error);
    return;
  }

  // Opens the file and brings it up to date; false with the error.
  auto connect = [this](QSqlError& failure, MigrateResult& migrated, int& fileVersion) {
    db_ = std::make_unique<Db>();
    db_->name = QStringLiteral("tervane-inventory-%1").arg(++connectionCount);
    db_->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), db_->name);
    db_->db.setDatabaseName(QString::fromStdString(path_));
    db_->db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    migrated = MigrateResult::Failed;
    if (!db_->db.open()) {
      failure = db_->db.lastError();
      return false;
    }
    QSqlQuery q(db_->db);
    // WAL lets Tervane and tervanectl write at once and a reader never waits;
    // NORMAL syncing loses nothing a program's crash could lose.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !q.next()) {
      failure = q.lastError();
      return false;
    }
    if (q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
      failure = QSqlError(QStringLiteral("cannot use a write-ahead log"), {}, QSqlError::ConnectionError);
      return false;
    }
    if (!q.exec(QStringLiteral("PRAGMA synchronous = NORMAL"))) {
      failure = q.lastError();
      return false;
    }
    // A damaged page shows here, before anything is written on top of it.
    if (!q.exec(QStringLiteral("PRAGMA quick_check(1)")) || !q.next()) {
      failure = q.lastError();
      return false;
    }
    if (q.value(0).toString() != QStringLiteral("ok")) {
      failure = QSqlError(q.value(0).toString(), {}, QSqlError::StatementError, QString::number(kSqliteCorrupt));
      return false;
    }
    q.finish();
    migrated = Migrate(db_->db, Migrations(), fileVersion, failure);
    return migrated == MigrateResult::Done;
  };

  QSqlError failure;
  MigrateResult migrated = MigrateResult::Failed;
  int fileVersion = 0;
  // Turning a file over to the write-ahead log answers "busy" at once, without
  // the busy timeout's wait, while another program opens or writes it: two
  // programs started together would have one going on without the store.
  const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  while (!connect(failure, migrated, fileVersion)) {
    if (!IsBusy(failure) || std::chrono::steady_clock::now() >= giveUpAt) break;
    db_.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (migrated == MigrateResult::Done) return;
  if (migrated == MigrateResult::Newer) {
    GiveUp("the inventory " + path_ + " was written by a newer version (schema " + std::to_string(fileVersion) +
           ", this one knows up to " + std::to_string(CurrentVersion()) + ")");
    return;
  }
  if (!IsDamage(failure)) {
    GiveUp("the inventory cannot be opened: " + path_ + ": " + Reason(failure));
    return;
  }

  // Damaged: keep it for whoever wants to look, and start again.
  db_.reset();
  const std::string stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
  std::string aside = path_ + ".damaged-" + stamp;
  for (int n = 2; ::access(aside.c_str(), F_OK) == 0; ++n)
    aside = path_ + ".damaged-" + stamp + "-" + std::to_string(n);
  if (::rename(path_.c_str(), aside.c_str()) != 0) {
    GiveUp("the inventory " + path_ + " is damaged and cannot be set aside: " + std::strerror(errno));
    return;
  }
  // Its log belongs to it, not to the fresh file.
  ::rename((path_ + "-wal").c_str(), (aside + "-wal").c_str());
  ::unlink((path_ + "-shm").c_str());
  notices_.push_back("the inventory " + path_ + " was damaged: set aside as " + aside + ", a fresh one started");
  if (!connect(failure, migrated, fileVersion))
    GiveUp("the inventory cannot be opened: " + path_ + ": " + Reason(failure));
}

RoundResult Inventory::RecordRound(Time when, const std::vector<HeardDevice>& heard) {
  RoundResult result;
  if (!db_ || heard.empty()) return result;

  // One entry per device, the later reply winning, in the order first heard.
  std::vector<const HeardDevice*> devices;
  std::vector<std::string> keys;
  std::unordered_map<std::string, std::size_t> indexOf;
  devices.reserve(heard.size());
  keys.reserve(heard.size());
  indexOf.reserve(heard.size());
  for (const HeardDevice& d : heard) {
    std::string key = MacKey(d.mac);
    auto [it, added] = indexOf.try_emplace(key, devices.size());
    if (added) {
      devices.push_back(&d);
      keys.push_back(std::move(key));
    } else {
      devices[it->second] = &d;
    }
  }
  // The round as one JSON object, MacKey to "mac US interface US settings"
  // (US: the unit separator), one string to compare with the stored row's.
  // Under one key the MAC texts differ where they differ, and the settings
  // text holds no US, so equal strings are equal rows.
  std::vector<std::string> texts;
  texts.reserve(devices.size());
  std::string round;
  round.reserve(devices.size() * 200);
  round += '{';
  const std::string_view separator(&kUnitSeparator, 1);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    texts.push_back(SettingsText(devices[i]->settings));
    if (i) round += ',';
    AppendJsonString(round, keys[i]);
    round += ":\"";
    AppendJsonChars(round, devices[i]->mac);
    AppendJsonChars(round, separator);
    AppendJsonChars(round, devices[i]->interface);
    AppendJsonChars(round, separator);
    AppendJsonChars(round, texts[i]);
    round += '"';
  }
  round += '}';
  // Bound as bytes and read as text: a round's megabytes are not turned
  // into UTF-16 and back on the way.
  const QByteArray roundText = QByteArray::fromRawData(round.data(), static_cast<qsizetype>(round.size()));
  const long long t = Millis(when);

  QSqlDatabase& db = db_->db;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  auto fail = [&](const QSqlError& e) {
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    WriteFailed(
        "a round",
        (IsDamage(e) ? "the inventory " + path_ + " is damaged (" + Reason(e) + "; it is set aside when next opened)"
                     : "the inventory cannot be written: " + path_ + ": " + Reason(e)),
        IsBusy(e));
    return RoundResult{};
  };
  if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return fail(q.lastError());

  // Only the devices that are new, or whose text, interface or settings
  // differ, come back: a round of unchanged devices costs two statements.
  // A device another program heard after this round began keeps what it
  // heard: a round written late must not undo a newer one.
  struct Differing {
    std::size_t index;
    bool known;
    QString settings;
  };
  std::vector<Differing> differing;
  q.prepare(
      QStringLiteral("SELECT h.key, d.mac_key IS NOT NULL, d.settings FROM json_each(CAST(? AS TEXT)) AS h"
                     " LEFT JOIN devices AS d ON d.mac_key = h.key"
                     " WHERE d.mac_key IS NULL OR (d.last_seen <= ?"
                     " AND d.mac || char(31) || d.interface || char(31) || d.settings IS NOT h.value)"));
  q.addBindValue(roundText);
  q.addBindValue(t);
  if (!q.exec()) return fail(q.lastError());
  while (q.next()) {
    auto it = indexOf.find(DeviceText(q.value(0)));
    if (it != indexOf.end()) differing.push_back({it->second, q.value(1).toBool(), q.value(2).toString()});
  }
  if (q.lastError().isValid()) return fail(q.lastError());
  q.finish();

  q.prepare(
      QStringLiteral("UPDATE devices SET last_seen = MAX(last_seen, ?)"
                     " WHERE mac_key IN (SELECT key FROM json_each(CAST(? AS TEXT)))"));
  q.addBindValue(t);
  q.addBindValue(roundText);
  if (!q.exec()) return fail(q.lastError());

  QSqlQuery insert(db), update(db), change(db);
  insert.prepare(QStringLiteral(
      "INSERT INTO devices (mac_key, mac, first_seen, last_seen, interface, settings) VALUES (?, ?, ?, ?, ?, ?)"));
  update.prepare(QStringLiteral("UPDATE devices SET mac = ?, interface = ?, settings = ? WHERE mac_key = ?"));
  change.prepare(QStringLiteral(
      "INSERT INTO changes (time, mac_key, mac, field, old_value, new_value) VALUES (?, ?, ?, ?, ?, ?)"));
  for (const Differing& d : differing) {
    const HeardDevice& h = *devices[d.index];
    const QString key = Latin1(keys[d.index]);
    const QString settings = QString::fromUtf8(texts[d.index].data(), static_cast<qsizetype>(texts[d.index].size()));
    if (!d.known) {
      insert.addBindValue(key);
      insert.addBindValue(Latin1(h.mac));
      insert.addBindValue(t);
      insert.addBindValue(t);
      insert.addBindValue(Latin1(h.interface));
      insert.addBindValue(settings);
      if (!insert.exec()) return fail(insert.lastError());
      result.newDevices.push_back(h.mac);
      continue;
    }
    update.addBindValue(Latin1(h.mac));
    update.addBindValue(Latin1(h.interface));
    update.addBindValue(settings);
    update.addBindValue(key);
    if (!update.exec()) return fail(update.lastError());
    // Another program's spelling of the same settings is no change.
    std::vector<FieldChange> fields = Differences(SettingsOf(d.settings), h.settings);
    if (fields.empty()) continue;
    for (const FieldChange& f : fields) {
      change.addBindValue(t);
      change.addBindValue(key);
      change.addBindValue(Latin1(h.mac));
      change.addBindValue(Latin1(f.field));
      change.addBindValue(Latin1(f.before));
      change.addBindValue(Latin1(f.after));
      if (!change.exec()) return fail(change.lastError());
    }
    result.changes.push_back({h.mac, when, std::move(fields)});
  }
  if (!q.exec(QStringLiteral("COMMIT"))) return fail(q.lastError());
  busyTold_ = false;
  return result;
}

bool Inventory::RecordPush(const PushEntry& push) {
  if (!db_) return false;
  QSqlDatabase& db = db_->db;
  QSqlQuery q(db);
  auto fail = [&](const QSqlError& e) {
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    WriteFailed("a push", "the inventory cannot be written: " + path_ + ": " + Reason(e), IsBusy(e));
    return false;
  };
  if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return fail(q.lastError());
  q.prepare(QStringLiteral(
      "INSERT INTO pushes (time, login, host, program, mac_key, mac, outcome) VALUES (?, ?, ?, ?, ?, ?, ?)"));
  q.addBindValue(Millis(push.when == Time{} ? Clock::now() : push.when));
  q.addBindValue(Utf8(push.login.empty() ? ThisLogin() : push.login));
  q.addBindValue(Utf8(push.host.empty() ? ThisHost() : push.host));
  q.addBindValue(Utf8(push.program));
  q.addBindValue(Latin1(MacKey(push.mac)));
  q.addBindValue(Latin1(push.mac));
  q.addBindValue(Utf8(push.outcome));
  if (!q.exec()) return fail(q.lastError());
  const qlonglong id = q.lastInsertId().toLongLong();
  q.prepare(
      QStringLiteral("INSERT INTO push_fields (push_id, seq, field, old_value, new_value) VALUES (?, ?, ?, ?, ?)"));
  for (std::size_t i = 0; i < push.fields.size(); ++i) {
    q.addBindValue(id);
    q.addBindValue(static_cast<qlonglong>(i));
    q.addBindValue(Latin1(push.fields[i].field));
    q.addBindValue(Latin1(push.fields[i].before));
    q.addBindValue(Latin1(push.fields[i].after));
    if (!q.exec()) return fail(q.lastError());
  }
  if (!q.exec(QStringLiteral("COMMIT"))) return fail(q.lastError());
  busyTold_ = false;
  return true;
}

std::vector<KnownDevice> Inventory::Devices() {
  std::vector<KnownDevice> out;
  if (!db_) return out;
  QSqlQuery q(db_->db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT mac, first_seen, last_seen, interface, settings FROM devices ORDER BY mac_key"))) {
    GiveUp("the inventory cannot be read: " + path_ + ": " + Reason(q.lastError()));
    return out;
  }
  while (q.next()) {
    KnownDevice& d = out.emplace_back();
    d.mac = DeviceText(q.value(0));
    d.firstSeen = FromMillis(q.value(1).toLongLong());
    d.lastSeen = FromMillis(q.value(2).toLongLong());
    d.interface = DeviceText(q.value(3));
    d.settings = SettingsOf(q.value(4).toString());
  }
  if (q.lastError().isValid()) {
    GiveUp("the inventory cannot be read: " + path_ + ": " + Reason(q.lastError()));
    return {};
  }
  return out;
}

namespace {

// " WHERE ..." for a MAC and a time, with the values to bind in order.
QString Choice(const char* table, const std::string& mac, std::optional<Time> since, QVariantList& values) {
  QStringList where;
  if (!mac.empty()) {
    where << QStringLiteral("%1.mac_key = ?").arg(QLatin1String(table));
    values << Latin1(MacKey(mac));
  }
  if (since) {
    where << QStringLiteral("%1.time >= ?").arg(QLatin1String(table));
    values << Millis(*since);
  }
  return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
}

}  // namespace

std::vector<PushEntry> Inventory::Pushes(const std::string& mac, std::optional<Time> since) {
  std::vector<PushEntry> out;
  if (!db_) return out;
  QVariantList values;
  QSqlQuery q(db_->db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT p.id, p.time, p.login, p.host, p.program, p.mac, p.outcome,"
                           " f.field, f.old_value, f.new_value"
                           " FROM pushes AS p LEFT JOIN push_fields AS f ON f.push_id = p.id") +
            Choice("p", mac, since, values) + QStringLiteral(" ORDER BY p.time DESC, p.id DESC, f.seq"));
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) {
    GiveUp("the inventory cannot be read: " + path_ + ": " + Reason(q.lastError()));
    return out;
  }
  qlonglong last = -1;
  while (q.next()) {
    const qlonglong id = q.value(0).toLongLong();
    if (out.empty() || id != last) {
      PushEntry& p = out.emplace_back();
      p.when = FromMillis(q.value(1).toLongLong());
      p.login = SystemText(q.value(2));
      p.host = SystemText(q.value(3));
      p.program = SystemText(q.value(4));
      p.mac = DeviceText(q.value(5));
      p.outcome = SystemText(q.value(6));
      last = id;
    }
    if (!q.value(7).isNull())
      out.back().fields.push_back({DeviceText(q.value(7)), DeviceText(q.value(8)), DeviceText(q.value(9))});
  }
  return out;
}

std::vector<SettingsChange> Inventory::Changes(const std::string& mac, std::optional<Time> since) {
  std::vector<SettingsChange> out;
  if (!db_) return out;
  QVariantList values;
  QSqlQuery q(db_->db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT c.time, c.mac_key, c.mac, c.field, c.old_value, c.new_value FROM changes AS c") +
            Choice("c", mac, since, values) + QStringLiteral(" ORDER BY c.time DESC, c.mac_key, c.id"));
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) {
    GiveUp("the inventory cannot be read: " + path_ + ": " + Reason(q.lastError()));
    return out;
  }
  long long lastTime = 0;
  QString lastKey;
  while (q.next()) {
    const long long t = q.value(0).toLongLong();
    const QString key = q.value(1).toString();
    if (out.empty() || t != lastTime || key != lastKey) {
      out.push_back({DeviceText(q.value(2)), FromMillis(t), {}});
      lastTime = t;
      lastKey = key;
    }
    out.back().fields.push_back({DeviceText(q.value(3)), DeviceText(q.value(4)), DeviceText(q.value(5))});
  }
  return out;
}

std::string ThisLogin() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
  for (const char* name : {"LOGNAME", "USER"}) {
    if (const char* v = std::getenv(name); v != nullptr && v[0] != '\0') return v;
  }
  return std::to_string(::getuid());
}

std::string ThisHost() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace tervane::inventory
