/*
 * Builds the comparison key for a MAC text by trimming ASCII white space from both ends and
 * upper-casing only the letters a to z.
 */
#include "MacText.h"

namespace tervane {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::string MacKey(std::string_view mac) {
  while (!mac.empty() && IsSpace(mac.front())) mac.remove_prefix(1);
  while (!mac.empty() && IsSpace(mac.back())) mac.remove_suffix(1);
  std::string key(mac);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

}  // namespace tervane
