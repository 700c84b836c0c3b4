// For the preloaded fault injectors: which file a descriptor is open on.
#pragma once

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace fault_support {

// True when `fd` is open on a file whose last path component is `name`.
inline bool is_Open_On(int fd, const char* name) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  const char* last = std::strrchr(target, '/');
  return std::strcmp(last == nullptr ? target : last + 1, name) == 0;
}

}  // namespace fault_support
