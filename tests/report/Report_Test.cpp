// settlement_report end to end: the real program in a fresh directory, its
// whole standard output and error compared as bytes with what the days
// below give when worked out by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Report_Run.h"
#include "Settlement_Fixture.h"
#include "Test_Support.h"

namespace {

using settlement_test::lines;
using settlement_test::tag_Line;
using test_support::file_Exists;
using test_support::list_Dir;
using test_support::read_File;
using test_support::Run_Options;
using test_support::Run_Result;
using test_support::Temp_Dir;
using test_support::write_File;

constexpr const char* kLog = "Terminal_Data_20141212.txt";

using report_test::run_Report;

// The six-tag worked day: a bus ride, a metro transfer of two steps, a
// later metro ride.
std::string worked_Day() {
  return lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 0), tag_Line("0830", 'M', 1, 0),
                tag_Line("0850", 'M', 0, 600), tag_Line("1800", 'M', 1, 1050), tag_Line("1820", 'M', 0, 0)});
}

// The worked day's log with the settlement files the server writes for it.
void write_Settled_Worked_Day(const Temp_Dir& dir) {
  write_File(dir.file(kLog), worked_Day());
  write_File(dir.file("Settled_Bus_Fee_20141212.txt"), "641,201412120820,B");
  write_File(dir.file("Settled_Metro_Fee_20141212.txt"), "2058,201412121820,M");
}

// The worked day's text report up to its settlement files: the figures and
// the journeys worked out by hand (journey 1: weights 1650 and 1050 share
// z = 1650 over y = 2700: metro 1008, bus 641, 1 lost; journey 2: metro
// 1050).
const std::string kWorked_Day_Text =
    "Settlement of 20141212\n"
    "Log Terminal_Data_20141212.txt: 6 lines: 0 skipped, 0 ignored, 6 settled\n"
    "Receipts              2700\n"
    "Journeys                 2\n"
    "Bus                    641  last tag 201412120820\n"
    "Metro                 2058  last tag 201412121820\n"
    "Lost to rounding         1\n"
    "Ignored lines: none\n"
    "Skipped lines: none\n"
    "\n"
    "Journey Closing    Entry  Co   Lines              Weight      Paid     Share\n"
    "      1 standard   pair   M    3-4                  1650       600      1008\n"
    "      1 standard   pair   B    1-2                  1050      1050       641\n"
    "        total, lost 1                               2700      1650      1649\n"
    "      2 end_of_day pair   M    5-6                  1050      1050      1050\n"
    "        total, lost 0                               1050      1050      1050\n"
    "\n";

const char* const kCsv_Header = "journey,closing,kind,company,first_line,last_line,weight,paid,share\n";

// The head row of the page's entries table.
const char* const kEntries_Head =
    "<tr><th class=\"n\">Journey</th><th>Closing</th><th>Entry</th><th>Company</th><th>Lines</th>"
    "<th>Times</th><th>Places</th><th class=\"n\">Weight</th><th class=\"n\">Paid</th><th class=\"n\">Share</th>"
    "</tr>\n";

// The settlement files section of a day that has none.
const char* const kNot_Settled =
    "Settlement files\n"
    "  Settled_Bus_Fee_20141212.txt    missing\n"
    "  Settled_Metro_Fee_20141212.txt  missing\n"
    "  Not settled: set the clock to 201412130000 with the server running.\n"
    "\n";

// The traffic section's head and its station lines of a day whose lines are
// all at the bus terminal, as the fixture's lines are (terminal 0).
const std::string kTraffic_Head = "Traffic             Tags          Fees\n";
const char* const kNo_Station_Tags =
    "  station 1            0             0\n"
    "  station 2            0             0\n"
    "  station 3            0             0\n"
    "  station 4            0             0\n"
    "  station 5            0             0\n";

// A day without tags' traffic: nothing anywhere.
const std::string kNo_Traffic = std::string(kTraffic_Head) + "  bus                  0             0\n" +
                                kNo_Station_Tags +
                                "  all                  0             0\n"
                                "Tags by hour\n"
                                "  00:    0  01:    0  02:    0  03:    0  04:    0  05:    0\n"
                                "  06:    0  07:    0  08:    0  09:    0  10:    0  11:    0\n"
                                "  12:    0  13:    0  14:    0  15:    0  16:    0  17:    0\n"
                                "  18:    0  19:    0  20:    0  21:    0  22:    0  23:    0\n";

// The worked day's traffic: six lines at terminal 0 for 2700, four of them
// in hour 08 and two in hour 18.
const std::string kWorked_Traffic = std::string(kTraffic_Head) + "  bus                  6          2700\n" +
                                    kNo_Station_Tags +
                                    "  all                  6          2700\n"
                                    "Tags by hour\n"
                                    "  00:    0  01:    0  02:    0  03:    0  04:    0  05:    0\n"
                                    "  06:    0  07:    0  08:    4  09:    0  10:    0  11:    0\n"
                                    "  12:    0  13:    0  14:    0  15:    0  16:    0  17:    0\n"
                                    "  18:    2  19:    0  20:    0  21:    0  22:    0  23:    0\n";

struct Csv_Day {
  const char* name;
  std::string log;
  std::string rows;  // after the header
};

void PrintTo(const Csv_Day& day, std::ostream* os) { *os << day.name; }

class Report_Csv : public ::testing::TestWithParam<Csv_Day> {};

// Each day's rows worked out by hand from the walk.
const std::vector<Csv_Day>& csv_Days() {
  static const std::vector<Csv_Day> table = {
      // At 18:00 the pending lines 1 to 4 close: pairs (4,3) metro 600 +
      // 1050 and (2,1) bus 0 + 1050; z 1650, y 2700; 1008 and 641. The end
      // of the day pairs (6,5): 1050 to the metro.
      {"WorkedExample", worked_Day(),
       "1,standard,pair,M,3,4,1650,600,1008\n"
       "1,standard,pair,B,1,2,1050,1050,641\n"
       "2,end_of_day,pair,M,5,6,1050,1050,1050\n"},
      // The bus boarding finds the alighting alone and credits its 200.
      {"DayBeginsWithAnAlighting",
       lines({tag_Line("0600", 'M', 0, 200), tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 0)}),
       "1,standard,direct,M,1,1,,200,200\n"
       "2,end_of_day,pair,B,2,3,1050,1050,1050\n"},
      // The metro boarding was never tagged off: at the 1650 boarding it is
      // a single entry of weight 1050.
      {"MissedTagOffThenSurchargedBoarding",
       lines({tag_Line("0800", 'M', 1, 1050), tag_Line("0900", 'B', 1, 1650), tag_Line("0920", 'B', 0, 0)}),
       "1,surcharged,single,M,1,1,1050,1050,1050\n"
       "2,end_of_day,pair,B,2,3,1650,1650,1650\n"},
      // Line 1 is skipped, line 3 (flag 2) and line 5 (letter X alighting)
      // are ignored; the boarding with letter X at 1050 still closes the bus
      // journey and is itself a single entry at the end of the day.
      {"IgnoredAndSkippedLines",
       lines({"garbage\n", tag_Line("0800", 'B', 1, 1050), tag_Line("0810", 'M', 2, 0), tag_Line("0820", 'B', 0, 0),
              tag_Line("0830", 'X', 0, 0), tag_Line("0900", 'X', 1, 1050)}),
       "1,standard,pair,B,2,4,1050,1050,1050\n"
       "2,end_of_day,single,X,6,6,1050,1050,1050\n"},
      // Numbers at the width where the row writer changes method: weights,
      // fees and shares of 99999999 (eight digits) and 100000000 (nine),
      // and a negative fee.
      {"WideAndNegativeNumbers",
       lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 99998949), tag_Line("0900", 'M', 1, 1050),
              tag_Line("0920", 'M', 0, 99998950), tag_Line("1000", 'B', 1, 1050), tag_Line("1020", 'B', 0, -20)}),
       "1,standard,pair,B,1,2,99999999,99999999,99999999\n"
       "2,standard,pair,M,3,4,100000000,100000000,100000000\n"
       "3,end_of_day,pair,B,5,6,1030,1030,1030\n"},
      {"DayWithoutTags", "", ""},
  };
  return table;
}

TEST_P(Report_Csv, RowsAreTheHandWorkedEntries) {
  Temp_Dir dir;
  write_File(dir.file(kLog), GetParam().log);
  Run_Result result = run_Report(dir, {"--format", "csv", "20141212"});
  // Not settled: no settlement files, and no clock to make the day open.
  EXPECT_EQ(result.exit_Status, 1);
  EXPECT_EQ(result.out, kCsv_Header + GetParam().rows);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(list_Dir(dir.path()), std::vector<std::string>{kLog}) << "the report wrote into the directory";
}

INSTANTIATE_TEST_SUITE_P(Days, Report_Csv, ::testing::ValuesIn(csv_Days()),
                         [](const auto& param_Info) { return std::string(param_Info.param.name); });

// A day of 120 bus rides, each a boarding at 1050 and an alighting at 0:
// ride k is journey k, the pair of lines 2k - 1 and 2k with weight, paid
// and share 1050, closed by the next boarding (the last by the end of the
// day). The journeys' numbers and the lines cross from one width to the
// next (9 to 10, 99 to 100), as do the two lines of one pair (9 and 10,
// 99 and 100).
TEST(Report_Csv, NumbersCrossTheirWidths) {
  constexpr int kRides = 120;
  std::string log;
  std::string rows;
  for (int ride = 1; ride <= kRides; ++ride) {
    log += tag_Line("0800", 'B', 1, 1050) + tag_Line("0820", 'B', 0, 0);
    rows += std::to_string(ride) + (ride < kRides ? ",standard,pair,B," : ",end_of_day,pair,B,") +
            std::to_string(2 * ride - 1) + "," + std::to_string(2 * ride) + ",1050,1050,1050\n";
  }
  Temp_Dir dir;
  write_File(dir.file(kLog), log);
  Run_Result result = run_Report(dir, {"--format", "csv", "20141212"});
  // Not settled (no settlement files).
  EXPECT_EQ(result.exit_Status, 1);
  EXPECT_EQ(result.out, kCsv_Header + rows);
  EXPECT_EQ(result.err, "");
}

TEST(Report_Text, WorkedExampleWithMatchingSettlementFiles) {
  Temp_Dir dir;
  write_Settled_Worked_Day(dir);
  Run_Result result = run_Report(dir, {"20141212"});
  EXPECT_EQ(result.exit_Status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, kWorked_Day_Text +
                            "Settlement files\n"
                            "  Settled_Bus_Fee_20141212.txt    match\n"
                            "  Settled_Metro_Fee_20141212.txt  match\n"
                            "\n"
                            "Card log Card_Data.txt: not there, not compared\n"
                            "\n"
                            "Money\n"
                            "  fees in the day's log        2700\n"
                            "  settled to the companies     2699\n"
                            "  lost to rounding                1\n"
                            "  credited to nobody              0\n"
                            "  These add up.\n"
                            "\n" +
                            kWorked_Traffic);
}

TEST(Report_Text, IgnoredSkippedAndUnknownLettersWithADifferingFile) {
  Temp_Dir dir;
  write_File(dir.file(kLog), csv_Days()[3].log);
  write_File(dir.file("Settled_Bus_Fee_20141212.txt"), "1049,201412120820,B");
  Run_Result result = run_Report(dir, {"20141212"});
  // The bus file differs, the metro file is missing.
  EXPECT_EQ(result.exit_Status, 1);
  EXPECT_EQ(result.out,
            "Settlement of 20141212\n"
            "Log Terminal_Data_20141212.txt: 6 lines: 1 skipped, 2 ignored, 3 settled\n"
            "Receipts              2100\n"
            "Journeys                 2\n"
            "Bus                   1050  last tag 201412120820\n"
            "Metro                    0  no tag\n"
            "Lost to rounding         0\n"
            "Ignored lines: 3, 5\n"
            "Skipped lines: 1\n"
            "\n"
            "Journey Closing    Entry  Co   Lines              Weight      Paid     Share\n"
            "      1 standard   pair   B    2-4                  1050      1050      1050\n"
            "        total, lost 0                               1050      1050      1050\n"
            "      2 end_of_day single X    6                    1050      1050      1050\n"
            "        total, lost 0                               1050      1050      1050\n"
            "\n"
            "Settlement files\n"
            "  Settled_Bus_Fee_20141212.txt    differs\n"
            "    file 1049,201412120820,B; recomputed 1050,201412120820,B\n"
            "  Settled_Metro_Fee_20141212.txt  missing\n"
            "\n"
            "Card log Card_Data.txt: not there, not compared\n"
            "\n"
            "Money\n"
            "  fees in the day's log        2100\n"
            "  settled to the companies     1050\n"
            "  lost to rounding                0\n"
            "  credited to nobody           1050\n"
            "  These add up.\n"
            "\n" +
                kTraffic_Head + "  bus                  5          2100\n" + kNo_Station_Tags +
                "  all                  5          2100\n"
                "Tags by hour\n"
                "  00:    0  01:    0  02:    0  03:    0  04:    0  05:    0\n"
                "  06:    0  07:    0  08:    4  09:    1  10:    0  11:    0\n"
                "  12:    0  13:    0  14:    0  15:    0  16:    0  17:    0\n"
                "  18:    0  19:    0  20:    0  21:    0  22:    0  23:    0\n");
}

// The text of the days that start with an alighting (its 200 credited
// directly, no weight) and that miss a tag-off (a single entry at the
// surcharged boarding).
TEST(Report_Text, DirectCreditAndSurchargedSingle) {
  struct Case {
    const char* name;
    std::string log;
    std::string expected;
  };
  const std::string heading_Tail =
      "Ignored lines: none\n"
      "Skipped lines: none\n"
      "\n"
      "Journey Closing    Entry  Co   Lines              Weight      Paid     Share\n";
  const std::vector<Case> cases = {
      {"DayBeginsWithAnAlighting", csv_Days()[1].log,
       "Settlement of 20141212\n"
       "Log Terminal_Data_20141212.txt: 3 lines: 0 skipped, 0 ignored, 3 settled\n"
       "Receipts              1250\n"
       "Journeys                 2\n"
       "Bus                   1050  last tag 201412120820\n"
       "Metro                  200  last tag 201412120600\n"
       "Lost to rounding         0\n" +
           heading_Tail +
           "      1 standard   direct M    1                               200       200\n"
           "        total, lost 0                                  0         0         0\n"
           "      2 end_of_day pair   B    2-3                  1050      1050      1050\n"
           "        total, lost 0                               1050      1050      1050\n"
           "\n" +
           kNot_Settled +
           "Card log Card_Data.txt: not there, not compared\n"
           "\n"
           "Money\n"
           "  fees in the day's log        1250\n"
           "  settled to the companies     1250\n"
           "  lost to rounding                0\n"
           "  credited to nobody              0\n"
           "  These add up.\n"
           "\n" +
           kTraffic_Head + "  bus                  3          1250\n" + kNo_Station_Tags +
           "  all                  3          1250\n"
           "Tags by hour\n"
           "  00:    0  01:    0  02:    0  03:    0  04:    0  05:    0\n"
           "  06:    1  07:    0  08:    2  09:    0  10:    0  11:    0\n"
           "  12:    0  13:    0  14:    0  15:    0  16:    0  17:    0\n"
           "  18:    0  19:    0  20:    0  21:    0  22:    0  23:    0\n"},
      {"MissedTagOffThenSurchargedBoarding", csv_Days()[2].log,
       "Settlement of 20141212\n"
       "Log Terminal_Data_20141212.txt: 3 lines: 0 skipped, 0 ignored, 3 settled\n"
       "Receipts              2700\n"
       "Journeys                 2\n"
       "Bus                   1650  last tag 201412120920\n"
       "Metro                 1050  last tag 201412120800\n"
       "Lost to rounding         0\n" +
           heading_Tail +
           "      1 surcharged single M    1                    1050      1050      1050\n"
           "        total, lost 0                               1050      1050      1050\n"
           "      2 end_of_day pair   B    2-3                  1650      1650      1650\n"
           "        total, lost 0                               1650      1650      1650\n"
           "\n" +
           kNot_Settled +
           "Card log Card_Data.txt: not there, not compared\n"
           "\n"
           "Money\n"
           "  fees in the day's log        2700\n"
           "  settled to the companies     2700\n"
           "  lost to rounding                0\n"
           "  credited to nobody              0\n"
           "  These add up.\n"
           "\n" +
           kTraffic_Head + "  bus                  3          2700\n" + kNo_Station_Tags +
           "  all                  3          2700\n"
           "Tags by hour\n"
           "  00:    0  01:    0  02:    0  03:    0  04:    0  05:    0\n"
           "  06:    0  07:    0  08:    1  09:    2  10:    0  11:    0\n"
           "  12:    0  13:    0  14:    0  15:    0  16:    0  17:    0\n"
           "  18:    0  19:    0  20:    0  21:    0  22:    0  23:    0\n"},
  };
  for (const Case& c : cases) {
    Temp_Dir dir;
    write_File(dir.file(kLog), c.log);
    Run_Result result = run_Report(dir, {"20141212"});
    // Not settled (no settlement files).
    EXPECT_EQ(result.exit_Status, 1) << c.name;
    EXPECT_EQ(result.out, c.expected) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
  }
}

// The card log against the day's log: a single bus journey, the card
// having 5000 from the day before.
struct Card_Case {
  const char* name;
  std::string day_Log;
  std::string card_Log;
  std::string table;  // the journeys' rows
  std::string card;   // the card log section
  std::string money;  // the money section
};

void PrintTo(const Card_Case& c, std::ostream* os) { *os << c.name; }

const std::string kBoard = "201412120800,B,1,1050,0_1 \r\n";
const std::string kAlight = "201412120820,B,0,0,0_2 \r\n";
const std::string kCard_Before = "201412112300,B,0,5000,0_1 \r\n";
const std::string kCard_Board = "201412120800,B,1,3950,0_1 \r\n";
const std::string kCard_Alight = "201412120820,B,0,3950,0_2 \r\n";

const char* const kPair_Rows =
    "      1 end_of_day pair   B    1-2                  1050      1050      1050\n"
    "        total, lost 0                               1050      1050      1050\n";

const std::vector<Card_Case>& card_Cases() {
  static const std::vector<Card_Case> table = {
      {"EveryLineHasItsTwin", kBoard + kAlight, kCard_Before + kCard_Board + kCard_Alight, kPair_Rows,
       "Card log Card_Data.txt\n"
       "  day-log lines without a twin: none\n"
       "  card lines without a twin: none\n"
       "  balance chain: unbroken\n",
       "  charged to the card          1050\n"
       "  fees in the day's log        1050\n"
       "  settled to the companies     1050\n"
       "  lost to rounding                0\n"
       "  credited to nobody              0\n"
       "  These add up.\n"},
      // The alighting is gone from the day's log: card line 3 has no twin.
      {"RemovedDayLogLine", kBoard, kCard_Before + kCard_Board + kCard_Alight,
       "      1 end_of_day single B    1                    1050      1050      1050\n"
       "        total, lost 0                               1050      1050      1050\n",
       "Card log Card_Data.txt\n"
       "  day-log lines without a twin: none\n"
       "  card lines without a twin: 3\n"
       "  balance chain: unbroken\n",
       "  charged to the card          1050\n"
       "  fees in the day's log        1050\n"
       "  settled to the companies     1050\n"
       "  lost to rounding                0\n"
       "  credited to nobody              0\n"
       "  These add up.\n"},
      // The boarding is gone from the card log: day line 1 has no twin, and
      // card line 2 (the alighting, fee 0) should still show 5000.
      {"RemovedCardLine", kBoard + kAlight, kCard_Before + kCard_Alight, kPair_Rows,
       "Card log Card_Data.txt\n"
       "  day-log lines without a twin: 1\n"
       "  card lines without a twin: none\n"
       "  balance break: card line 2 has 3950, expected 5000\n",
       "  charged to the card          1050\n"
       "  fees in the day's log        1050\n"
       "  settled to the companies     1050\n"
       "  lost to rounding                0\n"
       "  credited to nobody              0\n"
       "  These add up.\n"},
      // The last balance edited from 3950 to 3900: the card was charged 50
      // more than the day's fees.
      {"EditedBalance", kBoard + kAlight, kCard_Before + kCard_Board + "201412120820,B,0,3900,0_2 \r\n", kPair_Rows,
       "Card log Card_Data.txt\n"
       "  day-log lines without a twin: none\n"
       "  card lines without a twin: none\n"
       "  balance break: card line 3 has 3900, expected 3950\n",
       "  charged to the card          1100\n"
       "  fees in the day's log        1050\n"
       "  settled to the companies     1050\n"
       "  lost to rounding                0\n"
       "  credited to nobody              0\n"
       "  These do not add up.\n"},
  };
  return table;
}

class Report_Card : public ::testing::TestWithParam<Card_Case> {};

// The day is settled, its files match: only the card log can make the
// day need a look, which every case but the first does.
TEST_P(Report_Card, ReconciliationFindsWhatDoesNotMatch) {
  const Card_Case& c = GetParam();
  Temp_Dir dir;
  bool both = c.day_Log.size() > kBoard.size();
  write_File(dir.file(kLog), c.day_Log);
  write_File(dir.file("Card_Data.txt"), c.card_Log);
  write_File(dir.file("Settled_Bus_Fee_20141212.txt"), both ? "1050,201412120820,B" : "1050,201412120800,B");
  write_File(dir.file("Settled_Metro_Fee_20141212.txt"), "0,,M");
  Run_Result result = run_Report(dir, {"--dir", dir.path(), "20141212"});
  std::string expected =
      std::string("Settlement of 20141212\n") + "Log Terminal_Data_20141212.txt: " +
      (both ? "2 lines: 0 skipped, 0 ignored, 2 settled\n" : "1 line: 0 skipped, 0 ignored, 1 settled\n") +
      "Receipts              1050\n"
      "Journeys                 1\n"
      "Bus                   1050  last tag " +
      (both ? "201412120820" : "201412120800") +
      "\n"
      "Metro                    0  no tag\n"
      "Lost to rounding         0\n"
      "Ignored lines: none\n"
      "Skipped lines: none\n"
      "\n"
      "Journey Closing    Entry  Co   Lines              Weight      Paid     Share\n" +
      c.table +
      "\n"
      "Settlement files\n"
      "  Settled_Bus_Fee_20141212.txt    match\n"
      "  Settled_Metro_Fee_20141212.txt  match\n"
      "\n" +
      c.card + "\nMoney\n" + c.money + "\n" + kTraffic_Head +
      (both ? "  bus                  2          1050\n" : "  bus                  1          1050\n") +
      kNo_Station_Tags +
      (both ? "  all                  2          1050\n" : "  all                  1          1050\n") +
      "Tags by hour\n"
      "  00:    0  01:    0  02:    0  03:    0  04:    0  05:    0\n" +
      (both ? "  06:    0  07:    0  08:    2  09:    0  10:    0  11:    0\n"
            : "  06:    0  07:    0  08:    1  09:    0  10:    0  11:    0\n") +
      "  12:    0  13:    0  14:    0  15:    0  16:    0  17:    0\n"
      "  18:    0  19:    0  20:    0  21:    0  22:    0  23:    0\n";
  EXPECT_EQ(result.exit_Status, std::string(c.name) == "EveryLineHasItsTwin" ? 0 : 1);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Report_Card, ::testing::ValuesIn(card_Cases()),
                         [](const auto& param_Info) { return std::string(param_Info.param.name); });

TEST(Report_Days, ListsEveryLoggedDayAndTheUnsettledOnes) {
  Temp_Dir dir;
  write_Settled_Worked_Day(dir);
  write_File(dir.file("Terminal_Data_20141213.txt"), "201412130800,B,1,1050,0_1 \r\n201412130820,B,0,0,0_2 \r\n");
  write_File(dir.file("Terminal_Data_20141214.txt"), "201412140800,M,1,1050,1_1 \r\n201412140820,M,0,0,2_1 \r\n");
  write_File(dir.file("Settled_Bus_Fee_20141214.txt"), "0,,B");
  write_File(dir.file("Settled_Metro_Fee_20141214.txt"), "1000,201412140820,M");
  write_File(dir.file("Terminal_Data_2014121.txt"), "not a day's log\n");
  Run_Result result = run_Report(dir, {"--days"});
  // 20141213 is not settled and 20141214 differs.
  EXPECT_EQ(result.exit_Status, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Date       Tags   Receipts        Bus      Metro  Settlement files\n"
            "20141212      6       2700        641       2058  match\n"
            "20141213      2       1050       1050          0  NOT SETTLED\n"
            "20141214      2       1050          0       1050  DIFFER: metro\n"
            "Not settled: 20141213 (set the clock to 201412140000 with the server running)\n");
}

// 9999-12-31 has no day after it that a clock of 12 digits could show, so
// nothing can settle it: the report says so and gives no clock to set.
TEST(Report_Days, TheLastDayIsGivenNoClockToSet) {
  Temp_Dir dir;
  write_File(dir.file("Terminal_Data_99991230.txt"), "999912300800,B,1,1050,0_1 \r\n");
  write_File(dir.file("Terminal_Data_99991231.txt"), "999912310800,B,1,1050,0_1 \r\n");
  Run_Result days = run_Report(dir, {"--days"});
  // Neither day is settled.
  EXPECT_EQ(days.exit_Status, 1);
  EXPECT_EQ(days.err, "");
  EXPECT_EQ(days.out,
            "Date       Tags   Receipts        Bus      Metro  Settlement files\n"
            "99991230      1       1050       1050          0  NOT SETTLED\n"
            "99991231      1       1050       1050          0  NOT SETTLED\n"
            "Not settled: 99991230 (set the clock to 999912310000 with the server running)\n"
            "Not settled: 99991231 (no clock can show the day after 99991231, so it can never be settled)\n");

  Run_Result text = run_Report(dir, {"99991231"});
  EXPECT_EQ(text.exit_Status, 1);
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(text.out,
            "Settlement of 99991231\n"
            "Log Terminal_Data_99991231.txt: 1 line: 0 skipped, 0 ignored, 1 settled\n"
            "Receipts              1050\n"
            "Journeys                 1\n"
            "Bus                   1050  last tag 999912310800\n"
            "Metro                    0  no tag\n"
            "Lost to rounding         0\n"
            "Ignored lines: none\n"
            "Skipped lines: none\n"
            "\n"
            "Journey Closing    Entry  Co   Lines              Weight      Paid     Share\n"
            "      1 end_of_day single B    1                    1050      1050      1050\n"
            "        total, lost 0                               1050      1050      1050\n"
            "\n"
            "Settlement files\n"
            "  Settled_Bus_Fee_99991231.txt    missing\n"
            "  Settled_Metro_Fee_99991231.txt  missing\n"
            "  Not settled: no clock can show the day after 99991231, so it can never be settled.\n"
            "\n"
            "Card log Card_Data.txt: not there, not compared\n"
            "\n"
            "Money\n"
            "  fees in the day's log        1050\n"
            "  settled to the companies     1050\n"
            "  lost to rounding                0\n"
            "  credited to nobody              0\n"
            "  These add up.\n"
            "\n" +
                kTraffic_Head + "  bus                  1          1050\n" + kNo_Station_Tags +
                "  all                  1          1050\n"
                "Tags by hour\n"
                "  00:    0  01:    0  02:    0  03:    0  04:    0  05:    0\n"
                "  06:    0  07:    0  08:    1  09:    0  10:    0  11:    0\n"
                "  12:    0  13:    0  14:    0  15:    0  16:    0  17:    0\n"
                "  18:    0  19:    0  20:    0  21:    0  22:    0  23:    0\n");

  Run_Result page = run_Report(dir, {"--format", "html", "99991231"});
  EXPECT_EQ(page.exit_Status, 1);
  EXPECT_NE(page.out.find("<li class=\"bad\">The day has not been settled: no clock can show the day after 99991231, "
                          "so it can never be settled.</li>\n"),
            std::string::npos)
      << page.out;
  EXPECT_EQ(page.out.find("set the clock"), std::string::npos) << page.out;
}

// The days of a directory as --days lists them beside a clock at noon of
// 15 December: a day with settlement files but no log is one the server
// settled without tags (it settles a missing log so: 0,,B and 0,,M), and
// those files are checked against that; a day without files before the
// clock's date is not settled, one on or after it is open, its midnight
// still to come.
TEST(Report_Days, QuietDaysAreListedAndDaysNotYetDueAreOpen) {
  Temp_Dir dir;
  write_File(dir.file("Clock.txt"), "201412151200");
  // One file of a quiet day: the other is missing.
  write_File(dir.file("Settled_Metro_Fee_20141210.txt"), "0,,M");
  write_File(dir.file("Terminal_Data_20141211.txt"), "201412110800,B,1,1050,0_1 \r\n201412110820,B,0,0,0_2 \r\n");
  write_Settled_Worked_Day(dir);
  write_File(dir.file("Settled_Bus_Fee_20141213.txt"), "0,,B");
  write_File(dir.file("Settled_Metro_Fee_20141213.txt"), "0,,M");
  // Files that tell of a bus ride whose log is gone.
  write_File(dir.file("Settled_Bus_Fee_20141214.txt"), "1050,201412140820,B");
  write_File(dir.file("Settled_Metro_Fee_20141214.txt"), "0,,M");
  write_File(dir.file("Terminal_Data_20141215.txt"), "201412150800,B,1,1050,0_1 \r\n201412150820,B,0,0,0_2 \r\n");
  write_File(dir.file("Terminal_Data_20141216.txt"), "201412160800,M,1,1050,1_1 \r\n201412160820,M,0,0,2_1 \r\n");
  // Names of no day.
  write_File(dir.file("Settled_Bus_Fee_20141232.txt"), "0,,B");
  write_File(dir.file("Settled_Metro_Fee_2014121.txt"), "0,,M");
  Run_Result result = run_Report(dir, {"--days"});
  // 20141211 is not settled and 20141214 differs.
  EXPECT_EQ(result.exit_Status, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Date       Tags   Receipts        Bus      Metro  Settlement files\n"
            "20141210      0          0          0          0  BUS FILE MISSING (no log)\n"
            "20141211      2       1050       1050          0  NOT SETTLED\n"
            "20141212      6       2700        641       2058  match\n"
            "20141213      0          0          0          0  match (no log)\n"
            "20141214      0          0          0          0  DIFFER: bus (no log)\n"
            "20141215      2       1050       1050          0  open (not yet due)\n"
            "20141216      2       1050          0       1050  open (not yet due)\n"
            "Not settled: 20141211 (set the clock to 201412120000 with the server running)\n");
}

// Which days a clock leaves open: those on or after its date, so at 00:00
// the day before is due (the server settles it in that very pass). A clock
// that shows no real time, or none, leaves no day open.
TEST(Report_Days, TheClocksDateOpensItsDayAndTheLaterOnes) {
  struct Case {
    const char* name;
    const char* clock;  // null: no Clock.txt
    const char* verdicts[2];
  };
  const Case cases[] = {
      {"Midnight", "201412150000", {"NOT SETTLED", "open (not yet due)"}},
      {"DayBefore", "201412142359", {"open (not yet due)", "open (not yet due)"}},
      {"NoRealDate", "201413150000", {"NOT SETTLED", "NOT SETTLED"}},
      {"DateWithoutTime", "20141215", {"NOT SETTLED", "NOT SETTLED"}},
      {"NoClock", nullptr, {"NOT SETTLED", "NOT SETTLED"}},
  };
  for (const Case& c : cases) {
    Temp_Dir dir;
    if (c.clock != nullptr) write_File(dir.file("Clock.txt"), c.clock);
    write_File(dir.file("Terminal_Data_20141214.txt"), "201412140800,B,1,1050,0_1 \r\n");
    write_File(dir.file("Terminal_Data_20141215.txt"), "201412150800,B,1,1050,0_1 \r\n");
    std::string expected =
        "Date       Tags   Receipts        Bus      Metro  Settlement files\n"
        "20141214      1       1050       1050          0  " +
        std::string(c.verdicts[0]) +
        "\n"
        "20141215      1       1050       1050          0  " +
        c.verdicts[1] + "\n";
    for (int i = 0; i < 2; ++i) {
      if (std::string(c.verdicts[i]) == "NOT SETTLED")
        expected += i == 0 ? "Not settled: 20141214 (set the clock to 201412150000 with the server running)\n"
                           : "Not settled: 20141215 (set the clock to 201412160000 with the server running)\n";
    }
    Run_Result result = run_Report(dir, {"--days"});
    // A day not settled needs a look; open days do not.
    bool look = std::string(c.verdicts[0]) == "NOT SETTLED" || std::string(c.verdicts[1]) == "NOT SETTLED";
    EXPECT_EQ(result.exit_Status, look ? 1 : 0) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(result.out, expected) << c.name;
  }
}

// The report of a day that has settlement files but no log: the day the
// server settled without tags, each file checked against 0,,B and 0,,M,
// and the card log against no tags: here it holds two tags of that day,
// whose log is therefore lost. Beside it the report of an open day, the
// clock's own, without its files.
TEST(Report_Text, QuietDayAndOpenDay) {
  const std::string empty_Day =
      "Receipts                 0\n"
      "Journeys                 0\n"
      "Bus                      0  no tag\n"
      "Metro                    0  no tag\n"
      "Lost to rounding         0\n"
      "Ignored lines: none\n"
      "Skipped lines: none\n"
      "\n"
      "Journey Closing    Entry  Co   Lines              Weight      Paid     Share\n"
      "        (no journeys)\n"
      "\n"
      "Settlement files\n"
      "  Settled_Bus_Fee_20141213.txt    match\n"
      "  Settled_Metro_Fee_20141213.txt  match\n"
      "\n";
  struct Case {
    const char* name;
    std::string card_Log;  // empty: no Card_Data.txt
    std::string expected;
  };
  const Case cases[] = {
      {"QuietDay", "",
       "Settlement of 20141213\n"
       "Log Terminal_Data_20141213.txt: missing: a day without tags\n" +
           empty_Day +
           "Card log Card_Data.txt: not there, not compared\n"
           "\n"
           "Money\n"
           "  fees in the day's log           0\n"
           "  settled to the companies        0\n"
           "  lost to rounding                0\n"
           "  credited to nobody              0\n"
           "  These add up.\n"
           "\n" +
           kNo_Traffic},
      {"LostLog", "201412122300,B,0,5000,0_1 \r\n201412130800,B,1,3950,0_1 \r\n201412130820,B,0,3950,0_2 \r\n",
       "Settlement of 20141213\n"
       "Log Terminal_Data_20141213.txt: missing: a day without tags\n" +
           empty_Day +
           "Card log Card_Data.txt\n"
           "  day-log lines without a twin: none\n"
           "  card lines without a twin: 2, 3\n"
           "  balance chain: unbroken\n"
           "\n"
           "Money\n"
           "  charged to the card          1050\n"
           "  fees in the day's log           0\n"
           "  settled to the companies        0\n"
           "  lost to rounding                0\n"
           "  credited to nobody              0\n"
           "  These do not add up.\n"
           "\n" +
           kNo_Traffic},
  };
  for (const Case& c : cases) {
    Temp_Dir dir;
    write_File(dir.file("Settled_Bus_Fee_20141213.txt"), "0,,B");
    write_File(dir.file("Settled_Metro_Fee_20141213.txt"), "0,,M");
    if (!c.card_Log.empty()) write_File(dir.file("Card_Data.txt"), c.card_Log);
    Run_Result result = run_Report(dir, {"20141213"});
    // The lost log's card lines without a twin need a look.
    EXPECT_EQ(result.exit_Status, std::string(c.name) == "LostLog" ? 1 : 0) << c.name;
    EXPECT_EQ(result.out, c.expected) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
  }

  Temp_Dir dir;
  write_File(dir.file("Clock.txt"), "201412121200");
  write_File(dir.file(kLog), worked_Day());
  Run_Result open = run_Report(dir, {"20141212"});
  EXPECT_EQ(open.exit_Status, 0);
  EXPECT_EQ(open.err, "");
  EXPECT_EQ(open.out, kWorked_Day_Text +
                          "Settlement files\n"
                          "  Settled_Bus_Fee_20141212.txt    missing\n"
                          "  Settled_Metro_Fee_20141212.txt  missing\n"
                          "  Open, not yet due: the clock shows 20141212.\n"
                          "\n"
                          "Card log Card_Data.txt: not there, not compared\n"
                          "\n"
                          "Money\n"
                          "  fees in the day's log        2700\n"
                          "  settled to the companies     2699\n"
                          "  lost to rounding                1\n"
                          "  credited to nobody              0\n"
                          "  These add up.\n"
                          "\n" +
                          kWorked_Traffic);
}

// The page of a quiet day, and of an open one: what their reconciliation
// says of them.
TEST(Report_Html, QuietDayAndOpenDay) {
  Temp_Dir dir;
  write_File(dir.file("Clock.txt"), "201412151200");
  write_File(dir.file("Settled_Bus_Fee_20141213.txt"), "0,,B");
  write_File(dir.file("Settled_Metro_Fee_20141213.txt"), "0,,M");
  write_File(dir.file("Terminal_Data_20141215.txt"), "201412150800,B,1,1050,0_1 \r\n");
  Run_Result quiet = run_Report(dir, {"--format", "html", "20141213"});
  EXPECT_EQ(quiet.exit_Status, 0);
  EXPECT_EQ(quiet.err, "");
  for (const char* piece :
       {"<h1>Settlement of Saturday 13 December 2014</h1>\n"
        "<p>Terminal_Data_20141213.txt is missing: a day without tags.</p>\n",
        "<p>No journeys.</p>\n",
        "<li class=\"good\">The bus settlement file Settled_Bus_Fee_20141213.txt matches the recomputation "
        "(0,,B).</li>\n"
        "<li class=\"good\">The metro settlement file Settled_Metro_Fee_20141213.txt matches the recomputation "
        "(0,,M).</li>\n"}) {
    EXPECT_NE(quiet.out.find(piece), std::string::npos) << piece << "\n" << quiet.out;
  }
  Run_Result open = run_Report(dir, {"--format", "html", "20141215"});
  EXPECT_EQ(open.exit_Status, 0);
  EXPECT_EQ(open.err, "");
  EXPECT_NE(open.out.find("<li class=\"good\">The bus settlement file Settled_Bus_Fee_20141215.txt is not there "
                          "yet.</li>\n"
                          "<li class=\"good\">The metro settlement file Settled_Metro_Fee_20141215.txt is not there "
                          "yet.</li>\n"
                          "<li class=\"good\">The day is open, not yet due: the clock shows Monday 15 December "
                          "2014.</li>\n"),
            std::string::npos)
      << open.out;
  EXPECT_EQ(open.out.find("has not been settled"), std::string::npos) << open.out;
}

// Each entry of the page's table with the times and places of its tags: a
// tag of the day at its clock time, one of another day with its date, the
// bus, a station, and a terminal that is neither by its id. The day begins
// with a metro alighting of the evening before at terminal 7, credited
// directly; then a bus ride; then a metro ride from station 1 to 3.
TEST(Report_Html, EntriesGiveTheTimesAndPlacesOfTheirTags) {
  Temp_Dir dir;
  write_File(dir.file(kLog),
             "201412112330,M,0,200,7_1 \r\n"
             "201412120800,B,1,1050,0_1 \r\n"
             "201412120820,B,0,0,0_2 \r\n"
             "201412121000,M,1,1050,1_1 \r\n"
             "201412121025,M,0,200,3_1 \r\n");
  Run_Result page = run_Report(dir, {"--format", "html", "20141212"});
  // Not settled.
  EXPECT_EQ(page.exit_Status, 1);
  EXPECT_EQ(page.err, "");
  const std::string entries_Head = "<h2>Entries</h2>\n";
  std::size_t entries = page.out.find(entries_Head);
  ASSERT_NE(entries, std::string::npos) << page.out;
  // At line 2 the standard boarding finds line 1 alone: its 200 goes to
  // the metro as it stands. At line 4 the bus pair (3, 2) closes: weight
  // 0 + 1050, z 1050. The end of the day pairs (5, 4): 200 + 1050, z 1250.
  EXPECT_EQ(page.out.substr(entries),
            entries_Head + "<table>\n" + kEntries_Head +
                "<tr><td class=\"n\">1</td><td>standard</td><td>direct</td><td>metro</td><td>1</td>"
                "<td>2014-12-11 23:30</td><td>terminal 7</td><td class=\"n\"></td><td class=\"n\">200</td>"
                "<td class=\"n\">200</td></tr>\n"
                "<tr class=\"total\"><td></td><td colspan=\"6\">journey 1: lost 0</td><td class=\"n\">0</td>"
                "<td class=\"n\">0</td><td class=\"n\">0</td></tr>\n"
                "<tr><td class=\"n\">2</td><td>standard</td><td>pair</td><td>bus</td><td>2&ndash;3</td>"
                "<td>08:00&ndash;08:20</td><td>bus</td><td class=\"n\">1050</td><td class=\"n\">1050</td>"
                "<td class=\"n\">1050</td></tr>\n"
                "<tr class=\"total\"><td></td><td colspan=\"6\">journey 2: lost 0</td><td class=\"n\">1050</td>"
                "<td class=\"n\">1050</td><td class=\"n\">1050</td></tr>\n"
                "<tr><td class=\"n\">3</td><td>end_of_day</td><td>pair</td><td>metro</td><td>4&ndash;5</td>"
                "<td>10:00&ndash;10:25</td><td>station 1 &rarr; station 3</td><td class=\"n\">1250</td>"
                "<td class=\"n\">1250</td><td class=\"n\">1250</td></tr>\n"
                "<tr class=\"total\"><td></td><td colspan=\"6\">journey 3: lost 0</td><td class=\"n\">1250</td>"
                "<td class=\"n\">1250</td><td class=\"n\">1250</td></tr>\n"
                "</table>\n"
                "</body>\n"
                "</html>\n");
}

// The page writes the bytes that mean something in HTML, and bytes outside
// printable ASCII, as references: here as the letter of a 1050 boarding,
// which the page shows in the entries table, and only there, so the rest of
// the page is that of the same day booked with a plain letter.
TEST(Report_Html, LettersOfTheLogAreEscaped) {
  struct Case {
    char letter;
    const char* shown;
  };
  const Case cases[] = {{'<', "&lt;"},    {'>', "&gt;"},      {'&', "&amp;"}, {'"', "&quot;"},
                        {'\x01', "&#1;"}, {'\x7f', "&#127;"}, {'X', "X"}};
  const std::string entries_Head = "<h2>Entries</h2>\n";
  auto page_Of = [&](char letter) {
    Temp_Dir dir;
    write_File(dir.file(kLog), "201412120800," + std::string(1, letter) + ",1,1050,0_1 \r\n");
    Run_Result page = run_Report(dir, {"--format", "html", "20141212"});
    // Not settled.
    EXPECT_EQ(page.exit_Status, 1);
    EXPECT_EQ(page.err, "");
    return page.out;
  };
  const std::string plain = page_Of('X');
  const std::string plain_Start = plain.substr(0, plain.find(entries_Head));
  for (const Case& c : cases) {
    std::string page = page_Of(c.letter);
    std::size_t entries = page.find(entries_Head);
    ASSERT_NE(entries, std::string::npos) << page;
    EXPECT_EQ(page.substr(0, entries), plain_Start) << c.shown;
    EXPECT_EQ(page.substr(entries),
              entries_Head + "<table>\n" + kEntries_Head +
                  "<tr><td class=\"n\">1</td><td>end_of_day</td><td>single</td><td>" + c.shown +
                  "</td><td>1</td><td>08:00</td><td>bus</td><td class=\"n\">1050</td><td class=\"n\">1050</td>"
                  "<td class=\"n\">1050</td></tr>\n"
                  "<tr class=\"total\"><td></td><td colspan=\"6\">journey 1: lost 0</td><td class=\"n\">1050</td>"
                  "<td class=\"n\">1050</td><td class=\"n\">1050</td></tr>\n"
                  "</table>\n"
                  "</body>\n"
                  "</html>\n");
  }
}

// Bad arguments: one line on standard error, exit status 2, nothing else.
TEST(Report_Arguments, BadArgumentsGetOneLineAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const std::vector<Case> cases = {
      {{}, "settlement_report: a date YYYYMMDD, --days or --from and --to is needed (see --help)\n"},
      {{"2014121"}, "settlement_report: not a date YYYYMMDD: 2014121 (see --help)\n"},
      {{"20141332"}, "settlement_report: not a date YYYYMMDD: 20141332 (see --help)\n"},
      {{"20150229"}, "settlement_report: not a date YYYYMMDD: 20150229 (see --help)\n"},
      {{"20141212", "20141213"}, "settlement_report: one date only: 20141212 and 20141213 (see --help)\n"},
      {{"--format", "pdf", "20141212"}, "settlement_report: --format needs text, csv or html, not pdf (see --help)\n"},
      {{"20141212", "--format"}, "settlement_report: --format needs text, csv or html (see --help)\n"},
      {{"--bogus", "20141212"}, "settlement_report: unknown option --bogus (see --help)\n"},
      {{"20141212", "--dir"}, "settlement_report: --dir needs a directory (see --help)\n"},
      {{"20141212", "--output"}, "settlement_report: --output needs a file name (see --help)\n"},
      {{"--days", "20141212"}, "settlement_report: --days takes no date (see --help)\n"},
      {{"--days", "--format", "html"}, "settlement_report: --days lists as text or csv only (see --help)\n"},
      {{"--dir", "no-such-dir", "20141212"}, "settlement_report: not a directory: no-such-dir\n"},
      // The forms of the platform's parser, wrong.
      {{"--format=pdf", "20141212"}, "settlement_report: --format needs text, csv or html, not pdf (see --help)\n"},
      {{"--dir=", "20141212"}, "settlement_report: --dir needs a directory (see --help)\n"},
      {{"--days=yes"}, "settlement_report: --days takes no value (see --help)\n"},
      {{"--d", "x", "20141212"}, "settlement_report: ambiguous option --d (--days, --dir) (see --help)\n"},
      {{"-x", "20141212"}, "settlement_report: unknown option -x (see --help)\n"},
      {{"--", "--days"}, "settlement_report: not a date YYYYMMDD: --days (see --help)\n"},
      // A period: both ends, real dates, in order, at most 3660 days, and
      // neither a date nor --days beside it.
      {{"--from", "20150301", "--to", "20150228"},
       "settlement_report: the period ends before it begins: --from 20150301 --to 20150228 (see --help)\n"},
      {{"--from", "20150229", "--to", "20150301"},
       "settlement_report: --from needs a date YYYYMMDD, not 20150229 (see --help)\n"},
      {{"--from", "20150201", "--to=2015031"},
       "settlement_report: --to needs a date YYYYMMDD, not 2015031 (see --help)\n"},
      {{"--from", "20150201", "--to"}, "settlement_report: --to needs a date YYYYMMDD (see --help)\n"},
      {{"--from", "20150201"}, "settlement_report: --from needs --to, the period's last day (see --help)\n"},
      {{"--to", "20150201"}, "settlement_report: --to needs --from, the period's first day (see --help)\n"},
      {{"--from", "20150101", "--to", "20250108"},
       "settlement_report: a period of at most 3660 days: 20150101 to 20250108 is 3661 days (see --help)\n"},
      {{"--from", "20150101", "--to", "20250108", "20150101"},
       "settlement_report: a period (--from, --to) or a date, not both: 20150101 (see --help)\n"},
      {{"--days", "--from", "20150101", "--to", "20150102"},
       "settlement_report: --days or a period (--from, --to), not both (see --help)\n"},
  };
  Temp_Dir dir;
  for (const Case& c : cases) {
    Run_Result result = run_Report(dir, c.args);
    EXPECT_EQ(result.exit_Status, 2) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "") << c.err;
  }
  EXPECT_TRUE(list_Dir(dir.path()).empty());
}

// The forms of the platform's parser: a value after "=", an option after
// the date, "--" before the date, a unique prefix of an option: each gives
// the report that the plain form gives.
TEST(Report_Arguments, TheFormsOfGnuToolsAreTaken) {
  Temp_Dir dir;
  write_File(dir.file(kLog), worked_Day());
  const std::vector<std::vector<std::string>> forms = {
      {"--format", "csv", "--dir", dir.path(), "20141212"},
      {"--format=csv", "--dir=" + dir.path(), "20141212"},
      {"20141212", "--format", "csv"},
      {"--format=csv", "--", "20141212"},
      {"--form", "csv", "--di", dir.path(), "20141212"},
  };
  for (const std::vector<std::string>& args : forms) {
    Run_Result result = run_Report(dir, args);
    // Not settled.
    EXPECT_EQ(result.exit_Status, 1) << args[0];
    EXPECT_EQ(result.err, "") << args[0];
    EXPECT_EQ(result.out, kCsv_Header + csv_Days()[0].rows) << args[0];
  }
}

// --help and --version answer on standard output, exit 0, and leave the
// directory alone; the help fits an 80-column terminal and breaks no file
// name across its lines.
TEST(Report_Arguments, HelpAndVersionGoToStandardOutput) {
  const std::string usage =
      "Usage: settlement_report [--dir DIR] [--format text|csv|html] [--output FILE]\n"
      "                         YYYYMMDD\n"
      "       settlement_report [--dir DIR] [--format text|csv|html] [--output FILE]\n"
      "                         --from YYYYMMDD --to YYYYMMDD\n"
      "       settlement_report [--dir DIR] [--format text|csv] [--output FILE] --days\n"
      "\n"
      "Explains the settlement of the day YYYYMMDD from Terminal_Data_YYYYMMDD.txt\n"
      "in DIR (default: the current directory), with the server's own arithmetic:\n"
      "each journey, its entries, their weights and shares, and what rounding lost.\n"
      "Then it checks the day against the settlement files and Card_Data.txt, and\n"
      "counts the day's tags and fees per terminal and its tags per hour.\n"
      "\n"
      "With --from and --to it makes a statement of the period, both days included\n"
      "(at most 3660 days): each day's figures and the state of its settlement\n"
      "files, each company's total with the days not settled or that differ, and\n"
      "the period's traffic.\n"
      "\n"
      "  --dir DIR       where the logs and settlement files are\n"
      "  --format text   for the console (default); csv: one row per entry, or per\n"
      "                  day for a statement and --days; html: one self-contained\n"
      "                  page (not for --days)\n"
      "  --output FILE   write the report to FILE instead of standard output;\n"
      "                  never to a name of the system's files, in any directory:\n"
      "                  Card_Data.txt, Card_Data.journal, Clock.txt, OK.txt,\n"
      "                  .settlement_server.lock, Terminal_Data_YYYYMMDD.txt,\n"
      "                  Settled_Bus_Fee_YYYYMMDD.txt, Settled_Metro_Fee_YYYYMMDD.txt\n"
      "                  for any 8 digits, Card_Data.journal.kept.N for any N\n"
      "                  (refused: exit status 2)\n"
      "  --from YYYYMMDD --to YYYYMMDD\n"
      "                  the first and the last day of a statement\n"
      "  --days          list every day with a log or settlement files: its figures,\n"
      "                  and whether it is settled, open (not yet due) or not settled\n"
      "  -h, --help      show this text\n"
      "  --version       show the version\n"
      "\n"
      "The csv columns of a statement and of --days, one row per day:\n"
      "  date,state,tags,receipts,bus,metro,lost,nobody,bus_file,metro_file\n"
      "state: match, differ, missing (one settlement file is), quiet day (no log,\n"
      "settled as a day without tags), not settled, open (not due: on or after\n"
      "the clock's day), no log (nor settlement files), log cannot be read;\n"
      "bus_file, metro_file: match, differs, missing, cannot be read.\n"
      "\n"
      "An option's value follows it (--dir DIR) or an \"=\" (--dir=DIR); \"--\" ends\n"
      "the options. Nothing is written into DIR but the --output file.\n"
      "\n"
      "Exit status, as for diff and cmp:\n"
      "  0  all that is reported is in order: every day due is settled and its\n"
      "     files match, or it is quiet, or open (not yet due); the money adds up\n"
      "  1  something needs a look: a day's settlement files differ from its log,\n"
      "     or are missing though it is due; its log is gone; the day's money does\n"
      "     not add up or the card log disagrees (a day's text and page); a log or\n"
      "     file cannot be read; or the report could not be written\n"
      "  2  a bad argument\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"--help"}, usage},
      {{"-h"}, usage},
      {{"--format=csv", "--help", "--bogus"}, usage},
      {{"--version"}, std::string("settlement_report ") + TRANSIT_VERSION + "\n"},
  };
  for (const Case& c : cases) {
    Temp_Dir dir;
    Run_Result result = run_Report(dir, c.args);
    EXPECT_EQ(result.exit_Status, 0) << c.args[0];
    EXPECT_EQ(result.err, "") << c.args[0];
    EXPECT_EQ(result.out, c.out) << c.args[0];
    EXPECT_TRUE(list_Dir(dir.path()).empty()) << c.args[0];
  }
  std::size_t start = 0;
  for (std::size_t feed = usage.find('\n'); feed != std::string::npos; feed = usage.find('\n', start)) {
    EXPECT_LE(feed - start, 80u) << usage.substr(start, feed - start);
    // No file name broken across lines (Settled_Bus_Fee_ at a line's end).
    EXPECT_NE(usage[feed - 1], '_') << usage.substr(start, feed - start);
    start = feed + 1;
  }
}

// A missing log is reported and is no error; a log that cannot be read
// (here a read failing with EIO part way) cannot be settled: no totals.
TEST(Report_Log, MissingLogIsReportedAndAnUnreadableOneFails) {
  Temp_Dir dir;
  Run_Result missing = run_Report(dir, {"20141212"});
  // No log and no settlement file for a day that is due (no clock).
  EXPECT_EQ(missing.exit_Status, 1);
  EXPECT_EQ(missing.out, "no log for 20141212: Terminal_Data_20141212.txt is missing\n");
  EXPECT_EQ(missing.err, "");
  Run_Result missing_Csv = run_Report(dir, {"--format", "csv", "20141212"});
  EXPECT_EQ(missing_Csv.exit_Status, 1);
  EXPECT_EQ(missing_Csv.out, kCsv_Header);
  EXPECT_EQ(missing_Csv.err, "settlement_report: no log for 20141212: Terminal_Data_20141212.txt is missing\n");

  write_File(dir.file(kLog), worked_Day());
  Run_Result failed = run_Report(dir, {"20141212"}, test_support::eio_Environment(FAULT_INJECT_LIB, kLog, 30));
  EXPECT_EQ(failed.exit_Status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "settlement_report: cannot settle 20141212: Terminal_Data_20141212.txt cannot be read\n");
  Run_Result days = run_Report(dir, {"--days"}, test_support::eio_Environment(FAULT_INJECT_LIB, kLog, 30));
  // The log cannot be read.
  EXPECT_EQ(days.exit_Status, 1);
  EXPECT_EQ(days.out,
            "Date       Tags   Receipts        Bus      Metro  Settlement files\n"
            "20141212      -          -          -          -  LOG CANNOT BE READ\n");
}

// --output: the report lands in the file whole, nothing on the console and
// nothing else in the directory.
TEST(Report_Output, ReportFileIsWrittenWhole) {
  Temp_Dir dir;
  write_File(dir.file(kLog), worked_Day());
  Run_Result result = run_Report(dir, {"--format", "csv", "--output", "day.csv", "20141212"});
  // Not settled.
  EXPECT_EQ(result.exit_Status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_File(dir.file("day.csv")), kCsv_Header + csv_Days()[0].rows);
  EXPECT_EQ(list_Dir(dir.path()), (std::vector<std::string>{kLog, "day.csv"}));
}

// Every file of `dir` by name, with its bytes.
std::map<std::string, std::string> files_In(const Temp_Dir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : list_Dir(dir.path())) files[name] = read_File(dir.file(name));
  return files;
}

// A report file that cannot be made or written: one line with the
// system's reason, exit status 1, and nothing left behind, not even the
// temporary file.
TEST(Report_Output, AFailedReportFileGivesTheSystemsReason) {
  struct Case {
    const char* name;
    std::string output;
    std::string err;
    // Run under "ulimit -f 1" (a file size limit of 512 bytes), which the
    // report's 2000 csv rows pass.
    bool size_Limit = false;
  };
  const Case cases[] = {
      {"MissingDirectory", "no-such-dir/day.csv",
       "settlement_report: cannot create a file beside no-such-dir/day.csv: No such file or directory\n"},
      {"DirectoryAtTheName", "a-directory", "settlement_report: cannot write a-directory: Is a directory\n"},
      {"FileSizeLimit", "day.csv", "settlement_report: cannot write day.csv: File too large\n", true},
  };
  std::string day;
  for (int ride = 0; ride < 1000; ++ride) day += tag_Line("0800", 'B', 1, 1050) + tag_Line("0820", 'B', 0, 0);
  for (const Case& c : cases) {
    Temp_Dir dir;
    write_File(dir.file(kLog), day);
    ASSERT_EQ(::mkdir(dir.file("a-directory").c_str(), 0755), 0);
    const auto before = files_In(dir);
    std::vector<std::string> args = {"--format", "csv", "--output", c.output, "20141212"};
    Run_Result result;
    if (c.size_Limit) {
      // The shell's limit is inherited by the report it then becomes.
      Run_Options options;
      options.dir = dir.path();
      options.args = {"-c", "ulimit -f 1 && exec \"$0\" \"$@\"", REPORT_BIN};
      options.args.insert(options.args.end(), args.begin(), args.end());
      result = test_support::run_Program("/bin/sh", options);
    } else {
      result = run_Report(dir, args);
    }
    EXPECT_EQ(result.signal, 0) << c.name;
    EXPECT_EQ(result.exit_Status, 1) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_EQ(files_In(dir), before) << c.name;
  }
}

// The names of the system's files, and paths that end in one.
struct System_Name_Case {
  std::string name;
  std::string path;               // the --output path, "<dir>" standing for the test's directory
  std::vector<std::string> args;  // the rest of the command line
};

void PrintTo(const System_Name_Case& c, std::ostream* os) { *os << c.path; }

std::vector<System_Name_Case> system_Name_Cases() {
  const std::vector<std::string> names = {
      "Card_Data.txt",
      "Card_Data.journal",
      "Card_Data.journal.kept.1",
      "Clock.txt",
      "OK.txt",
      ".settlement_server.lock",
      "Terminal_Data_20141212.txt",
      "Terminal_Data_20141213.txt",
      "Terminal_Data_99999999.txt",  // shaped like a date, though no date
      "Settled_Bus_Fee_20141212.txt",
      "Settled_Bus_Fee_00000000.txt",
      "Settled_Metro_Fee_20141212.txt",
      "Settled_Metro_Fee_20991231.txt",
  };
  const std::vector<std::vector<std::string>> formats = {
      {"20141212"}, {"--format", "csv", "20141212"}, {"--format", "html", "20141212"}, {"--days"}};
  std::vector<System_Name_Case> cases;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::vector<std::string>& args = formats[i % formats.size()];
    const std::string& name = names[i];
    for (const std::string& path :
         {name, "./" + name, "elsewhere/" + name, "<dir>/elsewhere/" + name, "elsewhere/../" + name + "/"}) {
      cases.push_back({name, path, args});
    }
  }
  return cases;
}

class Report_System_Names : public ::testing::TestWithParam<System_Name_Case> {};

// --output at a name of the system's files, in any directory, is refused
// before anything is opened: one line, exit status 2, and every file of
// the directory and of the one below it as it was.
TEST_P(Report_System_Names, AreRefusedAndNothingIsWritten) {
  const System_Name_Case& c = GetParam();
  Temp_Dir dir;
  write_Settled_Worked_Day(dir);
  write_File(dir.file("Card_Data.txt"), "201412120800,B,1,998950,0_1 \r\n");
  write_File(dir.file("Clock.txt"), "201412130000");
  write_File(dir.file("OK.txt"), "");
  write_File(dir.file(".settlement_server.lock"), "");
  write_File(dir.file("Terminal_Data_20141213.txt"), tag_Line("0900", 'M', 1, 1050));
  ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0755), 0);
  write_File(dir.file("elsewhere/" + c.name), "elsewhere");
  const auto before = files_In(dir);
  std::string output = c.path;
  if (output.starts_with("<dir>")) output.replace(0, 5, dir.path());
  std::vector<std::string> args = {"--output", output};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Run_Result result = run_Report(dir, args);
  EXPECT_EQ(result.exit_Status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "settlement_report: --output names one of the system's files: " + output + " (see --help)\n");
  EXPECT_EQ(files_In(dir), before);
  EXPECT_EQ(list_Dir(dir.file("elsewhere")), std::vector<std::string>{c.name});
  EXPECT_EQ(read_File(dir.file("elsewhere/" + c.name)), "elsewhere");
}

INSTANTIATE_TEST_SUITE_P(Outputs, Report_System_Names, ::testing::ValuesIn(system_Name_Cases()),
                         [](const ::testing::TestParamInfo<System_Name_Case>& param) {
                           std::string name;
                           for (char c : param.param.path)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name + "_" + std::to_string(param.index);
                         });

// Names near the system's that are no file of it are written as any other.
TEST(Report_Output, NamesNearTheSystemsAreWritten) {
  for (const char* output : {"Card_Data.csv", "Card_Data.txt.html", "my_Clock.txt", "Terminal_Data_2014121.txt",
                             "Terminal_Data_201412121.txt", "Settled_Bus_Fee_2014121a.txt", "OK.txt.d/../report"}) {
    Temp_Dir dir;
    write_File(dir.file(kLog), worked_Day());
    if (std::string(output).starts_with("OK.txt.d")) {
      ASSERT_EQ(::mkdir(dir.file("OK.txt.d").c_str(), 0755), 0);
    }
    Run_Result result = run_Report(dir, {"--format", "csv", "--output", output, "20141212"});
    // Not settled.
    EXPECT_EQ(result.exit_Status, 1) << output;
    EXPECT_EQ(result.err, "") << output;
    EXPECT_EQ(read_File(dir.file(output)), kCsv_Header + csv_Days()[0].rows) << output;
  }
}

}  // namespace

namespace {

// One bus boarding at 08:00 of `date`, never tagged off: a journey of one
// single entry, 1050 to the bus, settled as 1050,<date>0800,B and 0,,M.
std::string one_Boarding(const std::string& date) { return date + "0800,B,1,1050,0_1 \r\n"; }

// A day of each state the listing of days tells apart, the clock at 08:00
// on 16 December: settled and matching (10th), the bus file differing
// (11th), the metro file missing (12th), quiet (13th, no log), not settled
// (14th), a log that cannot be read (15th, a directory at its name), and
// the clock's own day, open (16th). `looks` false leaves out the days that
// need a look.
void write_Days_Of_Each_State(const Temp_Dir& dir, bool looks) {
  write_File(dir.file("Clock.txt"), "201412160800");
  write_File(dir.file("Terminal_Data_20141210.txt"), one_Boarding("20141210"));
  write_File(dir.file("Settled_Bus_Fee_20141210.txt"), "1050,201412100800,B");
  write_File(dir.file("Settled_Metro_Fee_20141210.txt"), "0,,M");
  write_File(dir.file("Settled_Bus_Fee_20141213.txt"), "0,,B");
  write_File(dir.file("Settled_Metro_Fee_20141213.txt"), "0,,M");
  write_File(dir.file("Terminal_Data_20141216.txt"), one_Boarding("20141216"));
  if (!looks) return;
  write_File(dir.file("Terminal_Data_20141211.txt"), one_Boarding("20141211"));
  write_File(dir.file("Settled_Bus_Fee_20141211.txt"), "1000,201412110800,B");
  write_File(dir.file("Settled_Metro_Fee_20141211.txt"), "0,,M");
  write_File(dir.file("Terminal_Data_20141212.txt"), one_Boarding("20141212"));
  write_File(dir.file("Settled_Bus_Fee_20141212.txt"), "1050,201412120800,B");
  write_File(dir.file("Terminal_Data_20141214.txt"), one_Boarding("20141214"));
  ASSERT_EQ(::mkdir(dir.file("Terminal_Data_20141215.txt").c_str(), 0755), 0);
}

// --days exits 1 when a day needs a look, 0 when every day is in order, as
// text and as csv (one row per day, the statement's columns).
TEST(Report_Exit, DaysListedInEachState) {
  struct Case {
    bool looks;
    int status;
    const char* text;
    const char* csv;
  };
  const Case cases[] = {
      {true, 1,
       "Date       Tags   Receipts        Bus      Metro  Settlement files\n"
       "20141210      1       1050       1050          0  match\n"
       "20141211      1       1050       1050          0  DIFFER: bus\n"
       "20141212      1       1050       1050          0  METRO FILE MISSING\n"
       "20141213      0          0          0          0  match (no log)\n"
       "20141214      1       1050       1050          0  NOT SETTLED\n"
       "20141215      -          -          -          -  LOG CANNOT BE READ\n"
       "20141216      1       1050       1050          0  open (not yet due)\n"
       "Not settled: 20141214 (set the clock to 201412150000 with the server running)\n",
       "date,state,tags,receipts,bus,metro,lost,nobody,bus_file,metro_file\n"
       "20141210,match,1,1050,1050,0,0,0,match,match\n"
       "20141211,differ,1,1050,1050,0,0,0,differs,match\n"
       "20141212,missing,1,1050,1050,0,0,0,match,missing\n"
       "20141213,quiet day,0,0,0,0,0,0,match,match\n"
       "20141214,not settled,1,1050,1050,0,0,0,missing,missing\n"
       "20141215,log cannot be read,,,,,,,,\n"
       "20141216,open,1,1050,1050,0,0,0,missing,missing\n"},
      {false, 0,
       "Date       Tags   Receipts        Bus      Metro  Settlement files\n"
       "20141210      1       1050       1050          0  match\n"
       "20141213      0          0          0          0  match (no log)\n"
       "20141216      1       1050       1050          0  open (not yet due)\n",
       "date,state,tags,receipts,bus,metro,lost,nobody,bus_file,metro_file\n"
       "20141210,match,1,1050,1050,0,0,0,match,match\n"
       "20141213,quiet day,0,0,0,0,0,0,match,match\n"
       "20141216,open,1,1050,1050,0,0,0,missing,missing\n"},
  };
  for (const Case& c : cases) {
    Temp_Dir dir;
    write_Days_Of_Each_State(dir, c.looks);
    Run_Result text = run_Report(dir, {"--days"});
    EXPECT_EQ(text.exit_Status, c.status);
    EXPECT_EQ(text.out, c.text);
    EXPECT_EQ(text.err, "");
    Run_Result csv = run_Report(dir, {"--days", "--format", "csv"});
    EXPECT_EQ(csv.exit_Status, c.status);
    EXPECT_EQ(csv.out, c.csv);
    EXPECT_EQ(csv.err, "");
    // The same rows into a file.
    Run_Result file = run_Report(dir, {"--days", "--format=csv", "--output", "days.csv"});
    EXPECT_EQ(file.exit_Status, c.status);
    EXPECT_EQ(file.out, "");
    EXPECT_EQ(read_File(dir.file("days.csv")), c.csv);
  }
}

// A day's exit status in each state, the same in every format: 0 for a
// day in order (settled and matching, quiet, open), 1 for one that needs
// a look. The csv's whole output beside it (the text's and the page's are
// compared in the tests above).
TEST(Report_Exit, ADayInEachStateAndFormat) {
  const std::string header = kCsv_Header;
  const std::string row = "1,end_of_day,single,B,1,1,1050,1050,1050\n";
  const std::string no_Log = "settlement_report: no log for 20141212: Terminal_Data_20141212.txt is missing\n";
  struct Case {
    const char* name;
    bool log;
    const char* bus;    // null: no file
    const char* metro;  // null: no file
    const char* clock;
    int status;
    std::string csv_Out;
    std::string csv_Err;
  };
  const Case cases[] = {
      {"Match", true, "1050,201412120800,B", "0,,M", "201412130800", 0, header + row, ""},
      {"BusDiffers", true, "1051,201412120800,B", "0,,M", "201412130800", 1, header + row, ""},
      {"MetroMissing", true, "1050,201412120800,B", nullptr, "201412130800", 1, header + row, ""},
      {"NotSettled", true, nullptr, nullptr, "201412130800", 1, header + row, ""},
      {"NotSettledWithoutAClock", true, nullptr, nullptr, nullptr, 1, header + row, ""},
      {"Open", true, nullptr, nullptr, "201412120900", 0, header + row, ""},
      {"Quiet", false, "0,,B", "0,,M", "201412130800", 0, header, no_Log},
      {"QuietButAFileDiffers", false, "0,,B", "5,,M", "201412130800", 1, header, no_Log},
      {"NoLogWhenDue", false, nullptr, nullptr, "201412130800", 1, header, no_Log},
      {"NoLogOnTheClocksDay", false, nullptr, nullptr, "201412120900", 0, header, no_Log},
  };
  for (const Case& c : cases) {
    Temp_Dir dir;
    if (c.log) write_File(dir.file(kLog), one_Boarding("20141212"));
    if (c.bus != nullptr) write_File(dir.file("Settled_Bus_Fee_20141212.txt"), c.bus);
    if (c.metro != nullptr) write_File(dir.file("Settled_Metro_Fee_20141212.txt"), c.metro);
    if (c.clock != nullptr) write_File(dir.file("Clock.txt"), c.clock);
    Run_Result csv = run_Report(dir, {"--format", "csv", "20141212"});
    EXPECT_EQ(csv.exit_Status, c.status) << c.name;
    EXPECT_EQ(csv.out, c.csv_Out) << c.name;
    EXPECT_EQ(csv.err, c.csv_Err) << c.name;
    for (const char* format : {"text", "html"}) {
      Run_Result other = run_Report(dir, {"--format", format, "--output", "day.out", "20141212"});
      EXPECT_EQ(other.exit_Status, c.status) << c.name << " " << format;
    }
  }
}

}  // namespace
