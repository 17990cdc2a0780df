#include "CVantelApp.h"

#include "Artwork.h"
#include "CMainFrame.h"

namespace tervane {

CVantelApp::CVantelApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Tervane"));
  // No display name: the window system would append it to every caption.
  setWindowIcon(ProgramIcon());
  // The main window is closed by File > Exit or the tray's Exit; the program
  // then ends, though the tray menu is a window of its own.
  setQuitOnLastWindowClosed(true);
}

CVantelApp::~CVantelApp() { frame_.reset(); }

PasswordStore& CVantelApp::passwords() {
  if (!passwords_) {
    passwords_ = std::make_unique<PasswordStore>(PasswordStore::DefaultFolder(), MakeKeychainStore());
    passwords_->Load();
  }
  return *passwords_;
}

void CVantelApp::SetPasswords(std::unique_ptr<PasswordStore> store) { passwords_ = std::move(store); }

bool CVantelApp::InitInstance() {
  passwords();  // the secret store may take a moment to answer: asked before the window opens
  frame_ = std::make_unique<CMainFrame>(m_config);
  if (!frame_->OnCreate()) return false;
  frame_->show();
  const QStringList args = arguments();
  if (args.size() > 1) frame_->OpenDocument(args.at(1));
  return true;
}

}  // namespace tervane
