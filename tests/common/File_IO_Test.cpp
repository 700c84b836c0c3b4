#include "File_IO.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "Test_Support.h"

namespace {

using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;

// The lines of the file at `path` as the reader hands them out, the pieces
// of a line joined; fails the test where a piece breaks the reader's
// promises for `max_Whole`: a line of up to max_Whole bytes in one piece, a
// first piece of a line in pieces longer than max_Whole, and no piece
// longer than a 64 KiB block and max_Whole.
std::vector<std::string> lines_Of(const std::string& path, std::size_t max_Whole = transit::kMax_Whole_Line) {
  transit::Line_Reader reader;
  std::vector<std::string> lines;
  if (reader.open(path.c_str(), max_Whole) != transit::Open_Status::Opened) return {"<unopened>"};
  std::string_view piece;
  bool went_On = false;  // the piece before this one left its line open
  while (reader.next(piece)) {
    EXPECT_LE(piece.size(), (std::size_t{64} << 10) + max_Whole);
    if (went_On) {
      lines.back().append(piece);
    } else {
      lines.emplace_back(piece);
      if (reader.in_Line()) {
        EXPECT_GT(piece.size(), max_Whole) << "line " << lines.size();
      }
    }
    went_On = reader.in_Line();
  }
  EXPECT_FALSE(reader.in_Line());
  EXPECT_FALSE(reader.failed());
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].back(), '\n') << "line " << i + 1;
  return lines;
}

// Where a line meets the bound and the edges of the 64 KiB blocks: lines
// one byte under, at and over the bound, starting just before a block's
// end, at it and just after it, with and without a line feed at the end,
// and a line of megabytes.
TEST(LineReader, HandsOutEveryPhysicalLineWhateverItsLength) {
  Temp_Dir dir;
  constexpr std::size_t kBound = transit::kMax_Whole_Line;
  constexpr std::size_t kBlock = std::size_t{64} << 10;
  std::vector<std::vector<std::string>> logs;
  logs.push_back({"a\n", "\n", std::string(3 << 20, 'x') + "\n", "last"});
  for (std::size_t length : {kBound - 1, kBound, kBound + 1, kBound + 2}) {
    // The line's first byte lies 1 byte before a block's edge, at it, 1
    // after it, and its feed at the edge.
    for (std::size_t start : {kBlock - 1, kBlock, kBlock + 1, kBlock - length + 1}) {
      std::string filler(start - 1, 'f');
      std::string line = std::string(length - 1, 'y') + "\n";
      logs.push_back({filler + "\n", line, line, "z\n"});
      logs.push_back({filler + "\n", line, line.substr(0, line.size() - 1)});
    }
  }
  for (const std::vector<std::string>& lines : logs) {
    std::string log;
    for (const std::string& line : lines) log += line;
    SCOPED_TRACE(testing::Message() << "log of " << log.size() << " bytes, line 2 of " << lines[1].size());
    write_File(dir.file("log"), log);
    for (std::size_t max_Whole : {kBound, std::size_t{1}, std::size_t{30}}) {
      SCOPED_TRACE(max_Whole);
      EXPECT_TRUE(lines_Of(dir.file("log"), max_Whole) == lines);
    }
    EXPECT_EQ(transit::count_Lines(dir.file("log").c_str()), static_cast<long long>(lines.size()));
  }
}

// The bytes the reader holds for a file of one line of 100 MiB stay within
// its block and bound.
TEST(LineReader, HoldsNoMoreThanABlockOfALongLine) {
  Temp_Dir dir;
  int fd = ::open(dir.file("log").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 100 << 20), 0);  // zero bytes, no line feed
  ::close(fd);
  transit::Line_Reader reader;
  ASSERT_EQ(reader.open(dir.file("log").c_str()), transit::Open_Status::Opened);
  std::string_view piece;
  std::size_t pieces = 0;
  std::size_t total = 0;
  std::size_t widest = 0;
  while (reader.next(piece)) {
    ++pieces;
    total += piece.size();
    widest = std::max(widest, piece.size());
    if (pieces > 1) {
      EXPECT_TRUE(reader.in_Line() || total == std::size_t{100} << 20);
    }
  }
  EXPECT_EQ(total, std::size_t{100} << 20);
  EXPECT_LE(widest, (std::size_t{64} << 10) + transit::kMax_Whole_Line);
  EXPECT_FALSE(reader.failed());
}

TEST(LineReader, EmptyAndMissingFiles) {
  Temp_Dir dir;
  write_File(dir.file("empty"), "");
  EXPECT_EQ(lines_Of(dir.file("empty")), std::vector<std::string>{});
  EXPECT_EQ(transit::count_Lines(dir.file("empty").c_str()), 0);
  EXPECT_EQ(lines_Of(dir.file("missing")), std::vector<std::string>{"<unopened>"});
  EXPECT_EQ(transit::count_Lines(dir.file("missing").c_str()), -1);
}

TEST(AppendWhole, CreatesThenAppends) {
  Temp_Dir dir;
  EXPECT_TRUE(transit::append_Whole(dir.file("log").c_str(), "one\n"));
  EXPECT_TRUE(transit::append_Whole(dir.file("log").c_str(), "two\n"));
  EXPECT_EQ(read_File(dir.file("log")), "one\ntwo\n");
  EXPECT_FALSE(transit::append_Whole(dir.file("no/such/dir").c_str(), "x"));
}

TEST(AppendLine, NeverRunsOnFromALastLineWithoutLineFeed) {
  Temp_Dir dir;
  std::string log = dir.file("log");
  EXPECT_TRUE(transit::append_Line(log.c_str(), "one\n"));
  EXPECT_TRUE(transit::append_Line(log.c_str(), "two\n"));
  EXPECT_EQ(read_File(log), "one\ntwo\n");
  write_File(log, "cut short \r");
  EXPECT_TRUE(transit::append_Line(log.c_str(), "three\n"));
  EXPECT_EQ(read_File(log), "cut short \r\nthree\n");
  write_File(log, "");
  EXPECT_TRUE(transit::append_Line(log.c_str(), "four\n"));
  EXPECT_EQ(read_File(log), "four\n");
}

TEST(AppendWhole, AWriteCutShortLeavesTheFileAsItWas) {
  Temp_Dir dir;
  std::string log = dir.file("log");
  write_File(log, "201412120830,B,1,1050,0_1 \r\n");
  // A file size limit 10 bytes past the current end makes the next write
  // stop part way, as a full disk would; it is set in a child so that the
  // test process keeps its own limits.
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{28 + 10, 28 + 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    bool appended = transit::append_Whole(log.c_str(), "201412120840,B,0,0,0_2 \r\n");
    _exit(appended ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut-short write was reported as done";
  EXPECT_EQ(read_File(log), "201412120830,B,1,1050,0_1 \r\n");
}

// A file, FIFO, directory or link at `path` for the cases below.
enum class Entry { Directory, Fifo, Link_To_File, Dangling_Link };

void make_Entry(const Temp_Dir& dir, const std::string& name, Entry entry) {
  std::string path = dir.file(name);
  int made = 0;
  if (entry == Entry::Directory) made = ::mkdir(path.c_str(), 0777);
  if (entry == Entry::Fifo) made = ::mkfifo(path.c_str(), 0666);
  if (entry == Entry::Link_To_File) {
    write_File(dir.file("target"), "kept\n");
    made = ::symlink("target", path.c_str());
  }
  if (entry == Entry::Dangling_Link) made = ::symlink("nowhere", path.c_str());
  ASSERT_EQ(made, 0) << path;
}

// Nothing is appended to, created at or through anything but a regular
// file at the name; a FIFO never stalls the call.
TEST(AppendWhole, RefusesLinksAndAnythingButARegularFile) {
  for (Entry entry : {Entry::Directory, Entry::Fifo, Entry::Link_To_File, Entry::Dangling_Link}) {
    SCOPED_TRACE(static_cast<int>(entry));
    Temp_Dir dir;
    make_Entry(dir, "log", entry);
    EXPECT_FALSE(transit::append_Line(dir.file("log").c_str(), "line\n"));
    // A reader may follow a link to a file; nothing else is readable.
    EXPECT_EQ(transit::can_Read(dir.file("log").c_str()), entry == Entry::Link_To_File);
    if (entry == Entry::Link_To_File || entry == Entry::Dangling_Link) {
      EXPECT_FALSE(transit::ensure_Exists(dir.file("log").c_str()));
    }
    EXPECT_EQ(read_File(dir.file("target")), entry == Entry::Link_To_File ? "kept\n" : "<missing>");
    EXPECT_FALSE(test_support::file_Exists(dir.file("nowhere")));
  }
}

// Held, the append keeps the file locked against other appenders; taken
// back, the file is as it was.
TEST(HeldAppend, KeepsTheLockUntilReleasedAndTakesItsBytesBack) {
  Temp_Dir dir;
  std::string log = dir.file("log");
  write_File(log, "one\n");
  // True when another open of the file can take the exclusive lock now.
  auto lockable = [&log] {
    int fd = ::open(log.c_str(), O_RDONLY);
    bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) ::close(fd);
    return free;
  };
  transit::Held_Append held;
  ASSERT_TRUE(held.append(log.c_str(), "two\n", true));
  EXPECT_EQ(read_File(log), "one\ntwo\n");
  EXPECT_FALSE(lockable());
  EXPECT_TRUE(held.take_Back());
  EXPECT_EQ(read_File(log), "one\n");
  EXPECT_TRUE(lockable());
  EXPECT_FALSE(held.take_Back()) << "nothing is held any more";

  ASSERT_TRUE(held.append(log.c_str(), "three\n", true));
  held.release();
  EXPECT_TRUE(lockable());
  EXPECT_EQ(read_File(log), "one\nthree\n");
}

TEST(ReplaceWhole, ReplacesContentAndLeavesNoTemporaryFile) {
  Temp_Dir dir;
  write_File(dir.file("settled"), "old content that is longer");
  EXPECT_TRUE(transit::replace_Whole(dir.file("settled").c_str(), "new"));
  EXPECT_EQ(read_File(dir.file("settled")), "new");
  EXPECT_EQ(test_support::list_Dir(dir.path()), std::vector<std::string>{"settled"});
  EXPECT_FALSE(transit::replace_Whole(dir.file("no/such/file").c_str(), "x"));
  EXPECT_EQ(test_support::list_Dir(dir.path()), std::vector<std::string>{"settled"});
}

// The temporary name of a write of `name` by the process `pid`.
std::string temporary_Of(const std::string& name, pid_t pid) { return "." + name + "." + std::to_string(pid) + ".tmp"; }

// A process id that no process holds: that of a child already reaped.
pid_t gone_Pid() {
  pid_t child = ::fork();
  if (child == 0) _exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(ReplaceWhole, NothingPlantedAtEitherNameIsWrittenThrough) {
  Temp_Dir dir;
  Temp_Dir outside;
  write_File(outside.file("target"), "outside");
  std::string own_Temporary = dir.file(temporary_Of("settled", ::getpid()));
  struct Case {
    const char* what;
    void (*plant)(const std::string& at, const std::string& target);
    bool at_Temporary;
  };
  const Case cases[] = {
      {"a link at the temporary name",
       [](const std::string& at, const std::string& to) { ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0); }, true},
      {"a FIFO at the temporary name",
       [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, true},
      {"a link at the file's name",
       [](const std::string& at, const std::string& to) { ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0); }, false},
      {"a FIFO at the file's name",
       [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(dir.file("settled").c_str());
    c.plant(c.at_Temporary ? own_Temporary : dir.file("settled"), outside.file("target"));
    EXPECT_TRUE(transit::replace_Whole(dir.file("settled").c_str(), "new"));
    struct stat info;
    ASSERT_EQ(::lstat(dir.file("settled").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(read_File(dir.file("settled")), "new");
    EXPECT_EQ(read_File(outside.file("target")), "outside");
    EXPECT_EQ(test_support::list_Dir(dir.path()), std::vector<std::string>{"settled"});
  }
}

TEST(ReplaceWhole, TemporaryFilesOfKilledWritersAreRemovedAndNoOtherFile) {
  Temp_Dir dir;
  std::string gone = temporary_Of("settled", gone_Pid());
  std::string own = temporary_Of("settled", ::getpid());
  std::string live_Young = temporary_Of("settled", 1);  // init never ends
  std::string live_Old = temporary_Of("settled", ::getppid());
  const std::vector<std::string> not_Temporaries = {".settled.tmp",
                                                    ".settled.12x.tmp",
                                                    ".settled.-5.tmp",
                                                    ".settled..tmp",
                                                    ".other.5.tmp",
                                                    "settled.tmp",
                                                    temporary_Of("settled.txt", gone_Pid())};
  for (const std::string& name : {gone, own, live_Young, live_Old}) write_File(dir.file(name), "part");
  for (const std::string& name : not_Temporaries) write_File(dir.file(name), "kept");
  timespec long_Ago[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(live_Old).c_str(), long_Ago, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_TRUE(transit::replace_Whole(dir.file("settled").c_str(), "new"));
  std::vector<std::string> expected = not_Temporaries;
  expected.push_back(live_Young);
  expected.push_back("settled");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(test_support::list_Dir(dir.path()), expected);
  EXPECT_EQ(read_File(dir.file("settled")), "new");
}

TEST(ReplaceWhole, WhatCannotBeWrittenWholeOrRenamedLeavesEverythingAsItWas) {
  Temp_Dir dir;
  // A directory at the file's name cannot be renamed over.
  ASSERT_EQ(::mkdir(dir.file("settled").c_str(), 0755), 0);
  EXPECT_FALSE(transit::replace_Whole(dir.file("settled").c_str(), "new"));
  EXPECT_EQ(test_support::list_Dir(dir.path()), std::vector<std::string>{"settled"});
  ASSERT_EQ(::rmdir(dir.file("settled").c_str()), 0);
  // A file size limit below the content's length cuts the write short.
  write_File(dir.file("settled"), "old");
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{10, 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    bool replaced = transit::replace_Whole(dir.file("settled").c_str(), "1050,201412120820,B");
    _exit(replaced ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut-short write was reported as done";
  EXPECT_EQ(read_File(dir.file("settled")), "old");
  EXPECT_EQ(test_support::list_Dir(dir.path()), std::vector<std::string>{"settled"});
}

TEST(ReadPrefix, BoundedLineRead) {
  Temp_Dir dir;
  write_File(dir.file("Clock.txt"), "201412120830\r\n");
  std::string text;
  EXPECT_TRUE(transit::read_Prefix(dir.file("Clock.txt").c_str(), 13, true, text));
  EXPECT_EQ(text, "201412120830\r");
  EXPECT_TRUE(transit::read_Prefix(dir.file("Clock.txt").c_str(), 8, true, text));
  EXPECT_EQ(text, "20141212");
  write_File(dir.file("Clock.txt"), "2014\n1212");
  EXPECT_TRUE(transit::read_Prefix(dir.file("Clock.txt").c_str(), 8, true, text));
  EXPECT_EQ(text, "2014\n");
  EXPECT_FALSE(transit::read_Prefix(dir.file("missing").c_str(), 8, true, text));
  EXPECT_EQ(text, "");
}

// Whatever is at a name, an input is either a regular file to read, missing,
// or unreadable: never a FIFO that blocks, a directory read as empty or a
// device read without end.
TEST(OpenRegular, TellsRegularMissingAndUnreadable) {
  Temp_Dir dir;
  write_File(dir.file("file"), "x");
  ASSERT_EQ(::mkdir(dir.file("dir").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.file("zero").c_str()), 0);
  ASSERT_EQ(::symlink("file", dir.file("link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);
  struct Case {
    const char* name;
    int extra_Flags;
    transit::Open_Status status;
  };
  const Case cases[] = {
      {"file", 0, transit::Open_Status::Opened},
      {"missing", 0, transit::Open_Status::Missing},
      {"dir", 0, transit::Open_Status::Unreadable},
      {"fifo", 0, transit::Open_Status::Unreadable},
      {"zero", 0, transit::Open_Status::Unreadable},
      {"link", 0, transit::Open_Status::Opened},
      {"link", O_NOFOLLOW, transit::Open_Status::Unreadable},
      {"dangling", 0, transit::Open_Status::Missing},
  };
  for (const Case& c : cases) {
    int fd = 123;
    EXPECT_EQ(transit::open_Regular(dir.file(c.name).c_str(), fd, c.extra_Flags), c.status) << c.name;
    if (c.status == transit::Open_Status::Opened) {
      EXPECT_GE(fd, 0) << c.name;
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.name;
      ::close(fd);
    } else {
      EXPECT_EQ(fd, -1) << c.name;
    }
    if (c.extra_Flags != 0) continue;  // the readers below follow links
    std::string text;
    EXPECT_EQ(transit::read_Prefix(dir.file(c.name).c_str(), 8, true, text), c.status == transit::Open_Status::Opened)
        << c.name;
    EXPECT_EQ(transit::count_Lines(dir.file(c.name).c_str()), c.status == transit::Open_Status::Opened ? 1 : -1)
        << c.name;
  }
}

// A read that fails is an error, not the end of the file.
TEST(ReadBlock, ErrorIsNotTheEnd) {
  char buffer[4];
  EXPECT_EQ(transit::read_Block(-1, buffer, sizeof buffer), -1);
  Temp_Dir dir;
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(transit::read_Block(fd, buffer, sizeof buffer), -1);  // EISDIR
  ::close(fd);
}

// A positioned read takes exactly the bytes asked for, leaves the file's
// offset alone, and fails on an error or a file that ends too soon.
TEST(ReadBlockAt, ExactBytesOrFailure) {
  Temp_Dir dir;
  std::string path = dir.file("data");
  write_File(path, "0123456789");
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char buffer[4] = {};
  ASSERT_TRUE(transit::read_Block_At(fd, buffer, 4, 6));
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
  EXPECT_FALSE(transit::read_Block_At(fd, buffer, 4, 7));  // three bytes left
  ::close(fd);
  EXPECT_FALSE(transit::read_Block_At(-1, buffer, 4, 0));
  fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(transit::read_Block_At(fd, buffer, 4, 0));  // EISDIR
  ::close(fd);
}

TEST(EnsureExists, CreatesEmptyAndKeepsContent) {
  Temp_Dir dir;
  EXPECT_TRUE(transit::ensure_Exists(dir.file("a").c_str()));
  EXPECT_EQ(read_File(dir.file("a")), "");
  write_File(dir.file("b"), "kept");
  EXPECT_TRUE(transit::ensure_Exists(dir.file("b").c_str()));
  EXPECT_EQ(read_File(dir.file("b")), "kept");
  EXPECT_TRUE(transit::can_Read(dir.file("b").c_str()));
  EXPECT_FALSE(transit::can_Read(dir.file("c").c_str()));
  for (Entry entry : {Entry::Directory, Entry::Fifo}) {
    make_Entry(dir, entry == Entry::Fifo ? "fifo" : "dir", entry);
    EXPECT_FALSE(transit::can_Read(dir.file(entry == Entry::Fifo ? "fifo" : "dir").c_str()));
  }
}

}  // namespace
