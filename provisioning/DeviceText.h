#pragma once
// Devices hold text as single bytes (Latin-1); people and files write UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace tervane::provisioning {

// The offset of the first byte that is not part of well-formed UTF-8 (no
// overlong forms, no surrogates, nothing above U+10FFFF); nothing when the
// whole text is UTF-8.
std::optional<std::size_t> FirstNonUtf8(std::string_view text);

// UTF-8 text as Latin-1 bytes; nothing when it is not UTF-8 or holds a
// character above U+00FF, which a device cannot hold.
std::optional<std::string> Latin1FromUtf8(std::string_view utf8);

// Latin-1 bytes as UTF-8.
std::string Utf8FromLatin1(std::string_view latin1);

// Device text made safe for a terminal: every control character (C0, DEL and
// the C1 range 0x80-0x9F) becomes '?'. Still Latin-1.
std::string PrintableLatin1(std::string_view latin1);

}  // namespace tervane::provisioning
