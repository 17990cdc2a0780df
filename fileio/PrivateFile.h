#pragma once
// Files that hold secrets (device passwords): written so that no other user can
// read them at any moment, and checked for being open to other users.

#include <string>

namespace tervane {

// Writes `bytes` to `path` as a new file of mode 0600 that replaces the old one
// whole (a file written beside it and renamed over it), so a save over an
// existing file also leaves it readable by its owner only, and a failed save
// leaves the old one as it was. Missing folders on the way are made with mode
// 0700; existing ones are left as they are. False with the reason in `error`.
bool WritePrivateFile(const std::string& path, const std::string& bytes, std::string& error);

// The permission bits of `path` after following links (mode & 07777), or -1
// when it cannot be looked at. A secret is open to other users when any of
// kOthersBits is set (group or other, read, write or search).
int PermissionBits(const std::string& path);
inline constexpr int kOthersBits = 077;

// A mode for a message: "0644".
std::string ModeText(unsigned mode);

}  // namespace tervane
