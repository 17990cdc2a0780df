#include "HostHistory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>

#include "BoundedFile.h"

namespace tervane {

namespace {

constexpr QLatin1StringView kSection("MRU");
constexpr QLatin1StringView kEntriesKey("Entries");
constexpr QLatin1StringView kHostKeyPrefix("Host#");

QString HostKey(int index) { return kHostKeyPrefix + QString::number(index); }

// ---------------------------------------------------------------------------
// The INI text as QSettings reads and writes it.

bool IsIniSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One logical line: where it starts in the data, its length, and where its
// first '=' outside quotes lies (from the start of the line), or -1.
struct IniLine {
  std::size_t start = 0;
  std::size_t length = 0;
  std::ptrdiff_t equals = -1;
};

// The next logical line from `pos`, as QSettings splits them: white space
// before a line is skipped, a line starting with ';' is a comment, a line
// goes on past a line end inside quotes or after a backslash, and an unquoted
// ';' ends it. False at the end of the data.
bool NextIniLine(std::string_view data, std::size_t& pos, IniLine* line) {
  std::size_t start = pos;
  while (start < data.size() && IsIniSpace(data[start])) ++start;
  std::size_t i = start;
  bool inQuotes = false;
  std::ptrdiff_t equals = -1;
  bool ended = false;
  while (i < data.size() && !ended) {
    const char ch = data[i++];
    switch (ch) {
      case '=':
        if (!inQuotes && equals < 0) equals = static_cast<std::ptrdiff_t>(i - 1);
        break;
      case '\n':
      case '\r':
        if (i == start + 1) {
          ++start;
        } else if (!inQuotes) {
          --i;
          ended = true;
        }
        break;
      case '\\':
        // The next character is taken as it is; a backslash before a line
        // end continues the line.
        if (i < data.size()) {
          const char next = data[i++];
          if (i < data.size() && ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n'))) ++i;
        }
        break;
      case '"':
        inQuotes = !inQuotes;
        break;
      case ';':
        if (i == start + 1) {
          while (i < data.size() && data[i] != '\n' && data[i] != '\r') ++i;
          while (i < data.size() && IsIniSpace(data[i])) ++i;
          start = i;
        } else if (!inQuotes) {
          --i;
          ended = true;
        }
        break;
      default:
        break;
    }
  }
  pos = i;
  line->start = start;
  line->length = i - start;
  line->equals = equals < 0 ? -1 : equals - static_cast<std::ptrdiff_t>(start);
  return line->length > 0;
}

std::string_view Trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

int HexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// A key or section name: '\' stands for '/', %XX and %UXXXX for the
// character of that code.
QString UnescapeKey(std::string_view escaped) {
  const QString text = QString::fromUtf8(escaped.data(), static_cast<qsizetype>(escaped.size()));
  QString key;
  key.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    const QChar c = text.at(i);
    if (c == u'\\') {
      key += u'/';
      ++i;
      continue;
    }
    if (c != u'%' || i == text.size() - 1) {
      key += c;
      ++i;
      continue;
    }
    qsizetype first = i + 1;
    int digits = 2;
    if (text.at(first) == u'U') {
      ++first;
      digits = 4;
    }
    int code = 0;
    bool ok = first + digits <= text.size();
    for (int d = 0; ok && d < digits; ++d) {
      const int v = HexValue(text.at(first + d));
      ok = v >= 0;
      code = code * 16 + v;
    }
    if (!ok) {
      key += u'%';
      ++i;
      continue;
    }
    key += QChar(static_cast<char16_t>(code));
    i = first + digits;
  }
  return key;
}

QByteArray EscapeKey(const QString& key) {
  QByteArray escaped;
  for (const QChar c : key) {
    const char16_t u = c.unicode();
    if (u == '/') {
      escaped += '\\';
    } else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-' ||
               u == '.') {
      escaped += static_cast<char>(u);
    } else if (u <= 0xFF) {
      escaped += '%';
      escaped += QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
    } else {
      escaped += "%U";
      escaped += QByteArray::number(u, 16).toUpper().rightJustified(4, '0');
    }
  }
  return escaped;
}

// A value as QSettings reads it: quotes keep spaces and commas, backslash
// escapes (\n, \x41, \101...), an unquoted comma makes a list, unquoted
// trailing blanks are dropped.
struct IniValue {
  QString text;
  bool isList = false;
};

IniValue UnescapeValue(std::string_view raw) {
  IniValue value;
  QStringList items;
  QStringDecoder fromUtf8(QStringDecoder::Utf8);
  bool inQuotes = false;
  bool currentQuoted = false;
  // Unquoted blanks at the end of an item go, but not those written as
  // escapes or in quotes: only those after `keepFrom`. A value that ends in
  // the middle of an escape keeps them all.
  qsizetype keepFrom = 0;
  bool chopAtEnd = true;
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
    keepFrom = value.text.size();
  };
  const auto chopBlanks = [&value, &keepFrom] {
    while (value.text.size() > keepFrom && (value.text.back() == u' ' || value.text.back() == u'\t'))
      value.text.chop(1);
  };
  const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
  const auto isHex = [](char c) { return HexValue(QLatin1Char(c)) >= 0; };
  skipBlanks();
  while (i < raw.size()) {
    const char ch = raw[i];
    if (ch == '\\') {
      ++i;
      if (i >= raw.size()) {
        chopAtEnd = false;
        break;
      }
      const char e = raw[i++];
      static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                             {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                             {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
      bool simple = false;
      for (const auto& pair : kEscapes) {
        if (e == pair[0]) {
          value.text += QLatin1Char(pair[1]);
          simple = true;
          break;
        }
      }
      if (!simple && e == 'x' && i >= raw.size()) {
        chopAtEnd = false;
        break;
      }
      if (!simple && ((e == 'x' && isHex(raw[i])) || isOctal(e))) {
        // As many digits as follow; the code is taken in 16 bits.
        char16_t code = e == 'x' ? 0 : static_cast<char16_t>(e - '0');
        if (e == 'x') {
          while (i < raw.size() && isHex(raw[i]))
            code = static_cast<char16_t>(code * 16 + HexValue(QLatin1Char(raw[i++])));
        } else {
          while (i < raw.size() && isOctal(raw[i])) code = static_cast<char16_t>(code * 8 + (raw[i++] - '0'));
        }
        value.text += QChar(code);
        if (i >= raw.size()) {
          chopAtEnd = false;
          break;
        }
      } else if (!simple && (e == '\n' || e == '\r')) {
        // A line end after a backslash continues the value.
        if (i < raw.size() && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != e) ++i;
      }
      // Any other escaped character stands for nothing.
      keepFrom = value.text.size();
      continue;
    }
    if (ch == '"') {
      ++i;
      currentQuoted = true;
      inQuotes = !inQuotes;
      if (!inQuotes) skipBlanks();
      continue;
    }
    if (ch == ',' && !inQuotes) {
      if (!currentQuoted) chopBlanks();
      value.isList = true;
      items << value.text;
      value.text.clear();
      currentQuoted = false;
      ++i;
      skipBlanks();
      continue;
    }
    std::size_t j = i + 1;
    while (j < raw.size() && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',') ++j;
    value.text += fromUtf8(QByteArrayView(raw.data() + i, static_cast<qsizetype>(j - i)));
    i = j;
  }
  if (chopAtEnd && !currentQuoted) chopBlanks();
  if (value.isList) {
    items << value.text;
    value.text = items.join(u',');
  }
  return value;
}

// What QSettings' QVariant of the value gives as a string: a list and the
// forms for other types read as no text; "@@" stands for a leading '@'.
QString ValueText(const IniValue& value) {
  if (value.isList) return {};
  const QString& s = value.text;
  if (!s.startsWith(u'@')) return s;
  if (s.endsWith(u')')) {
    if (s.startsWith(QLatin1StringView("@ByteArray("))) return QString::fromUtf8(s.sliced(11).chopped(1).toLatin1());
    if (s.startsWith(QLatin1StringView("@String("))) return s.sliced(8).chopped(1);
    for (const char* other : {"@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point(", "@Invalid("})
      if (s.startsWith(QLatin1StringView(other))) return {};
  }
  return s.startsWith(QLatin1StringView("@@")) ? s.sliced(1) : s;
}

// A string value as QSettings writes it.
QByteArray EscapeValue(const QString& text) {
  QString s = text;
  if (s.contains(QChar::Null))
    s = QLatin1StringView("@String(") + s + u')';
  else if (s.startsWith(u'@'))
    s.prepend(u'@');
  QByteArray out;
  QStringEncoder toUtf8(QStringEncoder::Utf8);
  bool needsQuotes = false;
  bool escapeNextIfHexDigit = false;
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    if (u == ';' || u == ',' || u == '=') needsQuotes = true;
    // After \x.. or \0 a hex digit would be read as part of that escape.
    if (escapeNextIfHexDigit && HexValue(c) >= 0) {
      out += "\\x" + QByteArray::number(u, 16);
      continue;
    }
    escapeNextIfHexDigit = false;
    switch (u) {
      case '\0':
        out += "\\0";
        escapeNextIfHexDigit = true;
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      case '"':
      case '\\':
        out += '\\';
        out += static_cast<char>(u);
        break;
      default:
        if (u <= 0x1F) {
          out += "\\x" + QByteArray::number(u, 16);
          escapeNextIfHexDigit = true;
        } else {
          out += toUtf8(QStringView(&c, 1));
        }
    }
  }
  if (needsQuotes || (!out.isEmpty() && (out.front() == ' ' || out.back() == ' '))) out = '"' + out + '"';
  return out;
}

// The name of the section a header line opens: "" for General.
QString SectionName(std::string_view header) {
  std::size_t close = header.find(']');
  if (close == std::string_view::npos) close = header.size();
  const std::string_view name = Trimmed(header.substr(1, close - 1));
  const auto lower = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
  };
  if (lower(name, "general")) return {};
  if (lower(name, "%general"))
    return QString::fromLatin1(name.substr(1).data(), static_cast<qsizetype>(name.size() - 1));
  return UnescapeKey(name);
}

std::string_view WithoutBom(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes;
}

// The history's keys in every MRU section, the later of two equal keys
// winning, as in QSettings. Values are kept as they stand in the file and
// read only when needed: a history of 100,000 entries uses 25 of them.
struct HistoryKeys {
  std::optional<std::string_view> entries;
  // "Host#N" by N, for N written as QSettings writes it.
  std::unordered_map<std::int64_t, std::string_view> hosts;
  // Other keys that begin with "Host#" ("Host#07", "Host#x"): never read,
  // but counted among the host values, as QSettings lists them.
  QSet<QString> otherHostKeys;

  qsizetype HostKeyCount() const { return static_cast<qsizetype>(hosts.size()) + otherHostKeys.size(); }
};

// N of "Host#N" written with its '#' as QSettings escapes it, or as it is,
// and N in decimal without leading zeros; nullopt for any other key.
std::optional<std::int64_t> PlainHostNumber(std::string_view key) {
  for (const std::string_view prefix : {std::string_view("Host%23"), std::string_view("Host#")}) {
    if (key.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = key.substr(prefix.size());
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    std::int64_t n = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    return n;
  }
  return std::nullopt;
}

HistoryKeys ReadHistoryKeys(std::string_view bytes) {
  HistoryKeys keys;
  const std::string_view data = WithoutBom(bytes);
  bool inSection = false;
  std::size_t pos = 0;
  IniLine line;
  while (NextIniLine(data, pos, &line)) {
    const std::string_view text = data.substr(line.start, line.length);
    if (text.front() == '[') {
      inSection = SectionName(text) == kSection;
      continue;
    }
    if (!inSection || line.equals < 0) continue;
    const auto equals = static_cast<std::size_t>(line.equals);
    const std::string_view rawKey = Trimmed(text.substr(0, equals));
    const std::string_view value = text.substr(equals + 1);
    if (const auto n = PlainHostNumber(rawKey)) {
      keys.hosts[*n] = value;
      continue;
    }
    const QString key = UnescapeKey(rawKey);
    if (key == kEntriesKey) {
      keys.entries = value;
    } else if (key.startsWith(kHostKeyPrefix)) {
      // The same key written another way ("Ho%73t#1") is still that key.
      const QByteArray plain = key.toUtf8();
      if (const auto m = PlainHostNumber(std::string_view(plain.constData(), static_cast<std::size_t>(plain.size()))))
        keys.hosts[*m] = value;
      else
        keys.otherHostKeys.insert(key);
    }
  }
  return keys;
}

bool IsHostKey(const QString& key) {
  if (!key.startsWith(kHostKeyPrefix) || key.size() == kHostKeyPrefix.size()) return false;
  for (qsizetype i = kHostKeyPrefix.size(); i < key.size(); ++i)
    if (!key.at(i).isDigit()) return false;
  return true;
}

QString Folded(const QString& host) { return host.toCaseFolded(); }

// Adds `key`; false when it was there already.
bool Insert(QSet<QString>& set, const QString& key) {
  const qsizetype before = set.size();
  set.insert(key);
  return set.size() != before;
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

QString HistoryFilePath(const QString& organization, const QString& application) {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + organization + u'/' +
         application + QLatin1StringView(".conf");
}

void HistoryChanges::Remember(const QString& host) { changes_.push_back({host, true}); }

void HistoryChanges::Forget(const QString& host) { changes_.push_back({host, false}); }

int HistoryChanges::ForgottenCount() const {
  return static_cast<int>(
      std::count_if(changes_.cbegin(), changes_.cend(), [](const Change& c) { return !c.remembered; }));
}

QStringList HistoryChanges::ApplyTo(const QStringList& stored, int limit) const {
  QStringList hosts;
  QSet<QString> decided;
  for (auto c = changes_.rbegin(); c != changes_.rend(); ++c) {
    if (c->host.trimmed().isEmpty() || !Insert(decided, Folded(c->host))) continue;
    if (c->remembered) hosts << c->host;
  }
  for (const QString& host : stored)
    if (!host.trimmed().isEmpty() && Insert(decided, Folded(host))) hosts << host;
  if (hosts.size() > limit) hosts.resize(limit);
  return hosts;
}

QStringList ParseHistory(std::string_view bytes, int limit) {
  const HistoryKeys keys = ReadHistoryKeys(bytes);
  if (!keys.entries) return {};
  // A damaged count must not make the start wait for billions of empty
  // entries: no more are looked for than the section holds host values.
  const qsizetype count = std::min<qsizetype>(ValueText(UnescapeValue(*keys.entries)).toInt(), keys.HostKeyCount());

  QStringList hosts;
  QSet<QString> seen;
  for (qsizetype i = 0; i < count && hosts.size() < limit; ++i) {
    const auto found = keys.hosts.find(i);
    if (found == keys.hosts.end()) continue;
    const QString host = ValueText(UnescapeValue(found->second));
    if (host.trimmed().isEmpty() || !Insert(seen, Folded(host))) continue;
    hosts << host;
  }
  return hosts;
}

std::string WriteHistory(std::string_view bytes, const QStringList& hosts) {
  QByteArray section = "[MRU]\n";
  section += EscapeKey(kEntriesKey) + '=' + QByteArray::number(hosts.size()) + '\n';
  for (qsizetype i = 0; i < hosts.size(); ++i)
    section += EscapeKey(HostKey(static_cast<int>(i))) + '=' + EscapeValue(hosts.at(i)) + '\n';

  // The file in blocks, each from a section's header to the next one (the
  // first from the start); the MRU blocks give way to the new section, where
  // the first of them stood, keeping their keys of other names.
  const std::size_t bom = bytes.size() - WithoutBom(bytes).size();
  const std::string_view data = bytes.substr(bom);
  struct Block {
    std::size_t start;
    bool history;
  };
  std::vector<Block> blocks{{0, false}};
  QByteArray kept;
  std::size_t pos = 0;
  IniLine line;
  while (NextIniLine(data, pos, &line)) {
    const std::string_view text = data.substr(line.start, line.length);
    if (text.front() == '[') {
      blocks.push_back({line.start, SectionName(text) == kSection});
      continue;
    }
    if (!blocks.back().history || line.equals < 0) continue;
    const QString key = UnescapeKey(Trimmed(text.substr(0, static_cast<std::size_t>(line.equals))));
    if (key == kEntriesKey || IsHostKey(key)) continue;
    kept.append(text.data(), static_cast<qsizetype>(text.size()));
    kept += '\n';
  }
  section += kept;

  std::string out(bytes.substr(0, bom));
  bool written = false;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::size_t end = b + 1 < blocks.size() ? blocks[b + 1].start : data.size();
    if (!blocks[b].history) {
      out.append(data.substr(blocks[b].start, end - blocks[b].start));
      continue;
    }
    if (written) continue;
    out.append(section.constData(), static_cast<std::size_t>(section.size()));
    // QSettings puts an empty line before each section but the first.
    if (b + 1 < blocks.size()) out += '\n';
    written = true;
  }
  if (!written) {
    const bool onlyBom = out.size() == bom;
    if (!onlyBom && out.back() != '\n') out += '\n';
    if (!onlyBom) out += '\n';
    out.append(section.constData(), static_cast<std::size_t>(section.size()));
  }
  return out;
}

namespace {

// Whether the file may be read and written: there (a regular file, links
// followed) or not there at all. `missing` tells which.
bool UsableFile(const QString& path, bool* missing, QString* error) {
  struct stat st {};
  *missing = false;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
    if (errno == ENOENT) {
      *missing = true;
      return true;
    }
    *error = SystemError(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    // The bounded reader names what it is.
    *error = QString::fromStdString(ReadBoundedFile(QFile::encodeName(path).toStdString(), 0).error);
    return false;
  }
  return true;
}

}  // namespace

HistoryLoad LoadHistory(const QString& path) {
  HistoryLoad load;
  bool missing = false;
  if (!UsableFile(path, &missing, &load.error) || missing) return load;
  const BoundedRead read = ReadBoundedFile(QFile::encodeName(path).toStdString(), kHistoryFileCap);
  if (!read) {
    load.error = QString::fromStdString(read.error);
    return load;
  }
  load.hosts = ParseHistory(*read.bytes, kHistoryLimit);
  return load;
}

bool SaveHistory(const QString& path, const HistoryChanges& changes, QString* error) {
  if (changes.empty()) return true;
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) {
    *error = QStringLiteral("cannot make the folder %1").arg(info.absolutePath());
    return false;
  }
  // QLockFile reads a lock file it finds there, and would wait on a FIFO.
  const QString lockPath = path + QLatin1StringView(".lock");
  struct stat st {};
  if (::lstat(QFile::encodeName(lockPath).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *error = QStringLiteral("%1 is not a regular file").arg(lockPath);
    return false;
  }
  // Tried again every few milliseconds: QLockFile's own waiting doubles its
  // pauses from 100 ms, and windows closing together would run out of time.
  QLockFile lock(lockPath);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHistoryLockWaitMs);
  std::minstd_rand jitter(static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id())));
  while (!lock.tryLock(0)) {
    if (lock.error() != QLockFile::LockFailedError) {
      *error = QStringLiteral("cannot make %1").arg(lockPath);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      *error = QStringLiteral("another window kept %1 locked").arg(lockPath);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + jitter() % 8));
  }

  bool missing = false;
  if (!UsableFile(path, &missing, error)) return false;
  std::string bytes;
  if (!missing) {
    BoundedRead read = ReadBoundedFile(QFile::encodeName(path).toStdString(), kHistoryFileCap);
    if (!read) {
      *error = QString::fromStdString(read.error);
      return false;
    }
    bytes = std::move(*read.bytes);
  }
  // Enough of the stored hosts to fill the list whatever this window removed.
  const QStringList stored = ParseHistory(bytes, kHistoryLimit + changes.ForgottenCount());
  const std::string text = WriteHistory(bytes, changes.ApplyTo(stored, kHistoryLimit));

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.commit()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace tervane
