#pragma once
// The one way a program of the tree reads a file it is given: a regular file
// only (after following links), opened without waiting, and read up to a cap
// whatever its size says. A FIFO, a device, a socket or a folder is refused at
// once, before it is read (a FIFO would block, /dev/zero would never end), and
// a file that grows past the cap while it is read is refused too.

#include <cstddef>
#include <optional>
#include <string>

namespace tervane {

struct BoundedRead {
  std::optional<std::string> bytes;  // the whole file, or nothing
  std::string error;                 // why not: "it is a folder", "No such file or directory", ...
  explicit operator bool() const { return bytes.has_value(); }
};

// Reads the whole of `path`, at most `maxBytes` bytes.
BoundedRead ReadBoundedFile(const std::string& path, std::size_t maxBytes);

// A byte count for a message: "1 MiB", "256 KiB", "100 bytes".
std::string ByteCountText(std::size_t bytes);

}  // namespace tervane
