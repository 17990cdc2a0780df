#include "XmlParamFile.h"

#include "BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <sstream>

namespace tervane {

namespace {

// A text-mode read: each CR LF pair becomes one line feed; a lone CR stays.
std::string joinLineEnds(const std::string& raw) {
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text.push_back(raw[i]);
  }
  return text;
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::vector<std::string> XmlParamFile::splitKey(const char* key) {
  std::vector<std::string> names;
  if (key == nullptr || *key == '\0') return names;
  const std::string_view text(key);
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = text.find(':', start);
    if (colon == std::string_view::npos) {
      if (start < text.size()) names.emplace_back(text.substr(start));
      break;
    }
    names.emplace_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  return names;
}

bool XmlParamFile::readDecimal(const std::string& text, std::int32_t& out) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) return false;
  }
  if (!negative && magnitude == limit) return false;
  out = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

const XmlParamLeaf* XmlParamFile::leafOf(const char* key) {
  std::vector<std::string> names = splitKey(key);
  if (names.size() < 2) return nullptr;
  const std::string leafName = std::move(names.back());
  names.pop_back();
  const XmlParamNode* node = params.findNode(names);
  return node == nullptr ? nullptr : node->findLeaf(leafName);
}

bool XmlParamFile::getString(const char* key, std::string& out, const std::string& fallback) {
  if (const XmlParamLeaf* leaf = leafOf(key)) {
    out = leaf->value;
    return true;
  }
  out = fallback;
  return false;
}

bool XmlParamFile::getInt(const char* key, std::int32_t& out, std::int32_t fallback) {
  const XmlParamLeaf* leaf = leafOf(key);
  if (leaf != nullptr && readDecimal(leaf->value, out)) return true;
  out = fallback;
  return false;
}

bool XmlParamFile::setString(const char* key, const std::string& value) {
  std::vector<std::string> names = splitKey(key);
  if (names.size() < 2) return false;
  const std::string leafName = std::move(names.back());
  names.pop_back();

  // Walk down as far as the names match; from the first miss on, create the rest.
  XmlParamNode* node = nullptr;
  std::size_t i = 0;
  if (params.root.name == names[0]) {
    node = &params.root;
    for (i = 1; i < names.size(); ++i) {
      XmlParamNode* match = nullptr;
      for (XmlParamNode& child : node->children) {
        if (child.name == names[i]) {
          match = &child;
          break;
        }
      }
      if (match == nullptr) break;
      node = match;
    }
  } else {
    params.root.name = names[0];  // renames the root, keeping what it holds
    params.root.attributes.clear();
    node = &params.root;
    i = 1;
  }
  for (; i < names.size(); ++i) node = node->addChild(names[i], std::string());
  node->setLeaf(leafName, value, std::string());
  return true;
}

bool XmlParamFile::setInt(const char* key, std::int32_t value) { return setString(key, std::to_string(value)); }

void XmlParamFile::load(const std::string& fileName) {
  std::string raw;
  // Anything but a regular file of at most kMaxFileSize bytes reads as a file that cannot
  // be opened.
  BoundedRead read = ReadBoundedFile(fileName, static_cast<std::size_t>(kMaxFileSize));
  if (!read) return;
  raw = std::move(*read.bytes);
  loadText(raw);
}

std::string XmlParamFile::fileText() const {
  std::ostringstream text;
  params.root.write(text, 0);
  return text.str();
}

void XmlParamFile::loadText(const std::string& raw) {
  const std::string text = joinLineEnds(raw);
  params.reset();
  params.current = nullptr;
  stream.setNotify(&params);
  // A text beyond what the reader can index is not a settings file: it reads as empty.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return;
  stream.parse(text.data(), static_cast<std::int32_t>(text.size()));
}

namespace {

// The file a save writes to: the name itself, or what a symbolic link at that name points to,
// followed link by link, so that the link stays and its target takes the new text.
std::string FollowLinks(const std::string& fileName) {
  std::string path = fileName;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (target.empty() || target[0] == '/' || slash == std::string::npos) {
      path = target;
    } else {
      path = path.substr(0, slash + 1) + target;
    }
  }
  return path;
}

// Rewrites an existing file in place; used where its directory takes no new file. The text is
// complete before the file is touched, so only a failing disk can leave it part written.
bool RewriteInPlace(const std::string& fileName, const std::string& bytes) {
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && writeAll(fd, bytes) &&
            ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

}  // namespace

bool XmlParamFile::save(const std::string& fileName) {
  if (fileName.empty() || fileName.back() == '/') return false;
  const std::string target = FollowLinks(fileName);
  const std::size_t slash = target.rfind('/');
  const std::string dirPrefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty()) return false;

  const std::string bytes = fileText();

  // The file keeps its permissions; a new one is readable and writable by its owner only
  // (it holds the device password).
  mode_t mode = S_IRUSR | S_IWUSR;
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;

  std::string tempName = dirPrefix + "." + base + ".XXXXXX";
  const int fd = ::mkstemp(tempName.data());
  if (fd < 0) {
    // The directory takes no new file (read-only, or not ours): a writable file is still
    // rewritten where it is.
    return exists && RewriteInPlace(target, bytes);
  }
  bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(tempName.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(tempName.c_str());
    return false;
  }
  // Make the rename itself durable.
  const std::string dir = dirPrefix.empty() ? "." : dirPrefix;
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace tervane
