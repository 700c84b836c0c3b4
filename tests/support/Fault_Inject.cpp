// Preloaded into a program by fault tests, to make it meet the faults of a
// failing machine at a point the test chooses:
//
// - Reads of one file fail with EIO, as a failing disk would.
//   FAULT_EIO_FILE names the file (its last path component); every read(2)
//   or pread(2) of a descriptor open on that file that starts at or past
//   byte FAULT_EIO_OFFSET (default 0) fails with EIO and reads nothing.
//   Reads that start before it go ahead, but never past it, so the failure
//   always falls exactly at that byte.
// - Memory runs out once a file has been read so far. FAULT_NOMEM_FILE
//   names the file (its last path component); from the first read(2) or
//   pread(2) of a descriptor open on it that starts at or past byte
//   FAULT_NOMEM_OFFSET (default 0) on, every allocation through operator new
//   fails as it does when the system has no memory left: std::bad_alloc, or
//   null from the nothrow forms. The read itself goes ahead.
//
// Every other read is left alone, and operator new takes its memory from
// malloc (operator delete gives it back with free) for as long as memory
// has not run out.
#include <errno.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Open_File_Name.h"

namespace {

// True when `fd` is open on the file that the environment variable
// `variable` names.
bool is_Named_By(int fd, const char* variable) {
  const char* wanted = std::getenv(variable);
  return wanted != nullptr && *wanted != '\0' && fault_support::is_Open_On(fd, wanted);
}

long long offset_Of(const char* variable) {
  const char* text = std::getenv(variable);
  return text == nullptr ? 0 : std::atoll(text);
}

// How many of `count` bytes a read at `offset` may take: -1 (fail with
// EIO) at or past the faulty offset, else at most up to it.
long long allowed(long long offset, size_t count) {
  long long limit = offset_Of("FAULT_EIO_OFFSET");
  if (offset >= limit) return -1;
  long long room = limit - offset;
  return static_cast<long long>(count) < room ? static_cast<long long>(count) : room;
}

// Set once memory has run out; never cleared.
std::atomic<bool> g_No_Memory{false};

// Memory runs out at a read of the file FAULT_NOMEM_FILE at `offset`
// when that is at or past FAULT_NOMEM_OFFSET.
void note_Watched_Read(long long offset) {
  if (offset >= offset_Of("FAULT_NOMEM_OFFSET")) g_No_Memory.store(true);
}

// Memory for operator new, or null once memory has run out.
void* allocate(std::size_t size) noexcept {
  if (g_No_Memory.load(std::memory_order_relaxed)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_Or_Throw(std::size_t size) {
  void* memory = allocate(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  bool faulty = is_Named_By(fd, "FAULT_EIO_FILE");
  bool watched = is_Named_By(fd, "FAULT_NOMEM_FILE");
  if (faulty || watched) {
    long long offset = static_cast<long long>(::lseek(fd, 0, SEEK_CUR));
    long long take = faulty ? allowed(offset, count) : static_cast<long long>(count);
    if (take < 0) {
      errno = EIO;
      return -1;
    }
    count = static_cast<size_t>(take);
    if (watched) note_Watched_Read(offset);
  }
  return static_cast<ssize_t>(::syscall(SYS_read, fd, buffer, count));
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  if (is_Named_By(fd, "FAULT_EIO_FILE")) {
    long long take = allowed(static_cast<long long>(offset), count);
    if (take < 0) {
      errno = EIO;
      return -1;
    }
    count = static_cast<size_t>(take);
  }
  if (is_Named_By(fd, "FAULT_NOMEM_FILE")) note_Watched_Read(static_cast<long long>(offset));
  return static_cast<ssize_t>(::syscall(SYS_pread64, fd, buffer, count, offset));
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  return pread(fd, buffer, count, offset);
}

void* operator new(std::size_t size) { return allocate_Or_Throw(size); }
void* operator new[](std::size_t size) { return allocate_Or_Throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
