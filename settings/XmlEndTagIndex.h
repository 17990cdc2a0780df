#pragma once
// Finds the end tag that closes an element in time independent of how deeply the text nests.
//
// The reader closes an element named n, whose start tag ends at b, with the first "</n>" after
// b that is not taken by a plain "<n>" lying wholly before it (each such start tag moves the
// candidate on by one end tag). Searching the content afresh for every element costs the
// content's length once per enclosing level, so deep nesting is quadratic. This index groups
// every "<" of the text by the tag text up to the next ">" once, and then answers each element
// from a per-name table of start and end tags in one look-up.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tervane {

class XmlEndTagIndex {
 public:
  // The text must outlive the index.
  explicit XmlEndTagIndex(std::string_view text);

  // Index of the "</name>" closing the element named name whose start tag ends with the ">"
  // at tagClose, counting only end tags that lie wholly before limit; -1 when there is none.
  std::int32_t closingTag(std::string_view name, std::int32_t tagClose, std::int32_t limit);

 private:
  struct Key {
    std::uint64_t hash;
    std::int32_t length;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const { return k.hash ^ (std::uint64_t(k.length) << 40); }
  };
  // Start and end tags of one name in the order the reader counts them: an end tag at its
  // position, a start tag at the position just past it (it must lie wholly before the end
  // tag), a start tag first on a tie.
  struct NameTable {
    std::vector<std::int32_t> time;       // per event
    std::vector<std::int32_t> position;   // per event: where its "<" is
    std::vector<std::int32_t> isStart;    // per event: 1 or 0
    std::vector<std::int32_t> nextLower;  // per prefix: first later prefix one lower, or -1
    std::string name;                     // the name the table was built for
  };

  Key keyOf(std::string_view s) const;
  std::vector<std::int32_t> tagsNamed(std::string_view tagText, Key key) const;
  NameTable& tableFor(std::string_view name);

  std::string_view text_;
  std::uint64_t base_;
  // Every "<" that has a ">" after it, grouped by the hash of the text between them.
  std::unordered_map<Key, std::vector<std::int32_t>, KeyHash> groups_;
  std::unordered_map<Key, NameTable, KeyHash> tables_;
};

}  // namespace tervane
