/*
 * Checks and converts the text devices hold; the functions share no state. Latin1FromUtf8 accepts
 * only ASCII and two-byte sequences led by C2 or C3, so it refuses everything FirstNonUtf8 refuses
 * and every character above U+00FF as well.
 */
#include "DeviceText.h"

namespace tervane::provisioning {

std::optional<std::size_t> FirstNonUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      // For "a\xE0\x80\x80" the second byte 80 is below A0, so the offset 1 of the lead byte comes
      // back.
      if (c == 0xE0) low = 0xA0;   // overlong
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;   // overlong
      if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return i;
    }
    // A sequence cut off by the end of the text is reported at its lead byte.
    if (i + length > text.size()) return i;
    for (std::size_t k = 1; k < length; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if (k == 1 ? (d < low || d > high) : (d & 0xC0) != 0x80) return i;
    }
    i += length;
  }
  return std::nullopt;
}

std::optional<std::string> Latin1FromUtf8(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Two bytes reach U+07FF; Latin-1 ends at U+00FF, i.e. lead bytes C2 and C3.
    if (c == 0xC2 || c == 0xC3) {
      if (i + 1 >= utf8.size()) return std::nullopt;
      const auto d = static_cast<unsigned char>(utf8[i + 1]);
      if ((d & 0xC0) != 0x80) return std::nullopt;
      // C3 B6 gives (0x03 << 6) | 0x36 = 0xF6.
      out += static_cast<char>(((c & 0x1F) << 6) | (d & 0x3F));
      i += 2;
      continue;
    }
    return std::nullopt;  // a longer sequence, an overlong form or no UTF-8
  }
  return out;
}

std::string Utf8FromLatin1(std::string_view latin1) {
  std::string out;
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // The reverse: 0xF6 gives 0xC0 | 3 = C3, then 0x80 | 0x36 = B6.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string PrintableLatin1(std::string_view latin1) {
  std::string out(latin1);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) ch = '?';
  }
  return out;
}

}  // namespace tervane::provisioning
