/*
 * Finds one element at a time in a piece of text. scanNext locates the next "<" and ">" from
 * cursor, takes the name and attributes from that tag, and then finds the matching end tag. It
 * uses the end-tag index when one is set, or else a literal search that passes over nested start
 * tags of the same name. The content span and rest then let the caller either descend into the
 * content or carry on after the element. A new piece needs set first.
 */
#include "XmlTagScanner.h"

#include <algorithm>

#include "XmlEndTagIndex.h"

namespace tervane {

bool XmlTagScanner::set(const char* data, std::int32_t size) {
  if (data == nullptr || size < 1) return false;
  text = data;
  length = size;
  cursor = 0;
  return true;
}

std::int32_t XmlTagScanner::find(std::string_view pattern, std::int32_t from, std::int32_t count) const {
  if (text == nullptr || length < 1 || pattern.empty()) return -1;
  if (from < 0 || from > length) return -1;
  // With from equal to length the window is empty, so every search from there finds nothing.
  if (count == -1) count = from > length - 1 ? 0 : length - from;
  if (count < 0) return -1;
  const std::int64_t end = std::min<std::int64_t>(std::int64_t{from} + count, length);
  const std::string_view window(text + from, static_cast<std::size_t>(end - from));
  const std::size_t at = window.find(pattern);
  return at == std::string_view::npos ? -1 : from + static_cast<std::int32_t>(at);
}

bool XmlTagScanner::isSelfClosing() const {
  if (text == nullptr || tagClose < 1 || tagClose > length - 1) return false;
  return text[tagClose - 1] == '/';
}

bool XmlTagScanner::isSkippable() const {
  const std::string n = name();
  return n.starts_with("?xml") || n.starts_with("!--");
}

bool XmlTagScanner::contentHasTag() const { return find('<', contentFirst, contentLength()) != -1; }

const char* XmlTagScanner::rest(std::int32_t& remaining) const {
  remaining = 0;
  if (text == nullptr || length < 1 || cursor < 0 || cursor > length) return nullptr;
  remaining = length - cursor;
  return text + cursor;
}

std::string XmlTagScanner::pairString(std::int32_t first, std::int32_t last) const {
  const std::int32_t n = pairLength(first, last);
  // A pair reaching past the end of the piece yields an empty string instead of bytes beyond it.
  if (n == 0 || text == nullptr || last > length - 1) return {};
  return std::string(text + first, static_cast<std::size_t>(n));
}

void XmlTagScanner::computeName() {
  nameFirst = tagOpen + 1;
  // For "<br/>" tagClose is 4, so nameLast is 2 and the name is "br".
  nameLast = isSelfClosing() ? tagClose - 2 : tagClose - 1;
  // Only a space ends a name; a tab or line break stays part of it.
  const std::int32_t n = pairLength(nameFirst, nameLast);
  if (n > 0) {
    const std::int32_t space = find(' ', nameFirst, n);
    if (space != -1) nameLast = space - 1;
  }
}

// For "<user id=1>" the name ends at 4, so the attributes span 6 to 9, giving "id=1".
void XmlTagScanner::computeAttributes() {
  attrFirst = nameLast + 2;  // passes over exactly the one separating space
  attrLast = isSelfClosing() ? tagClose - 2 : tagClose - 1;
}

bool XmlTagScanner::scanNext() {
  const std::int32_t c = cursor;
  tagOpen = tagClose = endTagOpen = endTagClose = c;

  const std::int32_t a = find('<', c);
  if (a == -1) return false;
  const std::int32_t b = find('>', a);
  if (b == -1) return false;

  tagOpen = a;
  tagClose = b;
  computeName();
  computeAttributes();

  if (isSelfClosing() || isSkippable()) {
    cursor = b + 1;
    if (isSelfClosing()) contentFirst = contentLast = -1;
    return true;
  }

  const std::string n = name();
  const std::string endTag = "</" + n + ">";
  const std::string plainStart = "<" + n + ">";
  std::int32_t e = -1;
  if (index != nullptr) {
    // The index counts from the start of the whole text, so indexOffset is added to the bounds and
    // taken off the result.
    e = index->closingTag(n, indexOffset + b, indexOffset + length);
    if (e == -1) return false;
    e -= indexOffset;
  } else {
    e = find(endTag, b);
    if (e == -1) return false;
    // Each plain start tag of the same name before the end-tag candidate belongs to a nested
    // element of that name and moves the candidate on to the next end tag.
    std::int32_t from = b;
    // In "<a><a>x</a></a>" the first "</a>" at 7 follows the nested "<a>" at 3. The candidate
    // therefore moves to 11, and the content becomes "<a>x</a>".
    for (;;) {
      const std::int32_t d = find(plainStart, from, e - from);
      if (d == -1) break;
      e = find(endTag, e + 1);
      if (e == -1) return false;
      from = d + 1;
    }
  }

  endTagOpen = e;
  endTagClose = e + static_cast<std::int32_t>(endTag.size()) - 1;
  contentFirst = b + 1;
  contentLast = e - 1;

  const std::int32_t next = find('<', endTagClose);
  // With no later "<", cursor rests on the end tag's ">". The next scanNext then finds no "<" and
  // ends the level.
  cursor = next != -1 ? next : endTagClose;
  return true;
}

}  // namespace tervane
