// Preloaded into a program by fault tests: reads of one file fail with EIO,
// as a failing disk would. FAULT_EIO_FILE names the file (its last path
// component); every read(2) or pread(2) of a descriptor open on that file
// that starts at or past byte FAULT_EIO_OFFSET (default 0) fails with EIO
// and reads nothing. Reads that start before it go ahead, but never past
// it, so the failure always falls exactly at that byte. Every other read is
// left alone.
#include <errno.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Open_File_Name.h"

namespace {

// True when `fd` is open on the file that FAULT_EIO_FILE names.
bool is_Faulty(int fd) {
  const char* wanted = std::getenv("FAULT_EIO_FILE");
  return wanted != nullptr && *wanted != '\0' && fault_support::is_Open_On(fd, wanted);
}

long long fault_Offset() {
  const char* text = std::getenv("FAULT_EIO_OFFSET");
  return text == nullptr ? 0 : std::atoll(text);
}

// How many of `count` bytes a read at `offset` may take: -1 (fail with
// EIO) at or past the faulty offset, else at most up to it.
long long allowed(long long offset, size_t count) {
  long long limit = fault_Offset();
  if (offset >= limit) return -1;
  long long room = limit - offset;
  return static_cast<long long>(count) < room ? static_cast<long long>(count) : room;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  if (is_Faulty(fd)) {
    long long offset = static_cast<long long>(::lseek(fd, 0, SEEK_CUR));
    long long take = allowed(offset, count);
    if (take < 0) {
      errno = EIO;
      return -1;
    }
    count = static_cast<size_t>(take);
  }
  return static_cast<ssize_t>(::syscall(SYS_read, fd, buffer, count));
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  if (is_Faulty(fd)) {
    long long take = allowed(static_cast<long long>(offset), count);
    if (take < 0) {
      errno = EIO;
      return -1;
    }
    count = static_cast<size_t>(take);
  }
  return static_cast<ssize_t>(::syscall(SYS_pread64, fd, buffer, count, offset));
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  return pread(fd, buffer, count, offset);
}
