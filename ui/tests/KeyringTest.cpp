// The password store against the real Secret Service: a session bus and a keyring
// daemon of this test's own (PrivateSessionBus), reached through QtKeychain. Where
// the machine cannot run them the program exits 77, which CTest counts as skipped.
//
// Built twice: with the keyring daemon (TERVANE_WITH_KEYRING=1), and with a bus on
// which no secret service answers, the desktop without a keyring.
#include <gtest/gtest.h>

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <filesystem>
#include <iostream>

#include "PasswordStore.h"
#include "PasswordsTesting.h"
#include "PrivateSessionBus.h"
#include "SpinUntil.h"
#include "TempDir.h"
#include "UserSettings.h"

namespace tervane {
namespace {

using tervane::testing::SpinUntil;
using tervane::testing::TempDir;
using List = std::vector<StoredPassword>;

const List kList{{QStringLiteral("factory"), QString()}, {QStringLiteral("site B"), QStringLiteral("s\u00e9cret 42")}};

class KeyringTest : public ::testing::Test {
 protected:
#if TERVANE_WITH_KEYRING
  // Each case starts from a keyring without the store's entry, also when the cases share one.
  void SetUp() override { ASSERT_TRUE(ForgetEntry()); }
#endif

  std::unique_ptr<PasswordStore> Loaded() {
    auto store = std::make_unique<PasswordStore>(QString::fromStdString(folder.str()), MakeKeychainStore());
    store->Load();
    // The first answer may take a while: the keyring daemon opens its files.
    EXPECT_TRUE(SpinUntil([&] { return store->IsLoaded(); }, 30000));
    return store;
  }
  static bool Save(PasswordStore& store, const List& list) {
    bool done = false, ok = false;
    QString message;
    QObject::connect(&store, &PasswordStore::saved, [&](bool o, const QString& m) {
      done = true;
      ok = o;
      message = m;
    });
    EXPECT_TRUE(store.Save(list));
    EXPECT_TRUE(SpinUntil([&] { return done; }, 30000));
    EXPECT_TRUE(ok) << message.toStdString();
    return ok;
  }
  std::string FilePath() const { return folder.file(PasswordStore::kFileName); }
  // Removes the store's entry from the keyring, if it is there.
  static bool ForgetEntry() {
    auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kKeychainService));
    job->setKey(QString::fromLatin1(kKeychainKey));
    bool done = false, ok = false;
    QObject::connect(job, &QKeychain::Job::finished, [&](QKeychain::Job* j) {
      done = true;
      ok = j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
    });
    job->start();
    return SpinUntil([&] { return done; }, 30000) && ok;
  }

  TempDir folder{"keyring-store"};
};

#if TERVANE_WITH_KEYRING

TEST_F(KeyringTest, TheListIsKeptInTheKeyringAndReadBackByTheNextRun) {
  auto store = Loaded();
  ASSERT_EQ(store->place(), PasswordStore::Place::SecretStore) << store->Notice().toStdString();
  ASSERT_TRUE(Save(*store, kList));
  EXPECT_FALSE(std::filesystem::exists(FilePath()));

  auto next = Loaded();
  EXPECT_EQ(next->place(), PasswordStore::Place::SecretStore);
  EXPECT_EQ(next->Entries(), kList);
  EXPECT_EQ(next->Notice(), QString());
  EXPECT_EQ(next->TakeFileNote(), QString());
  // The texts are in no file of the folder or of the Qt settings.
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder.path())) {
    ADD_FAILURE() << "unexpected file " << e.path();
  }
  EXPECT_EQ(tervane::testing::ReadBytes(UserSettings().fileName().toStdString()).find("42"), std::string::npos);
}

TEST_F(KeyringTest, AListLeftInTheFileMovesIntoTheKeyringAndALaterFileIsNamedNotRead) {
  const auto writeFile = [&](const List& list) {
    PasswordStore fileOnly(QString::fromStdString(folder.str()), nullptr);
    fileOnly.Load();
    return Save(fileOnly, list);
  };
  ASSERT_TRUE(writeFile(kList));
  auto moved = Loaded();
  EXPECT_EQ(moved->place(), PasswordStore::Place::SecretStore);
  EXPECT_EQ(moved->Entries(), kList);
  ASSERT_TRUE(SpinUntil([&] { return !std::filesystem::exists(FilePath()); }, 30000)) << "no copy stays in clear";
  EXPECT_EQ(Loaded()->Entries(), kList);

  // A file written later, by a session without the keyring, is named and left alone.
  const List other{{QStringLiteral("elsewhere"), QStringLiteral("e")}};
  ASSERT_TRUE(writeFile(other));
  const std::string fileBytes = tervane::testing::ReadBytes(FilePath());
  auto store = Loaded();
  EXPECT_EQ(store->Entries(), kList);
  EXPECT_TRUE(store->Notice().contains(QStringLiteral("is not read"))) << store->Notice().toStdString();
  EXPECT_EQ(tervane::testing::ReadBytes(FilePath()), fileBytes);
}

#else

TEST_F(KeyringTest, WithoutASecretServiceTheFileKeepsTheList) {
  auto store = Loaded();
  EXPECT_EQ(store->place(), PasswordStore::Place::File);
  ASSERT_TRUE(Save(*store, kList));
  EXPECT_TRUE(std::filesystem::exists(FilePath()));
  EXPECT_TRUE(store->PlaceText().contains(QString::fromStdString(FilePath())));
  const QString note = store->TakeFileNote();
  EXPECT_FALSE(note.isEmpty());
  EXPECT_EQ(Loaded()->Entries(), kList);
}

#endif

}  // namespace
}  // namespace tervane

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tervane::testing::TempDir scratch("keyring-session");
  std::unique_ptr<tervane::testing::PrivateSessionBus> bus;
  // Listing the cases starts nothing.
  if (!GTEST_FLAG_GET(list_tests)) {
    std::string why;
    bus = tervane::testing::PrivateSessionBus::Start(scratch.str(), TERVANE_WITH_KEYRING, why);
    if (!bus) {
      std::cerr << "skipped: " << why << "\n";
      return 77;
    }
    bus->UseForThisProcess();
  }
  const QString settings = QString::fromStdString(scratch.str());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings);
  int result = 0;
  {
    QCoreApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
