// The store of the extra device passwords: the file kept for its owner only, the
// secret store, and the way between them.
#include "PasswordStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <filesystem>

#include "BlowfishCipher.h"
#include "PasswordsTesting.h"
#include "SpinUntil.h"
#include "TempDir.h"
#include "UserSettings.h"

namespace tervane {
namespace {

using tervane::testing::FakeSecrets;
using tervane::testing::FakeSecretStore;
using tervane::testing::ReadBytes;
using tervane::testing::SpinUntil;
using tervane::testing::TempDir;
using List = std::vector<StoredPassword>;

// Returns the permission bits of the path with the file-type bits masked off, so 0600 compares the
// same for a file or a folder; a failed stat records a failure and yields 0 from the zeroed
// struct.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// What one save reported through the saved signal: whether the list was kept, and the text meant
// for the operator.
struct SaveOutcome {
  bool ok = false;
  QString message;
};

class PasswordStoreTest : public ::testing::Test {
 protected:
  // Clears the remembered "passwords" group of the user's settings so each test starts as a first
  // run, with the one-time file note still unseen; the folder is only named here, inside the fresh
  // temp dir, and not made.
  void SetUp() override {
    UserSettings().remove(QStringLiteral("passwords"));
    folder = dir.file("config/QELT");
  }

  // A store reading `folder`, through the fake secret store when `secrets` is set.
  std::unique_ptr<PasswordStore> Loaded(std::shared_ptr<FakeSecrets> secrets = nullptr) {
    // Without a secret store the store falls back to the file, as the first test checks through
    // place().
    auto store = std::make_unique<PasswordStore>(QString::fromStdString(folder),
                                                 secrets ? std::make_unique<FakeSecretStore>(secrets) : nullptr);
    // Loading answers later on the event loop; the spin runs it until IsLoaded, and a timeout
    // records a failure but still hands the store back.
    store->Load();
    EXPECT_TRUE(SpinUntil([&] { return store->IsLoaded(); }));
    return store;
  }

  // Connects before calling Save so the saved signal is caught whenever it comes, then runs the
  // event loop until it has come; the connection is dropped afterwards so a later save on the same
  // store cannot write into locals of a frame that is gone.
  static SaveOutcome Save(PasswordStore& store, const List& list) {
    SaveOutcome outcome;
    bool done = false;
    const auto c = QObject::connect(&store, &PasswordStore::saved, [&](bool ok, const QString& message) {
      outcome = {ok, message};
      done = true;
    });
    // True here means the list was taken up for saving, not that it was kept; the last tests show
    // false while still reading or for a list with a problem.
    EXPECT_TRUE(store.Save(list));
    EXPECT_TRUE(SpinUntil([&] { return done; }));
    QObject::disconnect(c);
    return outcome;
  }

  std::string FilePath() const { return folder + "/" + PasswordStore::kFileName; }
  bool FileThere() const { return std::filesystem::exists(FilePath()); }

  TempDir dir{"passwords"};
  std::string folder;
  // An empty password and one with é, which is Latin-1 but not ASCII, so the file must carry
  // non-ASCII text and the key text must come from single Latin-1 bytes.
  const List twoPasswords{{QStringLiteral("factory"), QString()},
                          {QStringLiteral("site B"), QStringLiteral("caf\u00e9-2024")}};
};

TEST_F(PasswordStoreTest, TheFileKeepsTheListInOrderForItsOwnerOnly) {
  auto store = Loaded();
  EXPECT_EQ(store->place(), PasswordStore::Place::File);
  EXPECT_TRUE(store->Entries().empty());
  // Loading when no file exists must not create one.
  EXPECT_FALSE(FileThere()) << "reading makes no file";

  QSignalSpy changed(store.get(), &PasswordStore::changed);
  const SaveOutcome saved = Save(*store, twoPasswords);
  ASSERT_TRUE(saved.ok) << saved.message.toStdString();
  EXPECT_EQ(changed.count(), 1);
  // 0600 is read and write for the owner alone; the folder the save had to make is 0700.
  EXPECT_EQ(ModeOf(FilePath()), 0600u);
  EXPECT_EQ(ModeOf(folder), 0700u) << "the folder it made";
  EXPECT_TRUE(store->PlaceText().contains(QString::fromStdString(FilePath()))) << store->PlaceText().toStdString();

  // Read back by the next run, in order; the key texts are those of the passwords' Latin-1 bytes.
  auto next = Loaded();
  EXPECT_EQ(next->Entries(), twoPasswords);
  const std::vector<DevicePassword> passwords = next->Passwords();
  ASSERT_EQ(passwords.size(), 2u);
  EXPECT_EQ(passwords[0].label, "factory");
  // An empty password still gets a key text, the one built from no bytes.
  EXPECT_EQ(passwords[0].keyText, BuildKeyText(""));
  EXPECT_EQ(passwords[1].label, "site B");
  // é appears as the single byte 0xE9, its Latin-1 form, rather than its two UTF-8 bytes.
  EXPECT_EQ(passwords[1].keyText, BuildKeyText("caf\xE9-2024"));

  // A save over the file, made open to others meanwhile, leaves it the owner's only again.
  ASSERT_EQ(::chmod(FilePath().c_str(), 0644), 0);
  const List one{{QStringLiteral("site C"), QStringLiteral("x")}};
  ASSERT_TRUE(Save(*next, one).ok);
  // The file existed at 0644, so the save must reset its mode rather than only set it when
  // creating.
  EXPECT_EQ(ModeOf(FilePath()), 0600u);
  EXPECT_EQ(Loaded()->Entries(), one);

  // The texts went nowhere else: not to the Qt settings.
  const std::string settings = ReadBytes(UserSettings().fileName().toStdString());
  // Part of a saved password is searched for in the raw settings file, showing the texts were not
  // written there.
  EXPECT_EQ(settings.find("2024"), std::string::npos);
}

// A file others can read is still read, tightened to 0600, and its old mode is named in the
// notice.
TEST_F(PasswordStoreTest, AFileOthersCanOpenIsClosedToThemWhenRead) {
  ASSERT_TRUE(Save(*Loaded(), twoPasswords).ok);
  ASSERT_EQ(::chmod(FilePath().c_str(), 0644), 0);
  auto store = Loaded();
  EXPECT_EQ(store->Entries(), twoPasswords);
  EXPECT_EQ(ModeOf(FilePath()), 0600u);
  EXPECT_TRUE(store->Notice().contains(QStringLiteral("mode 0644"))) << store->Notice().toStdString();
}

// Each case writes raw bytes, loads, and expects no entries, a notice naming the path and the
// reason, and the file untouched by reading; the next save then moves the old bytes to path plus
// ".unreadable" and writes the new list.
TEST_F(PasswordStoreTest, ADamagedOrForeignFileGivesNoPasswordAndIsKeptAsideAtTheNextSave) {
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"not JSON", "{\"format\": \"Tervane device passwords\", ", "not a password list of Tervane"},
      {"binary", std::string("\x89PNG\r\n\x1A\n\0\0", 10), "not a password list of Tervane"},
      {"another program's JSON", R"({"passwords": []})", "not a password list of Tervane"},
      {"a JSON array", "[]", "not a password list of Tervane"},
      {"a newer version", R"({"format": "Tervane device passwords", "version": 2, "passwords": []})", "version 2"},
      {"no list", R"({"format": "Tervane device passwords", "version": 1})", "list of passwords is missing"},
      {"an entry without password",
       R"({"format": "Tervane device passwords", "version": 1, "passwords": [{"label": "a"}]})",
       "password 1 is not a label and a password"},
      {"an entry that is a number", R"({"format": "Tervane device passwords", "version": 1, "passwords": [7]})",
       "password 1 is not a label and a password"},
      {"a label twice",
       R"({"format": "Tervane device passwords", "version": 1, "passwords": [{"label": "a", "password": "1"},)"
       R"( {"label": " A ", "password": "2"}]})",
       "is used twice"},
      {"an empty label",
       R"({"format": "Tervane device passwords", "version": 1, "passwords": [{"label": " ", "password": ""}]})",
       "has no label"},
      {"a password beyond Latin-1",
       R"({"format": "Tervane device passwords", "version": 1, "passwords": [{"label": "a", "password": "\u20ac"}]})",
       "cannot take"},
      {"too large", std::string(PasswordStore::kMaxFileBytes + 1, ' '), "larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    // Made again for each case, since the end of the loop removes the folder with its .unreadable
    // copy.
    std::filesystem::create_directories(folder);
    tervane::testing::WriteBytes(FilePath(), c.bytes);
    auto store = Loaded();
    EXPECT_TRUE(store->Entries().empty()) << c.name;
    const QString notice = store->Notice();
    EXPECT_TRUE(notice.contains(QString::fromStdString(FilePath()))) << c.name << ": " << notice.toStdString();
    EXPECT_TRUE(notice.contains(QString::fromUtf8(c.why))) << c.name << ": " << notice.toStdString();
    EXPECT_EQ(ReadBytes(FilePath()), c.bytes) << c.name << ": reading changes nothing";

    // Saving a list keeps what was there beside ours.
    ASSERT_TRUE(Save(*store, twoPasswords).ok) << c.name;
    // The kept-aside copy must be byte for byte what was there; the "a label twice" case shows
    // labels are compared trimmed and case-folded, "a" against " A ".
    EXPECT_EQ(ReadBytes(FilePath() + ".unreadable"), c.bytes) << c.name;
    EXPECT_EQ(Loaded()->Entries(), twoPasswords) << c.name;
    std::filesystem::remove_all(folder);
  }

  // Not a file at all: a folder in its place.
  std::filesystem::create_directories(FilePath());
  // A folder where the file goes gives no entries and a notice; the save moves the whole folder
  // aside and writes the file in its place.
  auto store = Loaded();
  EXPECT_TRUE(store->Entries().empty());
  EXPECT_TRUE(store->Notice().contains(QStringLiteral("it is a folder"))) << store->Notice().toStdString();
  ASSERT_TRUE(Save(*store, twoPasswords).ok);
  EXPECT_TRUE(std::filesystem::is_directory(FilePath() + ".unreadable"));
  EXPECT_EQ(Loaded()->Entries(), twoPasswords);
}

// The note comes from TakeFileNote only after the first save to the file, once; taking it again
// gives an empty text.
TEST_F(PasswordStoreTest, TheNoteAboutTheFileComesOnceAfterTheFirstSaveThere) {
  auto store = Loaded();
  EXPECT_EQ(store->TakeFileNote(), QString()) << "nothing written yet";
  ASSERT_TRUE(Save(*store, twoPasswords).ok);
  const QString note = store->TakeFileNote();
  EXPECT_TRUE(note.contains(QString::fromStdString(FilePath()))) << note.toStdString();
  EXPECT_TRUE(note.contains(QStringLiteral("only you can read"))) << note.toStdString();
  EXPECT_EQ(store->TakeFileNote(), QString());
  // Remembered for the user, not only for this run.
  auto next = Loaded();
  // A new store after a new save gives no note, since the note was remembered in the user's
  // settings, which SetUp clears only between tests.
  ASSERT_TRUE(Save(*next, {{QStringLiteral("z"), QStringLiteral("z")}}).ok);
  EXPECT_EQ(next->TakeFileNote(), QString());
}

TEST_F(PasswordStoreTest, TheSecretStoreHoldsTheListAndNothingLandsInTheFolder) {
  auto secrets = std::make_shared<FakeSecrets>();
  auto store = Loaded(secrets);
  EXPECT_EQ(store->place(), PasswordStore::Place::SecretStore);
  EXPECT_TRUE(store->PlaceText().contains(QStringLiteral("secret store")));
  ASSERT_TRUE(Save(*store, twoPasswords).ok);
  // writes counts every Write call, kept or refused.
  EXPECT_EQ(secrets->writes, 1);
  EXPECT_FALSE(FileThere());
  EXPECT_EQ(store->TakeFileNote(), QString()) << "no note when the secret store keeps them";
  // A new store over the same fake state reads the list back from the secret store alone.
  EXPECT_EQ(Loaded(secrets)->Entries(), twoPasswords);

  // An unchanged list is not written again.
  ASSERT_TRUE(Save(*store, twoPasswords).ok);
  // The same list as the last one kept is not written again.
  EXPECT_EQ(secrets->writes, 1);

  // A store that does not take the list: the new list stays in effect, and the operator is told.
  secrets->refusesWrites = true;
  const List one{{QStringLiteral("one"), QStringLiteral("1")}};
  const SaveOutcome refused = Save(*store, one);
  EXPECT_FALSE(refused.ok);
  // The message is the fake's own error text, passed through by the store.
  EXPECT_TRUE(refused.message.contains(QStringLiteral("the keyring is locked"))) << refused.message.toStdString();
  // The refused list still replaces the entries in memory.
  EXPECT_EQ(store->Entries(), one);
  EXPECT_FALSE(FileThere()) << "a failing secret store does not send the passwords to a file";
}

TEST_F(PasswordStoreTest, AnUnchangedListIsWrittenAgainAfterItsLastWriteFailed) {
  // The secret store declines, then takes it: the same list saved again is written each time.
  auto secrets = std::make_shared<FakeSecrets>();
  secrets->refusesWrites = true;
  auto store = Loaded(secrets);
  EXPECT_FALSE(Save(*store, twoPasswords).ok);
  // The second save of the same list writes again because the last write failed; the
  // unchanged-list skip applies only after a kept write.
  const SaveOutcome again = Save(*store, twoPasswords);
  EXPECT_FALSE(again.ok) << "a list the store declined is not reported saved";
  EXPECT_EQ(secrets->writes, 2);
  secrets->refusesWrites = false;
  ASSERT_TRUE(Save(*store, twoPasswords).ok);
  EXPECT_EQ(secrets->writes, 3);
  EXPECT_EQ(Loaded(secrets)->Entries(), twoPasswords);
  ASSERT_TRUE(Save(*store, twoPasswords).ok);
  EXPECT_EQ(secrets->writes, 3) << "once kept, an unchanged list is not written again";

  // The config folder cannot be made (a file stands where it goes), then can.
  const std::string parent = dir.file("config");
  ASSERT_TRUE(std::filesystem::create_directories(parent));
  folder = parent + "/blocked/QELT";
  // A plain file named "blocked" stops blocked/QELT from being made, so both saves fail until it
  // is removed.
  tervane::testing::WriteBytes(parent + "/blocked", "not a folder");
  // No secret store, so this store reads and writes the file in the redirected folder.
  auto inFile = Loaded();
  EXPECT_FALSE(Save(*inFile, twoPasswords).ok);
  EXPECT_FALSE(Save(*inFile, twoPasswords).ok) << "a list the folder could not take is not reported saved";
  std::filesystem::remove(parent + "/blocked");
  ASSERT_TRUE(Save(*inFile, twoPasswords).ok);
  EXPECT_EQ(Loaded()->Entries(), twoPasswords);
}

TEST_F(PasswordStoreTest, WithoutASecretStoreTheFileIsThePlaceAndTheNoteSaysWhy) {
  auto secrets = std::make_shared<FakeSecrets>();
  // The fake then answers reads with Unavailable and "no secret service here", which the store
  // carries into its file note.
  secrets->available = false;
  auto store = Loaded(secrets);
  EXPECT_EQ(store->place(), PasswordStore::Place::File);
  ASSERT_TRUE(Save(*store, twoPasswords).ok);
  EXPECT_EQ(ModeOf(FilePath()), 0600u);
  EXPECT_EQ(secrets->writes, 0);
  EXPECT_TRUE(store->TakeFileNote().contains(QStringLiteral("no secret service here")));
  EXPECT_EQ(Loaded(secrets)->Entries(), twoPasswords);
}

TEST_F(PasswordStoreTest, AListLeftInTheFileMovesIntoTheSecretStoreOnceItAnswers) {
  ASSERT_TRUE(Save(*Loaded(), twoPasswords).ok);
  auto secrets = std::make_shared<FakeSecrets>();

  // A secret store that answers but keeps nothing: the file stays the place, whole.
  secrets->refusesWrites = true;
  auto refused = Loaded(secrets);
  // Loading with a list in the file and an empty secret store starts one write to move it; the
  // spin waits until that write was tried and the store is no longer saving.
  ASSERT_TRUE(SpinUntil([&] { return !refused->IsSaving() && secrets->writes == 1; }));
  EXPECT_EQ(refused->place(), PasswordStore::Place::File);
  EXPECT_EQ(refused->Entries(), twoPasswords);
  EXPECT_EQ(Loaded()->Entries(), twoPasswords);

  secrets->refusesWrites = false;
  auto store = Loaded(secrets);
  EXPECT_EQ(store->Entries(), twoPasswords);
  // Once the secret store keeps the list, the file is deleted, so the spin waits for it to go.
  ASSERT_TRUE(SpinUntil([&] { return !FileThere(); })) << "no copy stays in clear";
  EXPECT_EQ(store->place(), PasswordStore::Place::SecretStore);
  EXPECT_TRUE(store->Notice().contains(QStringLiteral("moved into the secret store"))) << store->Notice().toStdString();
  EXPECT_EQ(Loaded(secrets)->Entries(), twoPasswords);
}

TEST_F(PasswordStoreTest, AFileBesideAListInTheSecretStoreIsLeftAloneAndNamed) {
  const List inFile{{QStringLiteral("factory"), QStringLiteral("other")}};
  ASSERT_TRUE(Save(*Loaded(), inFile).ok);
  const std::string fileBytes = ReadBytes(FilePath());
  auto secrets = std::make_shared<FakeSecrets>();
  // The secret store already holds a list, so the other list in the file is not moved in.
  secrets->entry = EncodePasswordList(twoPasswords);
  auto store = Loaded(secrets);
  EXPECT_EQ(store->Entries(), twoPasswords);
  EXPECT_TRUE(store->Notice().contains(QString::fromStdString(FilePath()))) << store->Notice().toStdString();
  // Gives any stray write or deletion time to happen before the file and the write count are
  // checked.
  tervane::testing::SpinFor(50);
  EXPECT_EQ(ReadBytes(FilePath()), fileBytes);
  EXPECT_EQ(secrets->writes, 0);
}

TEST_F(PasswordStoreTest, NothingIsSavedWhileReadingOrForAListWithAProblem) {
  auto secrets = std::make_shared<FakeSecrets>();
  // Reads are held until Release, so the store stays unloaded and refuses to save; Release calls
  // the held answer directly, which is why loaded is counted right after it without spinning.
  secrets->holdReads = true;
  PasswordStore store(QString::fromStdString(folder), std::make_unique<FakeSecretStore>(secrets));
  QSignalSpy loaded(&store, &PasswordStore::loaded);
  store.Load();
  EXPECT_FALSE(store.IsLoaded());
  EXPECT_FALSE(store.Save(twoPasswords));
  secrets->Release();
  EXPECT_EQ(loaded.count(), 1);
  ASSERT_TRUE(store.IsLoaded());

  // A blank label, two labels equal once trimmed and case-folded, and a password beyond Latin-1;
  // each is named by ListProblem and refused by Save before any write.
  const List problems[] = {
      {{QStringLiteral(" "), QStringLiteral("x")}},
      {{QStringLiteral("Site B"), QStringLiteral("x")}, {QStringLiteral("site b "), QStringLiteral("y")}},
      {{QStringLiteral("euro"), QStringLiteral("\u20ac")}},
  };
  for (const List& list : problems) {
    EXPECT_FALSE(ListProblem(list).isEmpty());
    EXPECT_FALSE(store.Save(list));
  }
  EXPECT_TRUE(store.Entries().empty());
  EXPECT_EQ(secrets->writes, 0);
}

TEST(PasswordListTest, AListSurvivesItsTextWhateverItsLabelsAndPasswordsHold) {
  // A label may hold text beyond Latin-1, a snowman here; passwords stay within it, up to 0xFF,
  // with quotes, backslashes, a newline and a tab.
  const List list{
      {QStringLiteral("quotes \" and \\ and \u00e9t\u00e9 \u2603"), QStringLiteral("\"\\\n\t\u00ff")},
      {QStringLiteral("empty"), QString()},
      {QStringLiteral("long"), QString(300, QLatin1Char('p'))},
  };
  QString why;
  const auto back = DecodePasswordList(EncodePasswordList(list), why);
  ASSERT_TRUE(back) << why.toStdString();
  EXPECT_EQ(*back, list);
  // An empty list also encodes to text that decodes.
  EXPECT_TRUE(DecodePasswordList(EncodePasswordList({}), why).has_value());
}

}  // namespace
}  // namespace tervane
