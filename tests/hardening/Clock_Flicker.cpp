// Preloaded into the settlement server by a fault test: every other reading
// of Clock.txt finds the file empty, as a reader does that comes between
// the truncation and the write of a clock rewritten in place. A reading is
// a read(2) from the start of the file; the first one of the process finds
// it empty, the next one whole, and so on. Every other read is left alone.
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// True when `fd` is open on a file named Clock.txt.
bool is_Clock(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  const char* name = std::strrchr(target, '/');
  return std::strcmp(name == nullptr ? target : name + 1, "Clock.txt") == 0;
}

unsigned long readings = 0;

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  if (is_Clock(fd) && ::lseek(fd, 0, SEEK_CUR) == 0 && readings++ % 2 == 0) return 0;
  return static_cast<ssize_t>(::syscall(SYS_read, fd, buffer, count));
}
