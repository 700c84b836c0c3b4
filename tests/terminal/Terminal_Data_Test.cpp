// The terminal log loader: the terminal's identity from the choice, the
// daily log it creates, and the count of lines whose fifth column begins
// with the terminal's digit. The table of lines gives what the
// line-by-line reading finds; it runs with tiny read blocks too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Calculator_Selector.h"
#include "Console_Texts.h"
#include "Test_Support.h"

namespace {

using namespace std::string_literals;
using test_support::list_Dir;
using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;

const std::string kToday = "Terminal_Data_20141212.txt";
const std::string& kWrong_Input = console_text::kWrong_Input;

// Opens the log anew for each call, so every count starts at the first byte whatever an earlier
// count has read. The helper owns the descriptor and closes it after the count.
long long count_In(const std::string& path, std::string_view id, std::size_t block) {
  int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  long long count = count_Terminal_Tags(fd, id, block);
  ::close(fd);
  return count;
}

// One log text and the counts it must give. The text may hold several lines or zero bytes, hence a
// std::string with its own length.
struct Line_Case {
  const char* what;
  std::string line;
  int for_One;    // matches for terminal "1"
  // Matches only a fifth column that is empty once its line feed is dropped: "1050,\n" counts 1,
  // while "1050,\r\n" leaves a carriage return and counts 0.
  int for_Empty;  // matches for the empty id of a choice outside 0 to 5
};

// Texts with zero bytes need the s suffix, since a plain literal would be cut at the first zero.
// One is split after \0 because "\01" would be read as a single octal escape. That line has no
// fifth column at all, so not even the empty id matches it. Every text ends in a line feed, which
// the joined log below relies on.
const Line_Case kLine_Cases[] = {
    {"written line", "201412120830,M,1,1050,1_3 \r\n", 1, 0},
    {"longer sequence number", "201412120830,M,1,1050,1_12 \r\n", 1, 0},
    {"other terminal", "201412120830,M,1,1050,2_1 \r\n", 0, 0},
    {"bus terminal", "201412120830,B,1,1050,0_1 \r\n", 0, 0},
    {"doubled comma shifts nothing", "201412120830,,M,1,1050,1_3 \r\n", 1, 0},
    {"commas in a run before the fifth column", "a,b,c,d,,,,1\n", 1, 0},
    {"four columns", "201412120830,M,1,1050 \r\n", 0, 0},
    {"fifth column a lone line feed", "201412120830,M,1,1050,\n", 0, 1},
    {"fifth column a carriage return", "201412120830,M,1,1050,\r\n", 0, 0},
    {"fifth column begins with a blank", "201412120830,M,1,1050, 1_3\n", 0, 0},
    {"zero byte before the fifth column", "201412120830,M,1\0,1050,1_3\n"s, 0, 0},
    {"zero byte right before the digit",
     "201412120830,M,1,1050,\0"
     "1_3\n"s,
     0, 0},
    {"zero byte after the digit", "201412120830,M,1,1050,1\0_3\n"s, 1, 0},
    {"line counts once", "1,1,1,1,1,1,1\n", 1, 0},
    {"long line", "201412120830,M,1,1050,1_3" + std::string(5000, 'x') + "\n", 1, 0},
    {"long first column", std::string(5000, '2') + ",M,1,1050,1_3\n", 1, 0},
    {"long run of commas", "a,b,c,d" + std::string(5000, ',') + "1\n", 1, 0},
    {"blank line", "\n", 0, 0},
    {"line feeds alone", "\n\n\n", 0, 0},
};

TEST(TerminalTagCount, TrickyLines) {
  Temp_Dir dir(true);
  std::string all;
  int all_One = 0;
  int all_Empty = 0;
  for (const Line_Case& c : kLine_Cases) {
    SCOPED_TRACE(c.what);
    write_File("log", c.line);
    // Block 1 puts a read boundary between any two bytes; 1 << 20 is larger than any of these
    // texts.
    for (std::size_t block : {1u, 2u, 3u, 5u, 7u, 64u, 1u << 20}) {
      SCOPED_TRACE(block);
      EXPECT_EQ(count_In("log", "1", block), c.for_One);
      EXPECT_EQ(count_In("log", "", block), c.for_Empty);
    }
    // Without its line feed the last line is a line all the same.
    if (c.line.size() > 1 && c.line.back() == '\n') {
      // Only id "1" is checked here. Without its line feed, "201412120830,M,1,1050," has just four
      // columns, so the empty id's count would drop from 1 to 0.
      write_File("log", c.line.substr(0, c.line.size() - 1));
      EXPECT_EQ(count_In("log", "1", 3), c.for_One);
    }
    all += c.line;
    all_One += c.for_One;
    all_Empty += c.for_Empty;
  }
  // All texts in one log must give the sums, 9 for "1" and 1 for the empty id. A column number or
  // zero-byte state carried from one line into the next would show here.
  write_File("log", all);
  for (std::size_t block : {1u, 2u, 3u, 5u, 7u, 64u, 1u << 20}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(count_In("log", "1", block), all_One);
    EXPECT_EQ(count_In("log", "", block), all_Empty);
  }
}

struct Identity_Case {
  int choice;
  const char* transportation;
  const char* id;
  std::string console;
};

TEST(TerminalData, FirstTagOfTheDayCreatesTheLogEmpty) {
  // The choices 6 and -1 lie just outside the range on either side. They expect empty identity
  // strings and the console text, yet the day's log is still created.
  const Identity_Case cases[] = {
      {0, "B", "0", ""}, {1, "M", "1", ""}, {2, "M", "2", ""},         {3, "M", "3", ""},
      {4, "M", "4", ""}, {5, "M", "5", ""}, {6, "", "", kWrong_Input}, {-1, "", "", kWrong_Input},
  };
  for (const Identity_Case& c : cases) {
    SCOPED_TRACE(c.choice);
    Temp_Dir dir(true);
    Terminal_Info terminal;
    // Leftovers without a terminator, so the loader must write both strings and the count itself,
    // for a wrong choice too.
    std::memset(&terminal, 'z', sizeof terminal);
    test_support::Captured_Stream out;
    terminal_Data(&terminal, "20141212", c.choice, out.get());
    EXPECT_STREQ(terminal.transportation, c.transportation);
    EXPECT_STREQ(terminal.Terminal_ID, c.id);
    EXPECT_EQ(terminal.count, 0);
    EXPECT_EQ(out.text(), c.console);
    EXPECT_EQ(list_Dir("."), std::vector<std::string>{kToday});
    EXPECT_EQ(read_File(kToday), "");
  }
}

TEST(TerminalData, CountsThisTerminalsLinesOfTheDay) {
  Temp_Dir dir(true);
  const std::string log =
      "201412120800,B,1,1050,0_1 \r\n"
      "201412120810,M,1,1050,1_1 \r\n"
      "201412120820,M,0,200,1_2 \r\n"
      "201412120830,M,1,0,3_1 \r\n";
  write_File(kToday, log);
  write_File("Terminal_Data_20141211.txt", "201412110800,M,1,1050,2_1 \r\n201412110900,M,0,0,2_2 \r\n");
  // Indexed by choice. Terminal 2 expects 0 although the log of the day before holds two of its
  // lines, and choice 6 expects 0 because no fifth column here is empty.
  const int expected[] = {1, 2, 0, 1, 0, 0, 0};
  for (int choice = 0; choice <= 6; ++choice) {
    SCOPED_TRACE(choice);
    // The second run must give the same count, which shows that loading adds nothing to the log.
    for (int again = 0; again < 2; ++again) {
      Terminal_Info terminal{};
      test_support::Captured_Stream out;
      terminal_Data(&terminal, "20141212", choice, out.get());
      EXPECT_EQ(terminal.count, expected[choice]);
      EXPECT_EQ(out.text(), choice == 6 ? kWrong_Input : "");
    }
  }
  EXPECT_EQ(read_File(kToday), log);
  EXPECT_EQ(list_Dir("."), (std::vector<std::string>{"Terminal_Data_20141211.txt", kToday}));
}

TEST(TerminalData, DateTakesAtMostEightCharacters) {
  Temp_Dir dir(true);
  write_File(kToday, "201412120830,M,1,0,4_1 \r\n");
  Terminal_Info terminal{};
  test_support::Captured_Stream out;
  // The twelve characters are cut to "20141212", so the existing log is found, and the directory
  // check shows that no second file appears under a longer name.
  terminal_Data(&terminal, "201412120830", 4, out.get());
  EXPECT_EQ(terminal.count, 1);
  EXPECT_EQ(list_Dir("."), std::vector<std::string>{kToday});
}

// A directory in the log's place can be neither opened nor created, even
// by root: the tag cannot go on.
TEST(TerminalData, LogThatCannotBeOpenedIsReportedAndCountsZero) {
  Temp_Dir dir(true);
  ASSERT_EQ(::mkdir(kToday.c_str(), 0777), 0);
  Terminal_Info terminal{};
  // A nonzero start, so that the 0 expected below must come from the loader. The identity is
  // expected to be filled in even though the log fails.
  terminal.count = 5;
  test_support::Captured_Stream out;
  EXPECT_FALSE(terminal_Data(&terminal, "20141212", 3, out.get())) << "a log that is there but unreadable";
  EXPECT_STREQ(terminal.transportation, "M");
  EXPECT_STREQ(terminal.Terminal_ID, "3");
  EXPECT_EQ(terminal.count, 0);
  EXPECT_EQ(out.text(), "Terminal_Data_20141212.txt Error... \r\n");
}

// A directory that the user may not write: the missing log cannot be
// created. Root writes anywhere, so an unprivileged child runs the loader.
TEST(TerminalData, LogThatCannotBeCreatedIsReported) {
  Temp_Dir dir(true);
  ASSERT_EQ(::chmod(".", 0555), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because after setuid gives up root the process may no longer change
    // its group. Exit code 2 tells a failed switch from a wrong loader result, which is 1.
    if (::setgid(test_support::unprivileged_Gid()) != 0 || ::setuid(test_support::unprivileged_Uid()) != 0) _exit(2);
    test_support::Captured_Stream out;
    Terminal_Info terminal{};
    terminal_Data(&terminal, "20141212", 0, out.get());
    bool reported = out.text() == "Terminal_Data_20141212.txt Error... \r\n" && terminal.count == 0;
    // _exit ends the child at once, without destructors or exit handlers, so the forked copy does
    // not go on running the test program.
    _exit(reported ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(list_Dir("."), std::vector<std::string>{});
}

}  // namespace
