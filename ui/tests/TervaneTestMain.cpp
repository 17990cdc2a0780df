// Runs Tervane's window tests with one application object, constructed in
// a scratch working directory so config.xml is read from (and written to)
// there.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <QSettings>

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
