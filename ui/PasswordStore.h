#pragma once
// The device passwords Tervane tries besides the one of the Option dialog
// (config.xml), each with a label ("factory", "site B"), in the operator's
// order. They are kept in the desktop's secret store where one answers, and
// otherwise in a file only its owner may read, next to the user's Qt settings
// (~/.config/QELT/tervane-passwords.json). Their texts never go to config.xml,
// to the Qt settings, to a log or to another process's arguments.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tervane {

// One password as the operator keeps it.
struct StoredPassword {
  QString label;     // never empty; no two the same (SameLabel)
  QString password;  // may be empty; Latin-1 characters only, one byte each on the wire
  friend bool operator==(const StoredPassword&, const StoredPassword&) = default;
};

// One password as discovery and push use it.
struct DevicePassword {
  std::string label;    // UTF-8, for tool tips and messages: never the password
  std::string keyText;  // BuildKeyText of the password's bytes
};

// Labels are told apart with white space around them and letter case aside: "Factory"
// and "factory " would read as one in a tool tip.
bool SameLabel(const QString& a, const QString& b);

// What is wrong with a list the operator wants to keep (an empty label, a label
// twice, a password the devices cannot take), or an empty text.
QString ListProblem(const std::vector<StoredPassword>& list);

// The list as the secret store and the file keep it (JSON, UTF-8), and back. A text that
// is not such a list gives nothing, with the reason in `why`.
QByteArray EncodePasswordList(const std::vector<StoredPassword>& list);
std::optional<std::vector<StoredPassword>> DecodePasswordList(const QByteArray& bytes, QString& why);

// The desktop's secret store, one entry holding the whole list. Answers come on the
// event loop, possibly after a while (the store may ask the user to unlock it).
class SecretStore {
 public:
  enum class Result { Ok, NotFound, Unavailable };
  using Done = std::function<void(Result result, const QByteArray& data, const QString& error)>;
  virtual ~SecretStore() = default;
  virtual void Read(Done done) = 0;
  virtual void Write(const QByteArray& data, Done done) = 0;
};

// The Secret Service (or the desktop's own wallet) through QtKeychain: the entry
// "device passwords" of the service "Tervane", as a keyring manager lists it.
inline constexpr char kKeychainService[] = "Tervane";
inline constexpr char kKeychainKey[] = "device passwords";
std::unique_ptr<SecretStore> MakeKeychainStore();

class PasswordStore : public QObject {
  Q_OBJECT

 public:
  enum class Place { Reading, SecretStore, File };

  static constexpr const char* kFileName = "tervane-passwords.json";
  // Larger than any list a site keeps; a larger file is not ours.
  static constexpr std::size_t kMaxFileBytes = 1024 * 1024;

  // `folder` holds the fallback file; without `secrets` the file is the only place.
  PasswordStore(QString folder, std::unique_ptr<SecretStore> secrets, QObject* parent = nullptr);
  ~PasswordStore() override;

  // The folder of the user's Qt settings (~/.config/QELT on Linux).
  static QString DefaultFolder();

  // Reads the list: from the secret store when it answers, else from the file. Emits
  // loaded() and changed() when done (at once when only the file is tried).
  void Load();
  bool IsLoaded() const { return place_ != Place::Reading; }

  // The passwords in the operator's order, without the Option dialog's, which comes first.
  std::vector<DevicePassword> Passwords() const;
  const std::vector<StoredPassword>& Entries() const { return entries_; }

  // Takes a new list (ListProblem must be empty): it is in effect at once (changed()),
  // then stored; saved() tells how that went. A list that cannot be stored stays in
  // effect until the program ends. False, with nothing changed, while loading or for a
  // list with a problem.
  bool Save(std::vector<StoredPassword> list);
  bool IsSaving() const { return writing_; }

  Place place() const { return place_; }
  QString FilePath() const;
  // Where the passwords are kept, in a sentence for the operator.
  QString PlaceText() const;
  // What the operator should know of the last reading (an unreadable file, a file
  // moved into the secret store, ...); empty when all went well.
  QString Notice() const { return notice_; }
  // The note that the passwords are kept in the file, the first time they are written
  // there: shown once per user (remembered in the Qt settings), then empty.
  QString TakeFileNote();

 signals:
  void loaded();
  void changed();
  void saved(bool ok, const QString& message);

 private:
  void OnSecretRead(SecretStore::Result result, const QByteArray& data, const QString& error);
  // Reads the fallback file into entries_; false (with notice_ set) when it exists but is unreadable.
  bool ReadFile(std::vector<StoredPassword>& list);
  void WriteSecrets();
  bool WriteFile(QString& error);
  void FinishLoad();
  QString FileNotReadNotice() const;

  QString folder_;
  std::unique_ptr<SecretStore> secrets_;
  Place place_ = Place::Reading;
  std::vector<StoredPassword> entries_;
  QString notice_;
  QString secretsError_;         // why the secret store was not used
  bool fileUnreadable_ = false;  // the file there is not a list of ours: kept aside at the next save
  bool fileWritten_ = false;
  bool writing_ = false;     // a write to the secret store is under way
  bool writeAgain_ = false;  // the list changed while it was written
  bool moving_ = false;      // the list read from the file is being written to the secret store
  bool kept_ = false;        // entries_ is what its place holds: the last read or write of it succeeded
};

}  // namespace tervane
