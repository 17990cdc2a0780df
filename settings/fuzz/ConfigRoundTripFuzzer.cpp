// config.xml as it comes from the disk: load the bytes, save the tree, load that, and so on.
// What the program has written once it reads back and writes again unchanged, and every
// value the first load found survives its save. The file itself is read once per input
// through load, to cover the file reading as well.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "XmlParamFile.h"

namespace {

// Every leaf of the tree as a key and its value. An element with no value and no element
// inside is written as an empty pair of tags, which reads back as a leaf (its value the line
// break and indent between the tags); leaves of that name in the same node yield to it, so
// with skipEmptied they are left out.
void Leaves(const tervane::XmlParamNode& node, const std::string& path,
            std::vector<std::pair<std::string, std::string>>& out, bool skipEmptied) {
  for (const auto& leaf : node.leaves) {
    bool emptied = false;
    for (const auto& child : node.children) {
      emptied = emptied || (child.name == leaf.name && child.leaves.empty() && child.children.empty());
    }
    if (!(skipEmptied && emptied)) out.emplace_back(path + ":" + leaf.name, leaf.value);
  }
  for (const auto& child : node.children) Leaves(child, path + ":" + child.name, out, skipEmptied);
}

// Names are written as they are: one holding "<" or starting or ending with "/" makes tags the
// reader takes apart differently. The reader can produce such names only from text the
// program never writes, so the round trip is checked for trees without them.
bool Writable(const tervane::XmlParamNode& node) {
  const auto plain = [](const std::string& name) {
    return name.find('<') == std::string::npos && !name.starts_with('/') && !name.ends_with('/');
  };
  if (!plain(node.name)) return false;
  for (const auto& leaf : node.leaves) {
    if (!plain(leaf.name)) return false;
  }
  for (const auto& child : node.children) {
    if (!Writable(child)) return false;
  }
  return true;
}

const std::string& InputFile() {
  static const std::string name = [] {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    return (base / ("tervane-fuzz-" + std::to_string(::getpid()) + ".xml")).string();
  }();
  static const bool removedAtExit = [] {
    std::atexit([] { std::filesystem::remove(InputFile()); });
    return true;
  }();
  (void)removedAtExit;
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > tervane::XmlParamFile::kMaxFileSize) return 0;
  const std::string raw(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(InputFile(), std::ios::binary | std::ios::trunc);
    out << raw;
  }
  tervane::XmlParamFile fromFile, loaded;
  fromFile.load(InputFile());
  loaded.loadText(raw);
  const std::string first = loaded.fileText();
  if (fromFile.fileText() != first) std::abort();

  if (!Writable(loaded.params.root)) return 0;

  tervane::XmlParamFile again;
  again.loadText(first);
  const std::string second = again.fileText();
  tervane::XmlParamFile third;
  third.loadText(second);
  if (third.fileText() != second) std::abort();

  // Every value the first load found is read back from its save.
  std::vector<std::pair<std::string, std::string>> before, after;
  Leaves(loaded.params.root, loaded.params.root.name, before, true);
  Leaves(again.params.root, again.params.root.name, after, false);
  std::size_t a = 0;
  for (const auto& leaf : before) {
    while (a < after.size() && after[a] != leaf) ++a;
    if (a == after.size()) std::abort();
    ++a;
  }
  return 0;
}
