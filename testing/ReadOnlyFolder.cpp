/*
 * Makes a folder read-only: as root through a private mount namespace and a read-only bind of the
 * folder onto itself, otherwise through chmod 0555; the destructor undoes whichever way was taken.
 */
#include "ReadOnlyFolder.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tervane::testing {

ReadOnlyFolder::ReadOnlyFolder(std::string folder) : folder_(std::move(folder)) {
  if (::geteuid() != 0) {
    // ok_ also needs access to report that writing is now refused.
    ok_ = ::chmod(folder_.c_str(), 0555) == 0 && ::access(folder_.c_str(), W_OK) != 0;
    return;
  }
  // The mounts of this namespace stay out of the host's.
  if (::unshare(CLONE_NEWNS) != 0) return;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
  if (::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
  mounted_ = true;
  ok_ = ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

ReadOnlyFolder::~ReadOnlyFolder() {
  if (mounted_) {
    ::umount2(folder_.c_str(), MNT_DETACH);
  } else if (::geteuid() != 0) {
    ::chmod(folder_.c_str(), 0700);
  }
}

}  // namespace tervane::testing
