// The table of system calls and their retries; see System_Calls.h.
#include "System_Calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace transit::os {

namespace {

// One row of the table: the call's name (for a test's messages) and the
// failure armed for it, if any.
struct Row {
  const char* name;
  long long made = 0;     // calls so far
  long long fail_At = 0;  // the call number to fail, 0: none armed
  int error = 0;
  bool sticky = false;
};

std::array<Row, kCalls> table = {{{"open"},
                                  {"read"},
                                  {"pread"},
                                  {"write"},
                                  {"pwrite"},
                                  {"ftruncate"},
                                  {"fsync"},
                                  {"fdatasync"},
                                  {"flock"},
                                  {"rename"},
                                  {"unlink"},
                                  {"lseek"},
                                  {"fstat"},
                                  {"lstat"},
                                  {"close"},
                                  {"link"},
                                  {"stat"}}};
static_assert(static_cast<std::size_t>(Call::Stat) + 1 == kCalls, "one row per call");

// Counts a call of `call`; true, with errno set, when the seam fails it.
bool seam_Fails(Call call) {
  Row& row = table[static_cast<std::size_t>(call)];
  ++row.made;
  if (row.fail_At == 0 || row.made < row.fail_At) return false;
  if (!row.sticky) row.fail_At = 0;
  errno = row.error;
  return true;
}

Result failed() { return Result{-1, errno == 0 ? EIO : errno}; }

Result of(long long value) { return value < 0 ? failed() : Result{value, 0}; }

// Runs `attempt` (a system call giving -1 and errno on failure) until it
// is not interrupted by a signal, unless the seam fails it first.
template <typename Attempt>
Result retried(Call call, Attempt attempt) {
  for (;;) {
    if (seam_Fails(call)) return failed();
    long long value = static_cast<long long>(attempt());
    if (value < 0 && errno == EINTR) continue;
    return of(value);
  }
}

}  // namespace

Result open(const char* path, int flags, mode_t mode) {
  return retried(Call::Open, [&] { return ::open(path, flags | O_CLOEXEC, mode); });
}

Result read(int fd, char* buffer, std::size_t size) {
  return retried(Call::Read, [&] { return ::read(fd, buffer, size); });
}

Result read_At(int fd, char* buffer, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    Result got = retried(Call::Pread,
                         [&] { return ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done)); });
    if (!got.ok()) return got;
    if (got.value == 0) break;
    done += static_cast<std::size_t>(got.value);
  }
  return Result{static_cast<long long>(done), 0};
}

namespace {

// Writes all of `bytes` through `write_Once` (one write(2) or pwrite(2) at
// the given number of bytes already written).
template <typename Write_Once>
Result write_Whole(Call call, std::string_view bytes, Write_Once write_Once) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    Result put = retried(call, [&] { return write_Once(done); });
    if (!put.ok()) return put;
    // No progress and no errno: a full disk by another name.
    if (put.value == 0) return Result{-1, ENOSPC};
    done += static_cast<std::size_t>(put.value);
  }
  return Result{static_cast<long long>(done), 0};
}

}  // namespace

Result write_All(int fd, std::string_view bytes) {
  return write_Whole(Call::Write, bytes,
                     [&](std::size_t done) { return ::write(fd, bytes.data() + done, bytes.size() - done); });
}

Result write_All_At(int fd, std::string_view bytes, off_t offset) {
  return write_Whole(Call::Pwrite, bytes, [&](std::size_t done) {
    return ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
  });
}

Result truncate(int fd, off_t length) {
  return retried(Call::Ftruncate, [&] { return ::ftruncate(fd, length); });
}

Result sync(int fd) {
  return retried(Call::Fsync, [&] { return ::fsync(fd); });
}

Result sync_Data(int fd) {
  return retried(Call::Fdatasync, [&] { return ::fdatasync(fd); });
}

Result lock(int fd, int operation) {
  return retried(Call::Flock, [&] { return ::flock(fd, operation); });
}

Result rename(const char* from, const char* to) {
  return retried(Call::Rename, [&] { return ::rename(from, to); });
}

Result rename_No_Replace(const char* from, const char* to) {
  Result moved = retried(Call::Rename, [&] { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); });
  if (moved.ok() || moved.error != EINVAL) return moved;
  // A file system without the flag: a second name, then the first goes.
  Result linked = link(from, to);
  return linked.ok() ? unlink(from) : linked;
}

Result unlink(const char* path) {
  return retried(Call::Unlink, [&] { return ::unlink(path); });
}

Result link(const char* from, const char* to) {
  return retried(Call::Link, [&] { return ::link(from, to); });
}

Result seek(int fd, off_t offset, int whence) {
  return retried(Call::Lseek, [&] { return ::lseek(fd, offset, whence); });
}

Result status(int fd, struct stat& info) {
  return retried(Call::Fstat, [&] { return ::fstat(fd, &info); });
}

Result link_Status(const char* path, struct stat& info) {
  return retried(Call::Lstat, [&] { return ::lstat(path, &info); });
}

Result path_Status(const char* path, struct stat& info) {
  return retried(Call::Stat, [&] { return ::stat(path, &info); });
}

Result close(int fd) {
  if (seam_Fails(Call::Close)) {
    Result result = failed();
    (void)::close(fd);  // the descriptor goes whatever the seam says
    return result;
  }
  return of(::close(fd));
}

void fail_Call(Call call, int nth, int error, bool sticky) {
  Row& row = table[static_cast<std::size_t>(call)];
  row.fail_At = nth <= 0 ? 0 : row.made + nth;
  row.error = error;
  row.sticky = sticky;
}

void clear_Failures() {
  for (Row& row : table) row.fail_At = 0;
}

long long calls_Made(Call call) { return table[static_cast<std::size_t>(call)].made; }

}  // namespace transit::os
