#pragma once
// tervanectl's password file: device passwords kept out of the command line,
// where every user of the machine could read them in the process list.
//
// One password a line, taken as --password takes it (spaces belong to the
// password). Lines end with LF, CR LF or CR; the last line may have no end; a
// UTF-8 byte order mark at the start is passed over. Empty lines are skipped:
// the empty password is given as --password ''.

#include <cstddef>
#include <string>
#include <vector>

namespace tervane::cli {

// Larger than any list of passwords a site keeps; a file beyond it was named by mistake.
inline constexpr std::size_t kMaxPasswordFileBytes = 64 * 1024;

struct PasswordFile {
  std::vector<std::string> passwords;  // in the order of the file
  std::string error;                   // why the file gives no password; empty when it was read
  // Set when users other than the owner may open the file; the passwords are still
  // read, and the caller writes the warning to standard error.
  std::string warning;
  explicit operator bool() const { return error.empty(); }
};

// Reads `path` (a regular file of at most kMaxPasswordFileBytes). A file without
// any password, with a NUL byte or with a character the devices cannot hold is
// an error naming the file (and the line).
PasswordFile ReadPasswordFile(const std::string& path);

// A password as the devices hold it, in Latin-1, the form Tervane's dialogs
// give it: UTF-8 text is turned into Latin-1, bytes that are not UTF-8 are
// taken as Latin-1 already. False, with `error` saying why, for a character
// beyond Latin-1.
bool DevicePassword(const std::string& given, std::string& password, std::string& error);

}  // namespace tervane::cli
