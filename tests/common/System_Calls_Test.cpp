// The seam of system calls: a failure armed for one call reaches that call
// only, at the nth time it is made, with the errno asked for; the wrappers
// retry and continue as they promise.
#include "System_Calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "Test_Support.h"

namespace {

namespace os = transit::os;
using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;

// One wrapper made once on a scratch file `path`, open as `fd`.
struct Wrapper_Row {
  const char* name;
  os::Call call;
  std::function<os::Result(int fd, const std::string& path)> make;
};

std::vector<Wrapper_Row> wrapper_Rows() {
  return {
      {"open", os::Call::Open, [](int, const std::string& path) { return os::open(path.c_str(), O_RDONLY); }},
      {"read", os::Call::Read,
       [](int fd, const std::string&) {
         char byte;
         return os::read(fd, &byte, 1);
       }},
      {"read_At", os::Call::Pread,
       [](int fd, const std::string&) {
         char byte;
         return os::read_At(fd, &byte, 1, 0);
       }},
      {"write_All", os::Call::Write, [](int fd, const std::string&) { return os::write_All(fd, "x"); }},
      {"write_All_At", os::Call::Pwrite, [](int fd, const std::string&) { return os::write_All_At(fd, "x", 0); }},
      {"truncate", os::Call::Ftruncate, [](int fd, const std::string&) { return os::truncate(fd, 1); }},
      {"sync", os::Call::Fsync, [](int fd, const std::string&) { return os::sync(fd); }},
      {"sync_Data", os::Call::Fdatasync, [](int fd, const std::string&) { return os::sync_Data(fd); }},
      {"lock", os::Call::Flock, [](int fd, const std::string&) { return os::lock(fd, LOCK_SH); }},
      {"rename", os::Call::Rename,
       [](int, const std::string& path) { return os::rename(path.c_str(), (path + ".moved").c_str()); }},
      {"rename_No_Replace", os::Call::Rename,
       [](int, const std::string& path) { return os::rename_No_Replace(path.c_str(), (path + ".other").c_str()); }},
      {"unlink", os::Call::Unlink, [](int, const std::string& path) { return os::unlink(path.c_str()); }},
      {"link", os::Call::Link,
       [](int, const std::string& path) { return os::link(path.c_str(), (path + ".linked").c_str()); }},
      {"seek", os::Call::Lseek, [](int fd, const std::string&) { return os::seek(fd, 0, SEEK_SET); }},
      {"status", os::Call::Fstat,
       [](int fd, const std::string&) {
         struct stat info;
         return os::status(fd, info);
       }},
      {"link_Status", os::Call::Lstat,
       [](int, const std::string& path) {
         struct stat info;
         return os::link_Status(path.c_str(), info);
       }},
      {"path_Status", os::Call::Stat,
       [](int, const std::string& path) {
         struct stat info;
         return os::path_Status(path.c_str(), info);
       }},
  };
}

// Every wrapper: armed for its second call it works once, then fails once
// with the errno asked for, then works again; the call is counted under
// its own row of the table.
TEST(System_Calls, AFailureArmedForACallReachesThatCallOnlyAtItsNthTime) {
  for (const Wrapper_Row& row : wrapper_Rows()) {
    SCOPED_TRACE(row.name);
    Temp_Dir dir;
    std::string path = dir.file("file");
    write_File(path, "abc");
    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    long long before = os::calls_Made(row.call);
    os::fail_Call(row.call, 2, EROFS);
    os::Result first = row.make(fd, path);
    EXPECT_TRUE(first.ok()) << first.error;
    if (first.ok() && row.call == os::Call::Open) ::close(static_cast<int>(first.value));
    // A file moved away by the first call is put back for the second.
    if (!test_support::file_Exists(path)) write_File(path, "abc");
    os::Result second = row.make(fd, path);
    EXPECT_FALSE(second.ok());
    EXPECT_EQ(second.error, EROFS);
    EXPECT_EQ(second.value, -1);
    if (!test_support::file_Exists(path)) write_File(path, "abc");
    ::unlink((path + ".other").c_str());
    ::unlink((path + ".linked").c_str());
    os::Result third = row.make(fd, path);
    EXPECT_TRUE(third.ok()) << third.error;
    if (third.ok() && row.call == os::Call::Open) ::close(static_cast<int>(third.value));
    EXPECT_GE(os::calls_Made(row.call) - before, 3);
    ::close(fd);
  }
}

TEST(System_Calls, AStickyFailureLastsUntilCleared) {
  Temp_Dir dir;
  write_File(dir.file("file"), "abc");
  os::fail_Call(os::Call::Open, 1, EMFILE, true);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(os::open(dir.file("file").c_str(), O_RDONLY).error, EMFILE);
  os::clear_Failures();
  os::Result opened = os::open(dir.file("file").c_str(), O_RDONLY);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(os::close(static_cast<int>(opened.value)).ok());
}

// The whole-transfer wrappers: a read that meets the end of the file gives
// the bytes there are; writes land whole, at the offset asked for; errors
// carry the system's errno.
TEST(System_Calls, WholeTransfersAndTheSystemsErrors) {
  Temp_Dir dir;
  std::string path = dir.file("file");
  write_File(path, "abcdef");
  int fd = static_cast<int>(os::open(path.c_str(), O_RDWR).value);
  ASSERT_GE(fd, 0);
  char buffer[16] = {};
  os::Result got = os::read_At(fd, buffer, sizeof buffer, 2);
  EXPECT_TRUE(got.ok());
  EXPECT_EQ(got.value, 4);
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  EXPECT_EQ(os::write_All_At(fd, "XY", 1).value, 2);
  EXPECT_EQ(os::seek(fd, 0, SEEK_END).value, 6);
  EXPECT_EQ(os::write_All(fd, "gh").value, 2);
  os::close(fd);
  EXPECT_EQ(read_File(path), "aXYdefgh");

  EXPECT_EQ(os::open(dir.file("missing").c_str(), O_RDONLY).error, ENOENT);
  EXPECT_EQ(os::rename_No_Replace(path.c_str(), path.c_str()).error, EEXIST);
  EXPECT_EQ(os::sync(-1).error, EBADF);
}

}  // namespace
