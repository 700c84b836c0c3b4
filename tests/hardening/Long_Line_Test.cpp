// A line far longer than any the terminal writes, made for real: a sparse
// file whose written lines are followed (or interrupted) by 1.5 GB of zero
// bytes without a line feed, the zero-filled tail that a crash or a bad
// disk leaves. The server, the report and the terminal each read it
// through under an address-space limit of 64 MiB (ulimit -v, as the shell
// sets it) and give what their rule gives for such a line: the server and
// the report skip it as line 3, the terminal takes its columns from its
// first bytes. Under the sanitizers, whose shadow memory needs terabytes of
// address space, the programs run without the limit.
//
// The long lines are never written: they are holes, which read as zero
// bytes. The files are compared whole all the same, their holes as the
// zero bytes they read as.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "Console_Texts.h"
#include "Test_Support.h"

namespace {

using namespace std::chrono_literals;
using test_support::list_Dir;
using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// 1.5 GB of zero bytes: the long line, or its part after the bytes before.
constexpr off_t kLong = 1500000000;

const std::string kLock = ".settlement_server.lock";
const std::string kDay_Log = "Terminal_Data_20141212.txt";

// A file's content: runs of bytes, and of zero bytes left as holes.
struct Piece {
  std::string bytes;
  off_t zeros = 0;  // when not 0, this many zero bytes in place of `bytes`
};

Piece zeros(off_t count) { return {"", count}; }

// Writes `pieces` as the whole content of `path`, every run of zeros a hole.
void write_Sparse(const std::string& path, const std::vector<Piece>& pieces) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  off_t at = 0;
  for (const Piece& piece : pieces) {
    if (piece.zeros > 0) {
      at += piece.zeros;
      continue;
    }
    ASSERT_EQ(::pwrite(fd, piece.bytes.data(), piece.bytes.size(), at), static_cast<ssize_t>(piece.bytes.size()));
    at += static_cast<off_t>(piece.bytes.size());
  }
  ASSERT_EQ(::ftruncate(fd, at), 0);
  ::close(fd);
}

// Checks that the file at `path` holds exactly `pieces`. A run of zeros is
// checked where the file has data (SEEK_DATA); a hole reads as zeros.
void expect_Sparse(const std::string& path, const std::vector<Piece>& pieces) {
  SCOPED_TRACE(path);
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  off_t size = 0;
  for (const Piece& piece : pieces) size += piece.zeros > 0 ? piece.zeros : static_cast<off_t>(piece.bytes.size());
  struct stat info;
  ASSERT_EQ(::fstat(fd, &info), 0);
  EXPECT_EQ(info.st_size, size);
  off_t at = 0;
  std::string block(1 << 20, '\0');
  for (const Piece& piece : pieces) {
    if (piece.zeros == 0) {
      std::string bytes(piece.bytes.size(), '\0');
      EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
      EXPECT_TRUE(bytes == piece.bytes) << "at " << at;
      at += static_cast<off_t>(piece.bytes.size());
      continue;
    }
    const off_t end = at + piece.zeros;
    for (off_t from = at; from < end;) {
      off_t data = ::lseek(fd, from, SEEK_DATA);
      if (data < 0 || data >= end) break;
      std::size_t size_Read = static_cast<std::size_t>(std::min<off_t>(end - data, static_cast<off_t>(block.size())));
      ssize_t got = ::pread(fd, block.data(), size_Read, data);
      ASSERT_GT(got, 0);
      EXPECT_EQ(std::string_view(block.data(), static_cast<std::size_t>(got)).find_first_not_of('\0'),
                std::string_view::npos)
          << "data in the zeros at " << data;
      from = data + got;
    }
    at = end;
  }
  ::close(fd);
}

// A script in `tools` that runs `program` with its arguments under the
// address-space limit (none under the sanitizers).
std::string limited(const Temp_Dir& tools, const std::string& name, const std::string& program) {
  std::string script = tools.file(name);
  write_File(script,
             std::string("#!/bin/sh\n") + (kSanitized ? "" : "ulimit -v 65536\n") + "exec '" + program + "' \"$@\"\n");
  EXPECT_EQ(::chmod(script.c_str(), 0755), 0);
  return script;
}

const std::string kBoard = "201412120800,B,1,1050,0_1 \r\n";
const std::string kAlight = "201412120820,B,0,0,0_2 \r\n";

// ---------------------------------------------------------------------------
// The server and the report

// The midnight pass skips the long line as line 3 and settles the ride
// before it.
TEST(Long_Line, ServerSkipsItAndSettlesTheDay) {
  Temp_Dir work;
  Temp_Dir tools;
  Temp_Dir console;
  write_File(work.file("Clock.txt"), "201412130000");
  const std::vector<Piece> day = {{kBoard + kAlight}, zeros(kLong)};
  write_Sparse(work.file(kDay_Log), day);
  std::string console_File = console.file("stdout");
  {
    test_support::Background_Process server(limited(tools, "server", SERVER_BIN), work.path(), console_File);
    EXPECT_TRUE(test_support::wait_For_File(work.file("OK.txt"), 60s)) << "no OK.txt";
    server.kill_Now();
  }
  EXPECT_EQ(read_File(console_File),
            "TimeChecker\n"
            "time:201412130000\n"
            "SSP\n"
            "Data Interface\n"
            "SKIPPED LINE : 3\n"
            "Now Settle(Bus)\n"
            "1050,201412120820,B\n"
            "Now Settle(Metro)\n"
            "0,,M\n");
  EXPECT_EQ(read_File(work.file("Settled_Bus_Fee_20141212.txt")), "1050,201412120820,B");
  EXPECT_EQ(read_File(work.file("Settled_Metro_Fee_20141212.txt")), "0,,M");
  EXPECT_EQ(read_File(work.file("OK.txt")), "");
  expect_Sparse(work.file(kDay_Log), day);
  EXPECT_EQ(list_Dir(work.path()),
            (std::vector<std::string>{kLock, "Clock.txt", "OK.txt", "Settled_Bus_Fee_20141212.txt",
                                      "Settled_Metro_Fee_20141212.txt", kDay_Log}));
}

// The report skips the day log's long line as the server does, and finds
// nothing of the day in the card log's long last line.
TEST(Long_Line, ReportSkipsItInTheDayLogAndInTheCardLog) {
  Temp_Dir work;
  Temp_Dir tools;
  const std::vector<Piece> day = {{kBoard + kAlight}, zeros(kLong)};
  const std::vector<Piece> card = {
      {"201412112300,B,0,5000,0_1 \r\n201412120800,B,1,3950,0_1 \r\n201412120820,B,0,3950,0_2 \r\n"}, zeros(kLong)};
  write_Sparse(work.file(kDay_Log), day);
  write_Sparse(work.file("Card_Data.txt"), card);
  test_support::Run_Options options;
  options.dir = work.path();
  options.args = {"20141212"};
  options.timeout = 120s;
  test_support::Run_Result run = test_support::run_Program(limited(tools, "report", REPORT_BIN), options);
  // Not settled: the day needs a look.
  EXPECT_EQ(run.exit_Status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "Settlement of 20141212\n"
            "Log Terminal_Data_20141212.txt: 3 lines: 1 skipped, 0 ignored, 2 settled\n"
            "Receipts              1050\n"
            "Journeys                 1\n"
            "Bus                   1050  last tag 201412120820\n"
            "Metro                    0  no tag\n"
            "Lost to rounding         0\n"
            "Ignored lines: none\n"
            "Skipped lines: 3\n"
            "\n"
            "Journey Closing    Entry  Co   Lines              Weight      Paid     Share\n"
            "      1 end_of_day pair   B    1-2                  1050      1050      1050\n"
            "        total, lost 0                               1050      1050      1050\n"
            "\n"
            "Settlement files\n"
            "  Settled_Bus_Fee_20141212.txt    missing\n"
            "  Settled_Metro_Fee_20141212.txt  missing\n"
            "  Not settled: set the clock to 201412130000 with the server running.\n"
            "\n"
            "Card log Card_Data.txt\n"
            "  day-log lines without a twin: none\n"
            "  card lines without a twin: none\n"
            "  balance chain: unbroken\n"
            "\n"
            "Money\n"
            "  charged to the card          1050\n"
            "  fees in the day's log        1050\n"
            "  settled to the companies     1050\n"
            "  lost to rounding                0\n"
            "  credited to nobody              0\n"
            "  These add up.\n"
            "\n"
            // The traffic: the two lines read, at the bus in hour 08; the
            // skipped line is no tag.
            "Traffic             Tags          Fees\n"
            "  bus                  2          1050\n"
            "  station 1            0             0\n"
            "  station 2            0             0\n"
            "  station 3            0             0\n"
            "  station 4            0             0\n"
            "  station 5            0             0\n"
            "  all                  2          1050\n"
            "Tags by hour\n"
            "  00:    0  01:    0  02:    0  03:    0  04:    0  05:    0\n"
            "  06:    0  07:    0  08:    2  09:    0  10:    0  11:    0\n"
            "  12:    0  13:    0  14:    0  15:    0  16:    0  17:    0\n"
            "  18:    0  19:    0  20:    0  21:    0  22:    0  23:    0\n");
  expect_Sparse(work.file(kDay_Log), day);
  expect_Sparse(work.file("Card_Data.txt"), card);
  EXPECT_EQ(list_Dir(work.path()), (std::vector<std::string>{"Card_Data.txt", kDay_Log}));
}

// ---------------------------------------------------------------------------
// The terminal

struct Tag_Case {
  const char* name;
  std::string clock;
  std::string input;
  std::vector<Piece> card_Before;  // empty: no card log
  std::vector<Piece> day_Before;   // empty: no day log
  std::string output;
  std::vector<Piece> card_After;
  std::vector<Piece> day_After;
};

void PrintTo(const Tag_Case& c, std::ostream* os) { *os << c.name; }

std::string pass(const std::string& menus, const std::string& clock, const std::string& rule,
                 const std::string& shown) {
  return menus + "<CLOCK: " + clock + " >> \n" + "\n TYPE: <<" + rule + ">> \n" + shown + console_text::kPass_End;
}

const std::string kBus = console_text::kFirst_Menu;
const std::string kStation = console_text::kFirst_Menu + console_text::kStation_Menu;

const std::vector<Tag_Case>& tag_Cases() {
  static const std::vector<Tag_Case> table = {
      // The card's last line is the long one: its content ends at its first
      // byte, so it has no columns: a balance of 0, no last tag. The board
      // is refused and nothing is written; the day log is created empty.
      {"CardLogEndsInTheLongLine",
       "201412121000",
       "2\n",
       {{"201412120800,B,1,998950,0_1 \r\n201412120820,B,0,998950,0_2 \r\n"}, zeros(2 * kLong)},
       {},
       pass(kBus, "201412121000", "Calculate_Bus_On_Standard", console_text::kRefused) + kBus,
       {{"201412120800,B,1,998950,0_1 \r\n201412120820,B,0,998950,0_2 \r\n"}, zeros(2 * kLong)},
       {{""}}},
      // The long line is third from the end: its transportation, which the
      // alighting takes as the leg before the bus, is empty, so the metro
      // ride after the bus is no transfer (2 stations: 200).
      {"LongLineThirdFromTheEnd",
       "201412120850",
       "1\n3\n",
       {{"201412120800,B,1,998950,0_1 \r\n"},
        zeros(kLong),
        {"\n201412120820,B,0,998950,0_2 \r\n201412120830,M,1,998950,1_1 \r\n"}},
       {{"201412120830,M,1,0,1_1 \r\n"}},
       pass(kStation, "201412120850", "Calculate_Metro_Off_Standard", "FEE : 200\r\nCARD BALANCE : 998750\r\n") + kBus,
       {{"201412120800,B,1,998950,0_1 \r\n"},
        zeros(kLong),
        {"\n201412120820,B,0,998950,0_2 \r\n201412120830,M,1,998950,1_1 \r\n201412120850,M,0,998750,3_1 \r\n"}},
       {{"201412120830,M,1,0,1_1 \r\n201412120850,M,0,200,3_1 \r\n"}}},
      // The day log ends in the long line: the two bus tags before it are
      // counted, and the new line goes after a line feed of its own.
      {"DayLogEndsInTheLongLine",
       "201412121000",
       "2\n",
       {},
       {{kBoard + kAlight}, zeros(kLong)},
       pass(kBus, "201412121000", "Calculate_Bus_On_Standard", "FEE : 1050\r\nCARD BALANCE : 998950\r\n" + kDay_Log) +
           kBus,
       {{"201412121000,B,1,998950,0_3 \r\n"}},
       {{kBoard + kAlight}, zeros(kLong), {"\n201412121000,B,1,1050,0_3 \r\n"}}},
  };
  return table;
}

class Long_Line_Tag : public ::testing::TestWithParam<Tag_Case> {};

TEST_P(Long_Line_Tag, TheTagIsWhatTheRuleGives) {
  const Tag_Case& c = GetParam();
  Temp_Dir work;
  Temp_Dir tools;
  write_File(work.file("Clock.txt"), c.clock);
  write_File(work.file("OK.txt"), "");
  if (!c.card_Before.empty()) write_Sparse(work.file("Card_Data.txt"), c.card_Before);
  if (!c.day_Before.empty()) write_Sparse(work.file(kDay_Log), c.day_Before);
  test_support::Run_Options options;
  options.dir = work.path();
  options.input = c.input;
  options.timeout = 120s;
  test_support::Run_Result run = test_support::run_Program(limited(tools, "terminal", TERMINAL_BIN), options);
  EXPECT_EQ(run.exit_Status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, c.output);
  expect_Sparse(work.file("Card_Data.txt"), c.card_After);
  expect_Sparse(work.file(kDay_Log), c.day_After);
  EXPECT_EQ(read_File(work.file("OK.txt")), "");
  // A recorded tag leaves the journal in place, emptied; a refused one
  // writes none.
  std::vector<std::string> names = {"Card_Data.txt", "Clock.txt", "OK.txt", kDay_Log};
  if (c.output.find("FEE : ") != std::string::npos) {
    EXPECT_EQ(read_File(work.file("Card_Data.journal")), "");
    names.insert(names.begin(), "Card_Data.journal");
  }
  EXPECT_EQ(list_Dir(work.path()), names);
}

INSTANTIATE_TEST_SUITE_P(Cases, Long_Line_Tag, ::testing::ValuesIn(tag_Cases()),
                         [](const auto& param_Info) { return std::string(param_Info.param.name); });

}  // namespace
