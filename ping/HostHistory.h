#pragma once
// The hosts Tolvex remembers: the user's profile file (QSettings' INI form,
// section MRU, "Entries" and "Host#0"...), most recent first, each host once
// (letter case aside), never empty. The file is read through the bounded
// reader and parsed here rather than by QSettings, which would wait on a FIFO
// and cannot merge: each window re-reads the file under a lock when it closes
// and applies only its own changes, so windows closing in any order keep every
// host.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tervane {

// How many hosts are kept.
inline constexpr int kHistoryLimit = 25;
// A larger file is not read, and not written over.
inline constexpr std::size_t kHistoryFileCap = 16 * 1024 * 1024;
// How long closing waits for another window that is saving.
inline constexpr int kHistoryLockWaitMs = 500;

// Where QSettings keeps the settings of `application` of `organization` for
// this user: ~/.config/ORGANIZATION/APPLICATION.conf.
QString HistoryFilePath(const QString& organization, const QString& application);

// What one window did to the history, applied to the file as it is when the
// window closes.
class HistoryChanges {
 public:
  // The host resolved just now: it is kept, first.
  void Remember(const QString& host);
  // The host was removed from the list.
  void Forget(const QString& host);
  bool empty() const { return changes_.empty(); }
  int ForgottenCount() const;

  // `stored` (most recent first) with these changes: the last change to a
  // host decides, the hosts remembered here come first, most recent first.
  QStringList ApplyTo(const QStringList& stored, int limit) const;

 private:
  struct Change {
    QString host;
    bool remembered;
  };
  std::vector<Change> changes_;
};

// The hosts in the bytes of a history file: "Host#0" first, each once
// (letter case aside), none empty, at most `limit`. Reads each key once, so a
// history of any length costs time in proportion to its bytes.
QStringList ParseHistory(std::string_view bytes, int limit);

// The bytes of the file with its MRU section holding `hosts` in this order,
// written as QSettings writes them; every other section and every other key
// of the section is kept as it was.
std::string WriteHistory(std::string_view bytes, const QStringList& hosts);

struct HistoryLoad {
  QStringList hosts;
  QString error;  // why the file was not read; empty when it was, or is not there
};

// The file's hosts, at most kHistoryLimit. Anything but a regular file of at
// most kHistoryFileCap bytes is not read (a FIFO is not waited for).
HistoryLoad LoadHistory(const QString& path);

// Applies `changes` to the file under its lock (waiting kHistoryLockWaitMs at
// most) and writes it whole. A file that cannot be read (not a regular file,
// too large, not readable) is left as it is. Nothing is written when there is
// nothing to change. False with the reason when the changes were not saved.
bool SaveHistory(const QString& path, const HistoryChanges& changes, QString* error);

}  // namespace tervane
