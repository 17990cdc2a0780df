/*
 * Turns a password file into device passwords. ReadPasswordFile reads the file up to a size bound,
 * drops a leading UTF-8 byte order mark, and splits the text into lines. Each non-empty line goes
 * through DevicePassword, which turns UTF-8 text into Latin-1. A NUL byte or a character beyond
 * Latin-1 clears the passwords gathered so far, so a caller never gets part of a list. Permission
 * bits are checked only after a good read, and they can only add a warning.
 */
#include "PasswordFile.h"

#include "BoundedFile.h"
#include "DeviceText.h"
#include "PrivateFile.h"

namespace tervane::cli {

bool DevicePassword(const std::string& given, std::string& password, std::string& error) {
  // Bytes that are not valid UTF-8 are kept as they are, taken to be Latin-1 already; only valid
  // UTF-8 is converted.
  if (provisioning::FirstNonUtf8(given)) {
    password = given;
    return true;
  }
  auto latin1 = provisioning::Latin1FromUtf8(given);
  if (!latin1) {
    error = "a character the devices cannot hold (a password is Latin-1 text)";
    return false;
  }
  password = std::move(*latin1);
  return true;
}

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
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    // CR followed by LF is one line end, and a lone CR or LF is one byte, so "a\r\nb" gives two
    // lines with no empty one between them.
    const bool crLf = end != std::string_view::npos && text.substr(end, 2) == "\r\n";
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + (crLf ? 2 : 1));
    // A NUL byte is no password anyone typed: a binary file was named by mistake.
    if (line.find('\0') != std::string_view::npos) {
      file.error = "the password file " + path + " holds a NUL byte on line " + std::to_string(lineNumber);
      file.passwords.clear();
      return file;
    }
    if (line.empty()) continue;
    std::string password, why;
    if (!DevicePassword(std::string(line), password, why)) {
      file.error = "the password file " + path + ", line " + std::to_string(lineNumber) + ": " + why;
      file.passwords.clear();
      return file;
    }
    file.passwords.push_back(std::move(password));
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
