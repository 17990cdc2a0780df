// Runs Tervane's window tests with one application object, constructed in
// a scratch working directory so config.xml is read from (and written to)
// there.
#include <gtest/gtest.h>

#include <QSettings>
#include <filesystem>
#include <memory>

#include <QSettings>
#include <QString>

#include "CVantelApp.h"
#include "TervaneTestDir.h"

namespace tervane::testing {
namespace {
std::unique_ptr<TempDir> workDir;
}  // namespace

const TempDir& TestDirectory() { return *workDir; }

}  // namespace tervane::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  using tervane::testing::TempDir;
  tervane::testing::workDir = std::make_unique<TempDir>("window-test");
  std::error_code failed;
  std::filesystem::current_path(tervane::testing::workDir->path(), failed);
  if (failed) return 2;
  // The user's Qt settings (interfaces, source port) live in the scratch folder too.
  const QString scratch = QString::fromStdString(tervane::testing::workDir->str());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch);
#ifdef TERVANE_TEST_SCREEN_WIDTH
  // One offscreen screen of a given size, for the window's size and placement.
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
    const std::string screens = tervane::testing::workDir->Write(
        "screens.json", "{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": " +
                            std::to_string(TERVANE_TEST_SCREEN_WIDTH) +
                            ", \"height\": " + std::to_string(TERVANE_TEST_SCREEN_HEIGHT) + ", \"logicalDpi\": 96}]}");
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(screens));
  }
#endif
  int result = 0;
  {
    int qtArgc = 1;
    tervane::CVantelApp app(qtArgc, argv);
    // The extra device passwords in the scratch folder too, never in the user's keyring.
    app.SetPasswords(std::make_unique<tervane::PasswordStore>(scratch, nullptr));
    app.passwords().Load();
    result = RUN_ALL_TESTS();
  }
  // Out of the folder before it is removed.
  std::filesystem::current_path(std::filesystem::temp_directory_path(), failed);
  tervane::testing::workDir.reset();
  return result;
}
