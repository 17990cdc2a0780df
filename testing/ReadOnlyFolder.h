#pragma once
// Makes a folder read-only for this process and the programs it starts, as a
// read-only home or data folder would be. Permission bits do not stop root,
// so as root the folder is bound read-only onto itself in a mount namespace
// of this process's own; otherwise its write permission is taken away.

#include <string>

namespace tervane::testing {

class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string folder);
  ~ReadOnlyFolder();  // writable again
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  // False when the folder could not be made read-only here (no mount
  // namespace for root): the test should skip.
  bool ok() const { return ok_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  bool ok_ = false;
};

}  // namespace tervane::testing
