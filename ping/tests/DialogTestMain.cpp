#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

#include "NetworkNamespace.h"

int main(int argc, char** argv) {
  // Before Qt starts any thread of its own.
  tervane::testing::PrepareNamespace();
  // Host history goes to a folder of this run, never to the user's profile;
  // the windows this program starts as processes of their own use it too.
  QTemporaryDir profileDir;
  if (!profileDir.isValid()) return 1;
  ::setenv("XDG_CONFIG_HOME", profileDir.path().toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("QELT"));
  QCoreApplication::setApplicationName(QStringLiteral("tolvex"));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
