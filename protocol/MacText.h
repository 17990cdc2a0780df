#pragma once
// When two MAC texts name the same device: letter case aside, and white space
// around the text aside (a device's reply may pad it; a file or a command line
// may too). Merging replies, Import, the command line and the challenge and
// acknowledgement handlers all compare through MacKey; what is sent back to a
// device is always its own text, never the key.

#include <string>
#include <string_view>

namespace tervane {

// The text with white space (space, tab, CR, LF, VT, FF) removed from both ends
// and the letters A to Z in upper case; every other byte as it is.
std::string MacKey(std::string_view mac);

inline bool SameMac(std::string_view a, std::string_view b) { return MacKey(a) == MacKey(b); }

}  // namespace tervane
