// The password store and dialog tests: one application object, and the user's Qt
// settings in a scratch folder, so the remembered one-time note starts unseen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>

#include "TempDir.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tervane::testing::TempDir settings("passwords-settings");
  const QString scratch = QString::fromStdString(settings.str());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
