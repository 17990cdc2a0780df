/*
 * Finds end tags by hashing each tag's text between "<" and the next ">" once, with a polynomial
 * hash modulo 2^61 − 1 over a random base. The constructor groups every "<" by that hash and
 * length. A name's first lookup merges its plain start and end tags into one ordered event list,
 * takes depth prefix sums, and links each prefix to the next lower one. closingTag then locates
 * the first event after the element's own start and jumps straight to where depth first drops
 * below it. Tables are cached per name, and the text must outlive the index.
 */
#include "XmlEndTagIndex.h"

#include <algorithm>
#include <random>
#include <string>

namespace tervane {

namespace {

// Holds the full product of two values below the modulus, which can need up to 122 bits.
__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t kModulus = (std::uint64_t{1} << 61) - 1;

std::uint64_t mulMod(std::uint64_t a, std::uint64_t b) {
  const Wide p = static_cast<Wide>(a) * b;
  // Since 2^61 leaves a remainder of 1, the high part simply adds to the low 61 bits; their sum
  // stays below twice the modulus, so one subtraction suffices.
  std::uint64_t r = static_cast<std::uint64_t>(p & kModulus) + static_cast<std::uint64_t>(p >> 61);
  if (r >= kModulus) r -= kModulus;
  return r;
}

std::uint64_t addMod(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t r = a + b;
  // Both inputs lie below the modulus, so the sum cannot overflow 64 bits.
  return r >= kModulus ? r - kModulus : r;
}

// Shifted by one so that no byte counts as zero.
std::uint64_t byteValue(char c) { return static_cast<unsigned char>(c) + std::uint64_t{1}; }

// A base drawn once per process, so that no text can be made to collide on purpose; collisions cost
// time only, every match is checked byte for byte.
std::uint64_t randomBase() {
  static const std::uint64_t base = [] {
    std::random_device device;
    const std::uint64_t r = (std::uint64_t{device()} << 32) ^ device();
    // Puts the base at 256 or above, not smaller than any byte value.
    return 256 + r % (kModulus - 512);
  }();
  return base;
}

}  // namespace

XmlEndTagIndex::XmlEndTagIndex(std::string_view text) : text_(text), base_(randomBase()) {
  // Right to left: hash and power describe the bytes from just after i up to the next ">".
  std::uint64_t hash = 0;
  std::uint64_t power = 1;
  std::int64_t close = -1;
  for (std::int64_t i = static_cast<std::int64_t>(text.size()) - 1; i >= 0; --i) {
    const char c = text[static_cast<std::size_t>(i)];
    if (c == '>') {
      close = i;
      hash = 0;
      power = 1;
      continue;
    }
    // Checked before this byte joins the hash, so the key covers only the bytes after "<": "<a>"
    // gives length 1 and the hash of "a".
    if (c == '<' && close != -1) {
      const Key key{hash, static_cast<std::int32_t>(close - i - 1)};
      groups_[key].push_back(static_cast<std::int32_t>(i));
    }
    // The byte nearest ">" gets power 1 and each earlier byte one more factor of the base,
    // matching keyOf's left-to-right Horner sum.
    hash = addMod(mulMod(byteValue(c), power), hash);
    power = mulMod(power, base_);
  }
  // Positions were gathered right to left; ascending order is what the merge in tableFor relies
  // on.
  for (auto& [key, positions] : groups_) std::reverse(positions.begin(), positions.end());
}

XmlEndTagIndex::Key XmlEndTagIndex::keyOf(std::string_view s) const {
  std::uint64_t hash = 0;
  for (const char c : s) hash = addMod(mulMod(hash, base_), byteValue(c));
  return Key{hash, static_cast<std::int32_t>(s.size())};
}

std::vector<std::int32_t> XmlEndTagIndex::tagsNamed(std::string_view tagText, Key key) const {
  std::vector<std::int32_t> found;
  const auto group = groups_.find(key);
  if (group == groups_.end()) return found;
  for (const std::int32_t p : group->second) {
    // Compared byte for byte because different texts can share a key.
    if (text_.substr(static_cast<std::size_t>(p) + 1, tagText.size()) == tagText) found.push_back(p);
  }
  return found;
}

XmlEndTagIndex::NameTable& XmlEndTagIndex::tableFor(std::string_view name) {
  const Key key = keyOf(name);
  const auto known = tables_.find(key);
  // The name is compared too, since two names can share a key.
  if (known != tables_.end() && known->second.name == name) return known->second;

  const std::string endText = "/" + std::string(name);
  const std::vector<std::int32_t> starts = tagsNamed(name, key);
  const std::vector<std::int32_t> ends = tagsNamed(endText, keyOf(endText));
  // Length of "<name>", so a start tag's time falls just past its ">".
  const auto startLength = static_cast<std::int32_t>(name.size()) + 2;

  NameTable table;
  table.name = std::string(name);
  const std::size_t events = starts.size() + ends.size();
  table.time.reserve(events);
  table.position.reserve(events);
  table.isStart.reserve(events);
  std::size_t s = 0, e = 0;
  while (s < starts.size() || e < ends.size()) {
    // A start tag goes first when it ends at or before the end tag's "<": in "<a></a>" the start's
    // time 3 equals the end's position 3.
    const bool takeStart = e == ends.size() || (s < starts.size() && starts[s] + startLength <= ends[e]);
    if (takeStart) {
      table.time.push_back(starts[s] + startLength);
      table.position.push_back(starts[s++]);
      table.isStart.push_back(1);
    } else {
      table.time.push_back(ends[e]);
      table.position.push_back(ends[e++]);
      table.isStart.push_back(0);
    }
  }
  // Prefix sums of +1 per start and -1 per end; for each prefix, the first later one lower.
  std::vector<std::int32_t> prefix(events + 1, 0);
  // prefix[k] is the nesting depth after the first k events.
  for (std::size_t k = 0; k < events; ++k) prefix[k + 1] = prefix[k] + (table.isStart[k] ? 1 : -1);
  table.nextLower.assign(events + 1, -1);
  std::vector<std::int32_t> stack;
  // Right to left, the stack keeps only indices of strictly lower depth, so its top is the nearest
  // later prefix one lower: prefixes 0,1,2,1,0 link 1 to 4.
  for (std::size_t k = events + 1; k-- > 0;) {
    while (!stack.empty() && prefix[static_cast<std::size_t>(stack.back())] >= prefix[k]) stack.pop_back();
    if (!stack.empty()) table.nextLower[k] = stack.back();
    stack.push_back(static_cast<std::int32_t>(k));
  }
  if (known != tables_.end()) {
    known->second = std::move(table);  // another name of the same hash: rebuilt, not shared
    return known->second;
  }
  return tables_.emplace(key, std::move(table)).first->second;
}

std::int32_t XmlEndTagIndex::closingTag(std::string_view name, std::int32_t tagClose, std::int32_t limit) {
  const NameTable& table = tableFor(name);
  // The element's own start tag has time tagClose + 1, so it is either this event or not present
  // at all.
  auto first =
      static_cast<std::size_t>(std::lower_bound(table.time.begin(), table.time.end(), tagClose) - table.time.begin());
  // A plain start tag ending at tagClose is the element's own and does not count.
  if (first < table.time.size() && table.isStart[first] && table.time[first] == tagClose + 1) {
    ++first;
  }
  // For "<a><a></a></a>" with tagClose 2, first is 1, prefix 1 drops first at prefix 4, and event
  // 3 is the end tag at 10.
  const std::int32_t lower = table.nextLower[first];
  // -1 means the depth never drops, so no end tag is left for the element.
  if (lower < 1) return -1;
  const std::int32_t at = table.position[static_cast<std::size_t>(lower) - 1];
  // "</name>" ends name.size() + 3 bytes after its "<"; 64 bits keep the sum from overflowing.
  const std::int64_t endTagEnd = std::int64_t{at} + static_cast<std::int64_t>(name.size()) + 3;
  return endTagEnd <= limit ? at : -1;
}

}  // namespace tervane
