// Preloaded into the settlement server by a fault test: every other reading
// of Clock.txt finds the file empty, as a reader does that comes between
// the truncation and the write of a clock rewritten in place. A reading is
// a read(2) from the start of the file; the first one of the process finds
// it empty, the next one whole, and so on. Every other read is left alone.
#include <sys/syscall.h>
#include <unistd.h>

#include "Open_File_Name.h"

namespace {

unsigned long readings = 0;

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  if (fault_support::is_Open_On(fd, "Clock.txt") && ::lseek(fd, 0, SEEK_CUR) == 0 && readings++ % 2 == 0) return 0;
  return static_cast<ssize_t>(::syscall(SYS_read, fd, buffer, count));
}
