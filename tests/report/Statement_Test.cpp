// settlement_report's statements end to end: the real program over a
// directory of several days, its whole text and csv compared as bytes with
// what the days give when worked out by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Report_Run.h"
#include "Test_Support.h"

namespace {

using test_support::list_Dir;
using test_support::read_File;
using test_support::Run_Options;
using test_support::Run_Result;
using test_support::Temp_Dir;
using test_support::write_File;

using report_test::run_Report;

// Six days across the end of February 2015, the clock at 10:00 on the
// sixth (a day's lines as the terminal writes them: time, letter, on-board
// flag, fee, terminal digit and count).
//
// 20150226 no log; the server settled it as a day without tags: quiet day.
// 20150227 a bus ride (terminal 0) and a metro ride from station 2 to 4
//   (+200): journey (1,2) bus 1050 closed by the boarding of line 3,
//   journey (3,4) metro 1250 at the end of the day. Bus 1050, metro 1250,
//   receipts 2300. Both files say so: match.
// 20150228 the bus ride, a free transfer at station 1 off at station 3
//   (600), then station 2 to 4 (+200): at line 5 the pairs (3,4) metro
//   weight 600 + 1050 = 1650 and (1,2) bus 0 + 1050 = 1050 share z = 1650
//   over y = 2700: metro 1650 * 1650 / 2700 = 1008.3 -> 1008, bus 1050 *
//   1650 / 2700 = 641.7 -> 641, 1 lost; (5,6) metro 1250 at the end.
//   Bus 641, metro 2258, lost 1, receipts 2900. The bus file says 642:
//   differ: bus.
// 20150301 a metro ride from station 1 to 2 (1050), a bus ride (1050), a
//   tag of letter X (100, credited to nobody) and a line that is no tag
//   (skipped, no traffic). Bus 1050, metro 1050, nobody 100, receipts
//   2200, 5 tags. No settlement file, the day due: not settled.
// 20150302 no log, no settlement file, the day due: no log.
// 20150303 one bus boarding so far (a single entry of 1050 at the end of
//   the log), the clock's own day: open.
void write_Period(const Temp_Dir& dir) {
  write_File(dir.file("Clock.txt"), "201503031000");
  write_File(dir.file("Settled_Bus_Fee_20150226.txt"), "0,,B");
  write_File(dir.file("Settled_Metro_Fee_20150226.txt"), "0,,M");
  write_File(dir.file("Terminal_Data_20150227.txt"),
             "201502270750,B,1,1050,0_1 \r\n"
             "201502270810,B,0,0,0_2 \r\n"
             "201502271200,M,1,1050,2_1 \r\n"
             "201502271220,M,0,200,4_1 \r\n");
  write_File(dir.file("Settled_Bus_Fee_20150227.txt"), "1050,201502270810,B");
  write_File(dir.file("Settled_Metro_Fee_20150227.txt"), "1250,201502271220,M");
  write_File(dir.file("Terminal_Data_20150228.txt"),
             "201502280750,B,1,1050,0_1 \r\n"
             "201502280810,B,0,0,0_2 \r\n"
             "201502280820,M,1,0,1_1 \r\n"
             "201502280845,M,0,600,3_1 \r\n"
             "201502281200,M,1,1050,2_1 \r\n"
             "201502281220,M,0,200,4_1 \r\n");
  write_File(dir.file("Settled_Bus_Fee_20150228.txt"), "642,201502280810,B");
  write_File(dir.file("Settled_Metro_Fee_20150228.txt"), "2258,201502281220,M");
  write_File(dir.file("Terminal_Data_20150301.txt"),
             "201503010015,M,1,1050,1_1 \r\n"
             "201503010040,M,0,0,2_1 \r\n"
             "201503011000,B,1,1050,0_1 \r\n"
             "201503011020,B,0,0,0_2 \r\n"
             "201503012300,X,0,100,0_3 \r\n"
             "not a tag\r\n");
  write_File(dir.file("Terminal_Data_20150303.txt"), "201503030930,B,1,1050,0_1 \r\n");
}

// The period's traffic: bus terminal 2 + 2 + 3 + 1 tags for 1050 + 1050 +
// 1150 + 1050; station 1 the transfer of 0228 (0) and the boarding of 0301
// (1050); station 2 three tags, 1050 + 1050 + 0; station 3 the 600;
// station 4 the two 200s. Hours: 00 two (0301), 07 two, 08 one + three,
// 09 one (0303), 10 two (0301), 12 two + two, 23 one (0301).
const char* const kPeriod_Traffic =
    "Traffic             Tags          Fees\n"
    "  bus                  8          4300\n"
    "  station 1            2          1050\n"
    "  station 2            3          2100\n"
    "  station 3            1           600\n"
    "  station 4            2           400\n"
    "  station 5            0             0\n"
    "  all                 16          8450\n"
    "Tags by hour\n"
    "  00:    2  01:    0  02:    0  03:    0  04:    0  05:    0\n"
    "  06:    0  07:    2  08:    4  09:    1  10:    2  11:    0\n"
    "  12:    4  13:    0  14:    0  15:    0  16:    0  17:    0\n"
    "  18:    0  19:    0  20:    0  21:    0  22:    0  23:    1\n";

TEST(Statement_Text, TheHandWorkedPeriod) {
  Temp_Dir dir;
  write_Period(dir);
  const auto before = list_Dir(dir.path());
  Run_Result result = run_Report(dir, {"--from", "20150226", "--to", "20150303"});
  // 20150302 is not settled, 20150228 differs: they need a look.
  EXPECT_EQ(result.exit_Status, 1);
  EXPECT_EQ(result.err, "");
  // Totals: tags 4 + 6 + 5 + 1; receipts 2300 + 2900 + 2200 + 1050; bus
  // 1050 + 641 + 1050 + 1050 (tags on 0227, 0228, 0301 and 0303); metro
  // 1250 + 2258 + 1050 (on 0227 to 0301). Both companies' files are
  // missing on 0301 and 0302, and the bus file differs on 0228.
  EXPECT_EQ(result.out,
            std::string("Statement of 20150226 to 20150303\n"
                        "Date         Tags    Receipts         Bus       Metro    Lost  Nobody  Settlement files\n"
                        "20150226        0           0           0           0       0       0  quiet day\n"
                        "20150227        4        2300        1050        1250       0       0  match\n"
                        "20150228        6        2900         641        2258       1       0  differ: bus\n"
                        "20150301        5        2200        1050        1050       0     100  not settled\n"
                        "20150302        0           0           0           0       0       0  no log\n"
                        "20150303        1        1050        1050           0       0       0  open\n"
                        "Total          16        8450        3791        4558       1     100  6 days\n"
                        "\n"
                        "Bus company           3791  tags on 4 days\n"
                        "  not settled: 20150301-20150302\n"
                        "  differ: 20150228\n"
                        "Metro company         4558  tags on 3 days\n"
                        "  not settled: 20150301-20150302\n"
                        "  differ: none\n"
                        "\n") +
                kPeriod_Traffic);
  EXPECT_EQ(list_Dir(dir.path()), before) << "the statement wrote into the directory";
}

TEST(Statement_Csv, TheHandWorkedPeriod) {
  Temp_Dir dir;
  write_Period(dir);
  Run_Result result = run_Report(dir, {"--format=csv", "--from=20150226", "--to=20150303"});
  EXPECT_EQ(result.exit_Status, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "date,state,tags,receipts,bus,metro,lost,nobody,bus_file,metro_file\n"
            "20150226,quiet day,0,0,0,0,0,0,match,match\n"
            "20150227,match,4,2300,1050,1250,0,0,match,match\n"
            "20150228,differ,6,2900,641,2258,1,0,differs,match\n"
            "20150301,not settled,5,2200,1050,1050,0,100,missing,missing\n"
            "20150302,no log,0,0,0,0,0,0,missing,missing\n"
            "20150303,open,1,1050,1050,0,0,0,missing,missing\n");
}

// The page of the hand-worked period says in words what is wrong with each
// day that needs a look, and only with those; a file's bytes are escaped.
TEST(Statement_Html, TheDaysThatNeedALookInWords) {
  Temp_Dir dir;
  write_Period(dir);
  write_File(dir.file("Settled_Metro_Fee_20150228.txt"), "<2258>,201502281220,M");
  Run_Result result = run_Report(dir, {"--format", "html", "--from", "20150226", "--to", "20150303"});
  EXPECT_EQ(result.exit_Status, 1);
  EXPECT_EQ(result.err, "");
  const std::string& page = result.out;
  std::size_t from = page.find("<h2>Days that need a look</h2>\n");
  std::size_t to = page.find("<h2>Companies</h2>");
  ASSERT_NE(from, std::string::npos) << page;
  ASSERT_NE(to, std::string::npos) << page;
  EXPECT_EQ(page.substr(from, to - from),
            "<h2>Days that need a look</h2>\n"
            "<ul>\n"
            "<li class=\"bad\"><b>20150228</b> differ: bus, metro: The bus file Settled_Bus_Fee_20150228.txt says "
            "642,201502280810,B, the recomputation 641,201502280810,B; the metro file Settled_Metro_Fee_20150228.txt "
            "says &lt;2258&gt;,201502281220,M, the recomputation 2258,201502281220,M.</li>\n"
            "<li class=\"bad\"><b>20150301</b> not settled: The day has not been settled: set the clock to "
            "201503020000 with the server running.</li>\n"
            "<li class=\"bad\"><b>20150302</b> no log: There is no Terminal_Data_20150302.txt and no settlement "
            "file: a day without tags that the server did not settle, or a log that is gone.</li>\n"
            "</ul>\n");
  std::size_t days = 0;
  for (std::size_t at = page.find("<g class=\"day\">"); at != std::string::npos;
       at = page.find("<g class=\"day\">", at + 1))
    ++days;
  EXPECT_EQ(days, 6u);
}

// The state of one day from its log and its settlement files, as the csv
// row of a statement of that day alone (the clock, when there is one, at
// 20141213: the day 20141212 is due).
TEST(Statement_Csv, EachStateOfADay) {
  struct Case {
    const char* name;
    bool log;           // one bus boarding of 1050 at 08:00, settled as 1050,201412120800,B and 0,,M
    const char* bus;    // the bus file's content, null: none
    const char* metro;  // the metro file's, null: none
    const char* clock;  // null: no clock
    const char* row;    // after the date
  };
  const Case cases[] = {
      {"Match", true, "1050,201412120800,B", "0,,M", "201412130000", "match,1,1050,1050,0,0,0,match,match"},
      {"BusDiffers", true, "1000,201412120800,B", "0,,M", "201412130000", "differ,1,1050,1050,0,0,0,differs,match"},
      {"BothDiffer", true, "1000,201412120800,B", "5,,M", "201412130000", "differ,1,1050,1050,0,0,0,differs,differs"},
      {"MetroMissing", true, "1050,201412120800,B", nullptr, "201412130000", "missing,1,1050,1050,0,0,0,match,missing"},
      {"OneThereDiffersTheOtherMissing", true, nullptr, "7,,M", "201412130000",
       "differ,1,1050,1050,0,0,0,missing,differs"},
      {"NotSettled", true, nullptr, nullptr, "201412130000", "not settled,1,1050,1050,0,0,0,missing,missing"},
      {"NotSettledWithoutAClock", true, nullptr, nullptr, nullptr, "not settled,1,1050,1050,0,0,0,missing,missing"},
      {"OpenOnTheClocksDay", true, nullptr, nullptr, "201412122359", "open,1,1050,1050,0,0,0,missing,missing"},
      {"OpenWithAClockBehind", false, nullptr, nullptr, "201412010800", "open,0,0,0,0,0,0,missing,missing"},
      {"FilesOfAnOpenDayAreCompared", true, "1050,201412120800,B", "0,,M", "201412120900",
       "match,1,1050,1050,0,0,0,match,match"},
      {"QuietDay", false, "0,,B", "0,,M", "201412130000", "quiet day,0,0,0,0,0,0,match,match"},
      {"QuietDayWithOneFile", false, "0,,B", nullptr, "201412130000", "missing,0,0,0,0,0,0,match,missing"},
      {"NoLogButMoney", false, "1050,201412120800,B", "0,,M", "201412130000", "differ,0,0,0,0,0,0,differs,match"},
      {"NoLog", false, nullptr, nullptr, "201412130000", "no log,0,0,0,0,0,0,missing,missing"},
      {"AClockThatIsNoTimeIsNone", false, nullptr, nullptr, "20141213", "no log,0,0,0,0,0,0,missing,missing"},
  };
  for (const Case& c : cases) {
    Temp_Dir dir;
    if (c.log) write_File(dir.file("Terminal_Data_20141212.txt"), "201412120800,B,1,1050,0_1 \r\n");
    if (c.bus != nullptr) write_File(dir.file("Settled_Bus_Fee_20141212.txt"), c.bus);
    if (c.metro != nullptr) write_File(dir.file("Settled_Metro_Fee_20141212.txt"), c.metro);
    if (c.clock != nullptr) write_File(dir.file("Clock.txt"), c.clock);
    Run_Result result = run_Report(dir, {"--format", "csv", "--from", "20141212", "--to", "20141212"});
    // A match, a quiet day and an open one are in order; every other state
    // needs a look.
    std::string row = c.row;
    bool in_Order = row.starts_with("match,") || row.starts_with("quiet day,") || row.starts_with("open,");
    EXPECT_EQ(result.exit_Status, in_Order ? 0 : 1) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(result.out, std::string("date,state,tags,receipts,bus,metro,lost,nobody,bus_file,metro_file\n20141212,") +
                              c.row + "\n")
        << c.name;
  }
}

// A settlement file that cannot be read (a directory at its name) is no
// match: the day differs, in the text as in the csv.
TEST(Statement_Text, AFileThatCannotBeReadDiffers) {
  Temp_Dir dir;
  write_File(dir.file("Terminal_Data_20141212.txt"), "201412120800,B,1,1050,0_1 \r\n");
  ASSERT_EQ(::mkdir(dir.file("Settled_Bus_Fee_20141212.txt").c_str(), 0755), 0);
  write_File(dir.file("Settled_Metro_Fee_20141212.txt"), "0,,M");
  Run_Result csv = run_Report(dir, {"--format", "csv", "--from", "20141212", "--to", "20141212"});
  // The bus file cannot be read.
  EXPECT_EQ(csv.exit_Status, 1);
  EXPECT_EQ(csv.out,
            "date,state,tags,receipts,bus,metro,lost,nobody,bus_file,metro_file\n"
            "20141212,differ,1,1050,1050,0,0,0,cannot be read,match\n");
  Run_Result text = run_Report(dir, {"--from", "20141212", "--to", "20141212"});
  EXPECT_EQ(text.exit_Status, 1);
  EXPECT_NE(text.out.find("20141212        1        1050        1050           0       0       0  differ: bus\n"
                          "Total           1        1050        1050           0       0       0  1 day\n"
                          "\n"
                          "Bus company           1050  tags on 1 day\n"
                          "  not settled: none\n"
                          "  differ: 20141212\n"),
            std::string::npos)
      << text.out;
}

// A day whose log cannot be read (a read failing with EIO part way) cannot
// be settled: the statement is written whole, says so on that day's line
// and leaves it out of the totals, and ends with status 1 and one line.
TEST(Statement_Text, ADayWhoseLogCannotBeReadIsLeftOut) {
  Temp_Dir dir;
  write_File(dir.file("Terminal_Data_20141211.txt"), "201412110800,B,1,1050,0_1 \r\n");
  std::string day;
  for (int i = 0; i < 20; ++i) day += "201412120800,B,1,1050,0_1 \r\n";
  write_File(dir.file("Terminal_Data_20141212.txt"), day);
  Run_Result result = run_Report(dir, {"--format", "csv", "--from", "20141211", "--to", "20141213"},
                                 test_support::eio_Environment(FAULT_INJECT_LIB, "Terminal_Data_20141212.txt", 30));
  EXPECT_EQ(result.exit_Status, 1);
  EXPECT_EQ(result.out,
            "date,state,tags,receipts,bus,metro,lost,nobody,bus_file,metro_file\n"
            "20141211,not settled,1,1050,1050,0,0,0,missing,missing\n"
            "20141212,log cannot be read,,,,,,,,\n"
            "20141213,no log,0,0,0,0,0,0,missing,missing\n");
  EXPECT_EQ(result.err,
            "settlement_report: the log of 20141212 cannot be read: the statement leaves that day out of its "
            "totals\n");
  Run_Result text = run_Report(dir, {"--from", "20141211", "--to", "20141213"},
                               test_support::eio_Environment(FAULT_INJECT_LIB, "Terminal_Data_20141212.txt", 30));
  EXPECT_EQ(text.exit_Status, 1);
  EXPECT_NE(text.out.find("20141212        -           -           -           -       -       -  log cannot be read\n"
                          "20141213        0           0           0           0       0       0  no log\n"
                          "Total           1        1050        1050           0       0       0  3 days\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("Logs that cannot be read, left out of the totals: 20141212\n"), std::string::npos)
      << text.out;
}

// The longest period, 3660 days from 1 January 2015 (three leap days in
// it: 2016, 2020, 2024) to 7 January 2025, one row a day; a day more is
// refused (Report_Arguments). The calendar is the real one: 29 February
// 2016 is a row, 29 February 2015 none.
TEST(Statement_Csv, TheLongestPeriodHasOneRowADay) {
  Temp_Dir dir;
  Run_Result result = run_Report(dir, {"--format", "csv", "--from", "20150101", "--to", "20250107"});
  // Every day of the ten years is due and has no log.
  EXPECT_EQ(result.exit_Status, 1);
  EXPECT_EQ(result.err, "");
  std::vector<std::string> rows;
  for (std::size_t at = 0, end; (end = result.out.find('\n', at)) != std::string::npos; at = end + 1)
    rows.push_back(result.out.substr(at, end - at));
  ASSERT_EQ(rows.size(), 3661u);
  EXPECT_EQ(rows[1], "20150101,no log,0,0,0,0,0,0,missing,missing");
  EXPECT_EQ(rows[59], "20150228,no log,0,0,0,0,0,0,missing,missing");
  EXPECT_EQ(rows[60], "20150301,no log,0,0,0,0,0,0,missing,missing");
  // 2015 has 365 days: 29 February 2016 is day 365 + 59 + 1.
  EXPECT_EQ(rows[425], "20160229,no log,0,0,0,0,0,0,missing,missing");
  EXPECT_EQ(rows[3660], "20250107,no log,0,0,0,0,0,0,missing,missing");
}

// The first days a clock can show, and the last: dates keep their 8 digits,
// leading zeros included, in the rows as in the names of the files read
// (here the settlement files of a quiet day); 9999-12-31 is the last row.
TEST(Statement_Csv, TheFirstAndTheLastDays) {
  Temp_Dir dir;
  write_File(dir.file("Settled_Bus_Fee_00010102.txt"), "0,,B");
  write_File(dir.file("Settled_Metro_Fee_00010102.txt"), "0,,M");
  Run_Result first = run_Report(dir, {"--format", "csv", "--from", "00010101", "--to", "00010102"});
  // 00010101 has no log and no settlement file.
  EXPECT_EQ(first.exit_Status, 1);
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.out,
            "date,state,tags,receipts,bus,metro,lost,nobody,bus_file,metro_file\n"
            "00010101,no log,0,0,0,0,0,0,missing,missing\n"
            "00010102,quiet day,0,0,0,0,0,0,match,match\n");
  Run_Result last = run_Report(dir, {"--format", "csv", "--from", "99991230", "--to", "99991231"});
  // Neither day is settled.
  EXPECT_EQ(last.exit_Status, 1);
  EXPECT_EQ(last.out,
            "date,state,tags,receipts,bus,metro,lost,nobody,bus_file,metro_file\n"
            "99991230,no log,0,0,0,0,0,0,missing,missing\n"
            "99991231,no log,0,0,0,0,0,0,missing,missing\n");
}

// --output: the statement lands in the file whole, nothing on the console.
TEST(Statement_Output, TheStatementGoesToItsFile) {
  Temp_Dir dir;
  write_Period(dir);
  Run_Result result =
      run_Report(dir, {"--format", "csv", "--output", "february.csv", "--from", "20150227", "--to", "20150227"});
  EXPECT_EQ(result.exit_Status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_File(dir.file("february.csv")),
            "date,state,tags,receipts,bus,metro,lost,nobody,bus_file,metro_file\n"
            "20150227,match,4,2300,1050,1250,0,0,match,match\n");
}

}  // namespace
