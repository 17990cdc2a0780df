#include "BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tervane {
namespace {

// What a file that is not a regular one is, for the message; empty for a regular file.
std::string NotRegular(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a named pipe, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

BoundedRead Failed(std::string why) { return {std::nullopt, std::move(why)}; }

}  // namespace

std::string ByteCountText(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024;
  if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0) return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

BoundedRead ReadBoundedFile(const std::string& path, std::size_t maxBytes) {
  // Looked at before it is opened: opening some devices has effects of its own.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Failed(std::strerror(errno));
  if (std::string why = NotRegular(st.st_mode); !why.empty()) return Failed(why);

  // Non-blocking: should the name be swapped for a FIFO after the look, opening
  // still does not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Failed(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) return Failed(std::strerror(errno));
  if (std::string why = NotRegular(st.st_mode); !why.empty()) return Failed(why);
  const std::string tooLarge = "it is larger than " + ByteCountText(maxBytes);
  if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) > maxBytes) return Failed(tooLarge);

  // Read to the end whatever the size said: a file may grow while it is read.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0));
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(std::strerror(errno));
    }
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) return Failed(tooLarge);
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return {std::move(bytes), {}};
}

}  // namespace tervane
