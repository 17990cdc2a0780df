#include "PasswordFile.h"

#include "BoundedFile.h"
#include "PrivateFile.h"

namespace tervane::cli {

PasswordFile ReadPasswordFile(const std::string& path) {
  PasswordFile file;
  BoundedRead read = ReadBoundedFile(path, kMaxPasswordFileBytes);
  if (!read) {
    file.error = "cannot read the password file " + path + ": " + read.error;
    return file;
  }
  std::string_view text = *read.bytes;
  // Editors of another system put a byte order mark in front; it is no part of a password.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A NUL byte is no password anyone typed: a binary file was named by mistake.
    if (line.find('\0') != std::string_view::npos) {
      file.error = "the password file " + path + " holds a NUL byte on line " + std::to_string(lineNumber);
      file.passwords.clear();
      return file;
    }
    if (!line.empty()) file.passwords.emplace_back(line);
  }
  if (file.passwords.empty()) {
    file.error = "the password file " + path + " holds no password (the empty one is --password '')";
    return file;
  }

  const int bits = PermissionBits(path);
  if (bits > 0 && (bits & kOthersBits) != 0) {
    file.warning = "warning: the password file " + path + " is open to other users (mode " +
                   ModeText(static_cast<unsigned>(bits)) + "): chmod 600 " + path;
  }
  return file;
}

}  // namespace tervane::cli
