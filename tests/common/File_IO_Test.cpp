#include "File_IO.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Test_Support.h"

namespace {

using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;

std::vector<std::string> lines_Of(const std::string& path) {
  transit::Line_Reader reader;
  std::vector<std::string> lines;
  if (!reader.open(path.c_str())) return {"<unopened>"};
  std::string_view line;
  while (reader.next(line)) lines.emplace_back(line);
  return lines;
}

TEST(LineReader, HandsOutEveryPhysicalLineWhateverItsLength) {
  Temp_Dir dir;
  std::string long_Line(3 << 20, 'x');
  write_File(dir.file("log"), "a\n\n" + long_Line + "\nlast");
  EXPECT_EQ(lines_Of(dir.file("log")), (std::vector<std::string>{"a\n", "\n", long_Line + "\n", "last"}));
  EXPECT_EQ(transit::count_Lines(dir.file("log").c_str()), 4);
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

TEST(ReplaceWhole, ReplacesContentAndLeavesNoTemporaryFile) {
  Temp_Dir dir;
  write_File(dir.file("settled"), "old content that is longer");
  EXPECT_TRUE(transit::replace_Whole(dir.file("settled").c_str(), "new"));
  EXPECT_EQ(read_File(dir.file("settled")), "new");
  EXPECT_EQ(test_support::list_Dir(dir.path()), std::vector<std::string>{"settled"});
  EXPECT_FALSE(transit::replace_Whole(dir.file("no/such/file").c_str(), "x"));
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

TEST(EnsureExists, CreatesEmptyAndKeepsContent) {
  Temp_Dir dir;
  EXPECT_TRUE(transit::ensure_Exists(dir.file("a").c_str()));
  EXPECT_EQ(read_File(dir.file("a")), "");
  write_File(dir.file("b"), "kept");
  EXPECT_TRUE(transit::ensure_Exists(dir.file("b").c_str()));
  EXPECT_EQ(read_File(dir.file("b")), "kept");
  EXPECT_TRUE(transit::can_Read(dir.file("b").c_str()));
  EXPECT_FALSE(transit::can_Read(dir.file("c").c_str()));
}

}  // namespace
