#pragma once
// The application object. It owns the program settings, read from
// config.xml in the working directory as it is constructed, before any
// window exists.

#include <QApplication>
#include <memory>

#include "CConfig.h"
#include "PasswordStore.h"

namespace tervane {

class CMainFrame;

class CVantelApp : public QApplication {
  Q_OBJECT

 public:
  CVantelApp(int& argc, char** argv);
  ~CVantelApp() override;

  // Builds and shows the main window; a document named on the command line
  // is opened. False when the program cannot start.
  bool InitInstance();

  CMainFrame* mainFrame() const { return frame_.get(); }
  static CVantelApp* instance() { return static_cast<CVantelApp*>(QApplication::instance()); }

  CConfig m_config;

  // The device passwords tried after m_config's, in the secret store or the user's
  // config folder; made and read on first use.
  PasswordStore& passwords();
  // Puts another store in its place (tests keep theirs in a scratch folder, file only).
  void SetPasswords(std::unique_ptr<PasswordStore> store);

 private:
  std::unique_ptr<PasswordStore> passwords_;
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace tervane
