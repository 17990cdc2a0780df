/*
 * Creates an owner-only folder with a random name under the system temporary folder and removes it
 * recursively on destruction; WriteBytes and ReadBytes move whole files as raw bytes.
 */
#include "TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace tervane::testing {

TempDir::TempDir(std::string_view label) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  // create_directory is false when the name is taken: draw another.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    // %016llx always gives exactly 16 hex digits, which with the terminating null fill suffix.
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    fs::path candidate = base / ("tervane-" + std::string(label) + "-" + suffix);
    if (fs::create_directory(candidate)) {
      // replace sets exactly owner read, write and execute, whatever the umask gave.
      fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace);
      path_ = std::move(candidate);
      return;
    }
  }
  std::fprintf(stderr, "cannot make a temporary folder in %s\n", base.c_str());
  // After 100 names already taken the process aborts rather than keep an empty path_.
  std::abort();
}

TempDir::~TempDir() {
  std::error_code ignored;  // a folder left behind is harmless
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  const std::string path = file(name);
  WriteBytes(path, bytes);
  return path;
}

void WriteBytes(const std::string& fileName, const std::string& bytes) {
  // trunc drops earlier content; a file that cannot be opened is left unwritten without any
  // report.
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadBytes(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  // A file that cannot be opened yields an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace tervane::testing
