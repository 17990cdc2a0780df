/*
 * Keeps the operator's device passwords as a versioned JSON list. The list lives in a secret store
 * reached through QtKeychain when one answers, and otherwise in a file readable by its owner only.
 * Load asks the secret store first; OnSecretRead then settles the place, reads the file when no
 * store answers, or moves a file's list into an empty secret store through WriteSecrets. Save
 * checks a list with ListProblem, writes it to the place and reports the outcome through saved,
 * while changed tells listeners to read Passwords again. Notices gathered along the way are kept
 * for the window to show.
 */
#include "PasswordStore.h"

#include <qt6keychain/keychain.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <cstdio>

#include "BlowfishCipher.h"
#include "BoundedFile.h"
#include "Latin1.h"
#include "PrivateFile.h"
#include "UserSettings.h"

namespace tervane {
namespace {

// The marker and version that tell our list from any other JSON text.
const QString kFormatKey = QStringLiteral("format");
const QString kFormatName = QStringLiteral("Tervane device passwords");
const QString kVersionKey = QStringLiteral("version");
constexpr int kVersion = 1;
const QString kListKey = QStringLiteral("passwords");
const QString kLabelKey = QStringLiteral("label");
const QString kPasswordKey = QStringLiteral("password");

const QString kNoteShownKey = QStringLiteral("passwords/fileNoteShown");

class KeychainStore : public QObject, public SecretStore {
 public:
  void Read(Done done) override {
    // A job deletes itself once it has answered; it is not deleted earlier, since the
    // secret service still answers it. `this` as the context drops a late answer.
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kKeychainService));
    job->setKey(QString::fromLatin1(kKeychainKey));
    job->setInsecureFallback(false);  // never the plain-text fallback in the Qt settings
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* j) {
      const auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
      // The job's text is turned back into UTF-8 bytes, the form Write was given, so
      // DecodePasswordList sees what was written.
      done(ResultOf(j->error()), read->textData().toUtf8(), j->errorString());
    });
    job->start();
  }

  void Write(const QByteArray& data, Done done) override {
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kKeychainService));
    job->setKey(QString::fromLatin1(kKeychainKey));
    job->setInsecureFallback(false);
    job->setTextData(QString::fromUtf8(data));
    connect(job, &QKeychain::Job::finished, this,
            [done = std::move(done)](QKeychain::Job* j) { done(ResultOf(j->error()), {}, j->errorString()); });
    job->start();
  }

 private:
  // Only a missing entry is told apart from other errors. NotFound lets a file's list move in,
  // while every other error makes the file the place.
  static Result ResultOf(QKeychain::Error error) {
    switch (error) {
      case QKeychain::NoError:
        return Result::Ok;
      case QKeychain::EntryNotFound:
        return Result::NotFound;
      default:
        return Result::Unavailable;
    }
  }
};

// Wraps a text in curly quotes for messages: Home becomes “Home”.
QString Quoted(const QString& text) { return QStringLiteral("\u201C%1\u201D").arg(text); }

}  // namespace

// Labels that differ only by surrounding spaces or letter case count as one: " Home " and "home"
// are the same label.
bool SameLabel(const QString& a, const QString& b) {
  return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Returns the first problem in list order, or an empty text when there is none. Each label is
// compared with the earlier labels only, so a list of "Lab" then " lab" is refused with "The label
// “lab” is used twice."
QString ListProblem(const std::vector<StoredPassword>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const StoredPassword& p = list[i];
    if (p.label.trimmed().isEmpty()) return QStringLiteral("Password %1 has no label.").arg(i + 1);
    if (!IsLatin1(p.password)) {
      return QStringLiteral("The password labelled %1 holds a character the devices cannot take.")
          .arg(Quoted(p.label.trimmed()));
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (SameLabel(list[j].label, p.label)) {
        return QStringLiteral("The label %1 is used twice.").arg(Quoted(p.label.trimmed()));
      }
    }
  }
  return {};
}

QByteArray EncodePasswordList(const std::vector<StoredPassword>& list) {
  QJsonArray entries;
  for (const StoredPassword& p : list) {
    entries.append(QJsonObject{{kLabelKey, p.label.trimmed()}, {kPasswordKey, p.password}});
  }
  // The format name and version let DecodePasswordList refuse any other JSON text.
  const QJsonObject root{{kFormatKey, kFormatName}, {kVersionKey, kVersion}, {kListKey, entries}};
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<std::vector<StoredPassword>> DecodePasswordList(const QByteArray& bytes, QString& why) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  const QJsonObject root = doc.object();
  if (error.error != QJsonParseError::NoError || !doc.isObject() || root.value(kFormatKey) != kFormatName) {
    why = QStringLiteral("it is not a password list of Tervane");
    return std::nullopt;
  }
  const QJsonValue version = root.value(kVersionKey);
  // The version must be a JSON number equal to 1. A string "1" is reported as missing, and 2 as
  // version 2.
  if (!version.isDouble() || version.toDouble() != kVersion) {
    why = QStringLiteral("it is a list of another version of Tervane (version %1)")
              .arg(version.isDouble() ? QString::number(version.toDouble()) : QStringLiteral("missing"));
    return std::nullopt;
  }
  const QJsonValue entries = root.value(kListKey);
  if (!entries.isArray()) {
    why = QStringLiteral("its list of passwords is missing");
    return std::nullopt;
  }
  std::vector<StoredPassword> list;
  for (const QJsonValue& e : entries.toArray()) {
    // An entry that is not an object reads as an empty object here, so its label and password come
    // out undefined; the check below refuses it either way.
    const QJsonValue label = e.toObject().value(kLabelKey);
    const QJsonValue password = e.toObject().value(kPasswordKey);
    if (!e.isObject() || !label.isString() || !password.isString()) {
      why = QStringLiteral("password %1 is not a label and a password").arg(list.size() + 1);
      return std::nullopt;
    }
    // Labels are trimmed on reading, as on writing, so ListProblem compares them in the form they
    // are kept.
    list.push_back({label.toString().trimmed(), password.toString()});
  }
  if (const QString problem = ListProblem(list); !problem.isEmpty()) {
    why = problem;
    return std::nullopt;
  }
  return list;
}

std::unique_ptr<SecretStore> MakeKeychainStore() { return std::make_unique<KeychainStore>(); }

PasswordStore::PasswordStore(QString folder, std::unique_ptr<SecretStore> secrets, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), secrets_(std::move(secrets)) {}

PasswordStore::~PasswordStore() = default;

// The passwords file sits in the folder of the user's settings file.
QString PasswordStore::DefaultFolder() { return QFileInfo(UserSettings().fileName()).absolutePath(); }

QString PasswordStore::FilePath() const { return QDir(folder_).filePath(QString::fromLatin1(kFileName)); }

void PasswordStore::Load() {
  // The place stays Reading until the secret store answers. Without a secret store, the file is
  // read at once and loading finishes within this call.
  place_ = Place::Reading;
  notice_.clear();
  if (!secrets_) {
    place_ = Place::File;
    kept_ = ReadFile(entries_);
    FinishLoad();
    return;
  }
  secrets_->Read([this](SecretStore::Result result, const QByteArray& data, const QString& error) {
    OnSecretRead(result, data, error);
  });
}

void PasswordStore::OnSecretRead(SecretStore::Result result, const QByteArray& data, const QString& error) {
  // This is checked before any branch, since it decides whether a file's list moves in or is named
  // in a notice.
  const bool fileThere = QFileInfo::exists(FilePath());
  if (result == SecretStore::Result::Unavailable) {
    // No secret store answers here: the file is the place, now and for saving.
    place_ = Place::File;
    secretsError_ = error;
    kept_ = ReadFile(entries_);
    FinishLoad();
    return;
  }

  place_ = Place::SecretStore;
  if (result == SecretStore::Result::Ok) {
    QString why;
    std::optional<std::vector<StoredPassword>> list = DecodePasswordList(data, why);
    // A list that cannot be decoded loads as empty with kept_ false, so saving even an unchanged
    // list writes over it.
    entries_ = list ? std::move(*list) : std::vector<StoredPassword>{};
    kept_ = list.has_value();
    if (!list) {
      notice_ = QStringLiteral(
                    "The passwords in the secret store could not be read (%1); saving the list "
                    "replaces them.")
                    .arg(why);
    } else if (fileThere) {
      // The secret store's list wins: a file left beside it is only named, never merged.
      notice_ = FileNotReadNotice();
    }
    FinishLoad();
    return;
  }

  // Nothing in the secret store yet: a list left in the file by a session without one moves in.
  entries_.clear();
  kept_ = true;  // the secret store holds no list, as good as an empty one
  std::vector<StoredPassword> fromFile;
  // A file that cannot be read is left where it is, its notice from ReadFile stays, and the store
  // starts empty.
  if (fileThere && ReadFile(fromFile)) {
    entries_ = std::move(fromFile);
    // moving_ makes the answer to WriteSecrets remove the file on success, or fall back to the
    // file on failure.
    moving_ = true;
    FinishLoad();
    WriteSecrets();  // the file goes once the secret store holds the list
    return;
  }
  FinishLoad();
}

bool PasswordStore::ReadFile(std::vector<StoredPassword>& list) {
  list.clear();
  // The unreadable mark is cleared first, so only the file read now decides whether WriteFile must
  // move one aside.
  fileUnreadable_ = false;
  const QString path = FilePath();
  const std::string native = QFile::encodeName(path).toStdString();
  const QString shown = QDir::toNativeSeparators(path);
  // A missing file counts as an empty list, with no notice.
  if (!QFileInfo::exists(path)) return true;

  // The read is capped at kMaxFileBytes; a larger file or a failing read gives its error text as
  // the reason.
  const BoundedRead read = ReadBoundedFile(native, kMaxFileBytes);
  QString why;
  std::optional<std::vector<StoredPassword>> decoded;
  if (read) {
    decoded = DecodePasswordList(QByteArray::fromStdString(*read.bytes), why);
  } else {
    why = QString::fromStdString(read.error);
  }
  if (!decoded) {
    fileUnreadable_ = true;
    notice_ = QStringLiteral("No password was read from %1: %2. Saving the list keeps that file as %1.unreadable.")
                  .arg(shown, why);
    return false;
  }
  list = std::move(*decoded);

  // A file that others could open is closed to them at once: it holds device passwords.
  const int bits = PermissionBits(native);
  // A negative value means the mode could not be read, and the file is left as it is. Otherwise
  // only the bits in kOthersBits are cleared, and every other bit is kept.
  if (bits >= 0 && (bits & kOthersBits) != 0) {
    const QString mode = QString::fromStdString(ModeText(static_cast<unsigned>(bits)));
    if (::chmod(native.c_str(), static_cast<mode_t>(bits & ~kOthersBits)) == 0) {
      notice_ = QStringLiteral("%1 could be opened by other users (mode %2); it is now readable by you only.")
                    .arg(shown, mode);
    } else {
      notice_ = QStringLiteral(
                    "%1 can be opened by other users (mode %2): make it readable by you only "
                    "(chmod 600).")
                    .arg(shown, mode);
    }
  }
  return true;
}

// loaded comes before changed, so a listener to both sees the read finished first.
void PasswordStore::FinishLoad() {
  emit loaded();
  emit changed();
}

std::vector<DevicePassword> PasswordStore::Passwords() const {
  std::vector<DevicePassword> passwords;
  passwords.reserve(entries_.size());
  for (const StoredPassword& p : entries_)
    passwords.push_back({p.label.toStdString(), BuildKeyText(ToLatin1(p.password))});
  return passwords;
}

bool PasswordStore::Save(std::vector<StoredPassword> list) {
  // Returns false only before loading ends or for a list that ListProblem refuses; how the write
  // went is reported through saved.
  if (!IsLoaded() || !ListProblem(list).isEmpty()) return false;
  for (StoredPassword& p : list) p.label = p.label.trimmed();
  // An unchanged list is written again after a read or write of it failed: the place may not hold it.
  if (list == entries_ && !writing_ && kept_) {
    emit saved(true, {});
    return true;
  }
  entries_ = std::move(list);
  kept_ = false;
  // What the last reading found is no longer news once the operator saved a list.
  notice_ = place_ == Place::SecretStore && !moving_ && QFileInfo::exists(FilePath()) ? FileNotReadNotice() : QString();
  emit changed();

  if (place_ == Place::SecretStore) {
    // The secret store answers later, so saved is emitted from the callback in WriteSecrets.
    WriteSecrets();
    return true;
  }
  QString error;
  // Writing the file happens at once, so saved is emitted before Save returns.
  const bool ok = WriteFile(error);
  kept_ = ok;
  emit saved(ok, ok ? QString() : error);
  return true;
}

void PasswordStore::WriteSecrets() {
  // Only one write is in flight at a time. Saves made during it only mark the list for another
  // write, so three quick saves make two writes, the second with the newest list.
  if (writing_) {
    writeAgain_ = true;  // the newest list is written when this write ends
    return;
  }
  writing_ = true;
  secrets_->Write(EncodePasswordList(entries_), [this](SecretStore::Result result, const QByteArray&,
                                                       const QString& error) {
    // writing_ is cleared first so that the WriteSecrets below can start. The result of the
    // superseded write is then neither kept nor reported; only the newest write's result is.
    writing_ = false;
    if (writeAgain_) {
      writeAgain_ = false;
      WriteSecrets();
      return;
    }
    const bool ok = result == SecretStore::Result::Ok;
    kept_ = ok;
    if (moving_) {
      moving_ = false;
      const QString file = QDir::toNativeSeparators(FilePath());
      if (ok) {
        // The list that came from the file is in the secret store now: no copy stays in clear.
        if (QFile::remove(FilePath())) {
          notice_ = QStringLiteral("The passwords of %1 were moved into the secret store.").arg(file);
        }
      } else {
        // The secret store answers but keeps nothing: the file stays the place.
        place_ = Place::File;
        secretsError_ = error;
        notice_ = QStringLiteral("The passwords stay in %1: the secret store did not take them (%2).").arg(file, error);
        QString fileError;
        // The list goes to the file instead, and saved reports that write rather than the secret
        // store's.
        const bool written = WriteFile(fileError);
        kept_ = written;
        emit changed();
        emit saved(written, fileError);
        return;
      }
      emit changed();
    }
    emit saved(ok, ok ? QString()
                      : QStringLiteral("The passwords could not be kept in the secret store (%1). They are used "
                                       "until Tervane ends.")
                            .arg(error));
  });
}

bool PasswordStore::WriteFile(QString& error) {
  const QString path = FilePath();
  const std::string native = QFile::encodeName(path).toStdString();
  // No list and no file: nothing to keep, and no empty file made.
  if (entries_.empty() && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return true;
  if (fileUnreadable_) {
    // What is there may be someone's: it is kept beside ours, not written over.
    const std::string aside = native + ".unreadable";
    // The unreadable file is moved aside first; if that fails, nothing is written and the file
    // stays untouched.
    if (std::rename(native.c_str(), aside.c_str()) != 0) {
      error = QStringLiteral("%1 is not a password list of Tervane and could not be moved aside.")
                  .arg(QDir::toNativeSeparators(path));
      return false;
    }
    // Cleared once the file is moved, so a later save writes straight over the file written here.
    fileUnreadable_ = false;
    notice_ =
        QStringLiteral("The file that could not be read is kept as %1.unreadable.").arg(QDir::toNativeSeparators(path));
  }
  std::string why;
  if (!WritePrivateFile(native, EncodePasswordList(entries_).toStdString(), why)) {
    error = QStringLiteral("The passwords could not be saved: %1. They are used until Tervane ends.")
                .arg(QString::fromStdString(why));
    return false;
  }
  // fileWritten_ lets TakeFileNote tell the operator that a file holds the passwords.
  fileWritten_ = true;
  return true;
}

QString PasswordStore::FileNotReadNotice() const {
  // A file written in a session without a secret store. Its passwords are not merged on
  // their own: the two lists may name one label with two passwords.
  return QStringLiteral(
             "%1 is not read, since the passwords are kept in the secret store: add the passwords "
             "it holds here, then remove it.")
      .arg(QDir::toNativeSeparators(FilePath()));
}

// Says where the passwords are kept, for the dialog: File names the path, and the other places get
// a fixed line.
QString PasswordStore::PlaceText() const {
  switch (place_) {
    case Place::Reading:
      return QStringLiteral("Reading the passwords from the secret store\u2026");
    case Place::SecretStore:
      return QStringLiteral("These passwords are kept in the desktop's secret store.");
    case Place::File:
      break;
  }
  return QStringLiteral("These passwords are kept in %1, readable by you only: no secret store answers.")
      .arg(QDir::toNativeSeparators(FilePath()));
}

QString PasswordStore::TakeFileNote() {
  // The note is empty unless the file is the place and this session wrote it. The settings flag
  // then makes it show once per user, not once per session.
  if (place_ != Place::File || !fileWritten_) return {};
  QSettings settings = UserSettings();
  if (settings.value(kNoteShownKey, false).toBool()) return {};
  settings.setValue(kNoteShownKey, true);
  QString note = QStringLiteral(
                     "Tervane keeps its passwords in %1, which only you can read, since no secret store "
                     "answers on this desktop.")
                     .arg(QDir::toNativeSeparators(FilePath()));
  // The secret store's own error, kept from the read or write that failed, is added when there is
  // one.
  if (!secretsError_.isEmpty()) note += QStringLiteral("\n\nThe secret store: %1").arg(secretsError_);
  return note + QStringLiteral("\n\nStart the desktop's keyring (the Secret Service) to keep them there instead.");
}

}  // namespace tervane
