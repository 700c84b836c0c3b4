// The one seam between the programs and the system: every call they make on
// a file, a directory or a lock goes through this unit, which owns the
// retries (a signal's EINTR, a short read or write) and turns each outcome
// into one result type. The calls are kept in one table, one row per call,
// so that a test can make any chosen call fail with a chosen errno from
// inside the process (fail_Call), as a failing disk or a full one would.
//
// Not thread-safe: both programs are single-threaded, and so is every test
// that arms a failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace transit::os {

// The calls of the table.
enum class Call {
  Open,
  Read,
  Pread,
  Write,
  Pwrite,
  Ftruncate,
  Fsync,
  Fdatasync,
  Flock,
  Rename,
  Unlink,
  Lseek,
  Fstat,
  Lstat,
  Close,
  Link,
  Stat,
};
inline constexpr std::size_t kCalls = 17;

// The outcome of one call: `value` (a descriptor, a byte count, an offset,
// or 0) when `error` is 0; otherwise the errno the call failed with, and
// `value` -1.
struct Result {
  long long value = 0;
  int error = 0;
  bool ok() const { return error == 0; }
};

// open(2) with O_CLOEXEC added; value: the descriptor.
Result open(const char* path, int flags, mode_t mode = 0);
// One read(2) of at most `size` bytes; value: the bytes read, 0 at the end.
Result read(int fd, char* buffer, std::size_t size);
// pread(2)s of `size` bytes from `offset`, continued after a short read
// until they are all in or the file ends; value: the bytes read.
Result read_At(int fd, char* buffer, std::size_t size, off_t offset);
// write(2)s of all of `bytes`, continued after a short write; a write that
// makes no progress fails (with ENOSPC when the system gives no errno).
Result write_All(int fd, std::string_view bytes);
// pwrite(2)s of all of `bytes` from `offset`, as write_All.
Result write_All_At(int fd, std::string_view bytes, off_t offset);
Result truncate(int fd, off_t length);  // ftruncate(2)
Result sync(int fd);                    // fsync(2)
Result sync_Data(int fd);               // fdatasync(2)
// flock(2); a lock that would block with LOCK_NB fails with EWOULDBLOCK.
Result lock(int fd, int operation);
Result rename(const char* from, const char* to);
// rename without replacing what stands at `to` (renameat2 with
// RENAME_NOREPLACE; on a file system without it, a second name and then the
// first removed). Fails with EEXIST when `to` is taken.
Result rename_No_Replace(const char* from, const char* to);
Result unlink(const char* path);
Result link(const char* from, const char* to);
Result seek(int fd, off_t offset, int whence);            // lseek(2); value: the offset
Result status(int fd, struct stat& info);                 // fstat(2)
Result link_Status(const char* path, struct stat& info);  // lstat(2)
Result path_Status(const char* path, struct stat& info);  // stat(2)
// close(2). EINTR is not retried: the descriptor is gone either way.
Result close(int fd);

// The seam. Makes the `nth` call of `call` from now on (1: the next) fail
// with `error` without reaching the system, and every later one too when
// `sticky`. One armed failure per call; arming again replaces it.
void fail_Call(Call call, int nth, int error, bool sticky = false);

// Disarms every failure.
void clear_Failures();

// How many times `call` has been made (or failed by the seam) since the
// process started, for a test that aims at a call.
long long calls_Made(Call call);

}  // namespace transit::os
