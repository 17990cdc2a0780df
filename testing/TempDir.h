#pragma once
// A fresh folder under the system's temporary folder for the files of one test,
// benchmark or helper process, removed with everything in it when it goes out of scope.

#include <filesystem>
#include <string>
#include <string_view>

namespace tervane::testing {

class TempDir {
 public:
  // The folder's name starts with "tervane-<label>-", so a folder left by a crash is
  // easy to place.
  explicit TempDir(std::string_view label = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // The path of a file in the folder (the file is not made).
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Writes `bytes` to the file `name` in the folder and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::string& fileName, const std::string& bytes);
std::string ReadBytes(const std::string& fileName);

}  // namespace tervane::testing
