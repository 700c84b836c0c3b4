// The fare case selector on card-log fixtures and clocks: every path of the
// decision tree to each of the fourteen rules, the window bounds, the clock
// echo and the clock errors, and the files a tag may and may not touch.
#include "Calculator_Selector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Console_Texts.h"
#include "Test_Support.h"

namespace {

using namespace std::string_literals;
using test_support::list_Dir;
using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;

const std::string& kFirst = console_text::kFirst_Menu;
const std::string& kStation = console_text::kStation_Menu;
// The name carries the first eight digits of the clock. The clocks here that yield a valid time
// all fall on 2014-12-12, so one constant serves; a case with a clock on another day needs its own
// log name.
const std::string kToday = "Terminal_Data_20141212.txt";

// One card-log line as the writers produce it.
std::string line(const char* time, char transportation, int on_Board, int balance, int terminal) {
  // Starting from a std::string makes the + operators concatenate, and the char is appended as a
  // letter, not as a number. The count after the underscore is fixed at 1. Example:
  // line("201412120830", 'M', 0, 5000, 2) gives "201412120830,M,0,5000,2_1 " followed by a
  // carriage return and a line feed.
  return std::string(time) + "," + transportation + "," + std::to_string(on_Board) + "," + std::to_string(balance) +
         "," + std::to_string(terminal) + "_1 \r\n";
}

// Choice 0 is the bus and needs the single token 2. Any other choice answers the first menu with 1
// and the station menu with its own number, so 3 becomes "1", line end, "3", line end.
std::string menu_Input(int choice) { return choice == 0 ? "2\n" : "1\n" + std::to_string(choice) + "\n"; }
// Counterpart of menu_Input: the bus is chosen without the station menu being shown. It holds for
// input that is right at the first try, since a wrong token would add a warning and a repeated
// menu.
std::string menu_Console(int choice) { return choice == 0 ? kFirst : kFirst + kStation; }
// The line that names the chosen rule. It starts with a line feed of its own, so after the clock
// echo, which ends in one, an empty line appears on the console.
std::string trace(const std::string& rule) { return "\n TYPE: <<" + rule + ">> \n"; }

struct Selector_Run {
  Selection selection;
  std::string console;
};

// Drives the selector from text and collects all it wrote. The selector receives nothing but the
// two streams, so a test has to set up Clock.txt and the logs under their relative names before
// calling this. The console text is taken after the selector has returned.
Selector_Run run_Selector(const std::string& input) {
  test_support::Input_Stream in(input);
  test_support::Captured_Stream out;
  Selection selection = calculator_Selector(in.get(), out.get());
  return Selector_Run{selection, out.text()};
}

// One row of the decision table: the state before the tag, the menu choice and the expected
// result. The amount remaining is no field, because the test derives it as balance - fee.
struct Path_Case {
  const char* what;
  // An empty string is not the same as nothing: it writes a card log of zero bytes. Both are
  // expected to be treated as a new card.
  std::optional<std::string> card_Log;  // nothing: no card log
  const char* clock;
  // 0 for the bus, 1 to 5 for a metro station. The menu input, the expected console, the
  // transportation letter and the terminal ID are all derived from this number.
  int choice;
  const char* rule;
  // Must equal the balance in the last line of card_Log, or 1000000 when the card is new. The fee
  // is not yet taken off.
  int balance;  // before the tag
  int fee;
  // Stated for each row because the rule name does not settle it: Calculate_Bus_On_Standard is
  // expected to leave 1 after a last flag of 0, but 0 after a flag of 2 on another day.
  int on_Board;  // after the tag
};

// Card-log lines run from oldest to newest, so the last line is the tag that the clock is compared
// with. The second window lies between the last two lines and does not involve the clock: with
// lines at 07:30 and 09:31 it is 121 minutes, whether the new tag comes at 10:00 or later. Both
// windows include 120 and exclude 121, which is why the bounds come in pairs of rows that differ
// by one minute.
const Path_Case kPaths[] = {
    // 1: new card.
    {"new card at the bus", std::nullopt, "201412120830", 0, "Calculate_Bus_On_Standard", 1000000, 1050, 1},
    {"new card at station 3", std::nullopt, "201412120830", 3, "Calculate_Metro_On_Standard", 1000000, 1050, 1},
    {"empty card log is a new card", "", "201412120830", 5, "Calculate_Metro_On_Standard", 1000000, 1050, 1},

    // 2.1 a: same day, not on board, at the bus.
    {"metro to bus within 120 minutes", line("201412120830", 'M', 0, 5000, 2), "201412121030", 0,
     "Calculate_Bus_On_Transfer", 5000, 0, 1},
    {"metro to bus after 121 minutes", line("201412120830", 'M', 0, 5000, 2), "201412121031", 0,
     "Calculate_Bus_On_Standard", 5000, 1050, 1},
    {"bus to bus is no transfer", line("201412120830", 'B', 0, 5000, 0), "201412120840", 0, "Calculate_Bus_On_Standard",
     5000, 1050, 1},
    {"clock set back 120 minutes is inside", line("201412120900", 'M', 0, 5000, 2), "201412120700", 0,
     "Calculate_Bus_On_Transfer", 5000, 0, 1},
    {"clock set back far is inside", line("201412122300", 'M', 0, 5000, 2), "201412120001", 0,
     "Calculate_Bus_On_Transfer", 5000, 0, 1},
    // An hour of 25 is no valid time: the window falls back to the times of
    // day, 08:30 - 25:00 = -990 minutes, inside.
    {"invalid last time uses the time of day", line("201412122500", 'M', 0, 5000, 2), "201412120830", 0,
     "Calculate_Bus_On_Transfer", 5000, 0, 1},

    // 2.1 b: same day, not on board, at a metro station.
    {"bus to metro within 120 minutes", line("201412120830", 'B', 0, 5000, 0), "201412121030", 2,
     "Calculate_Metro_On_Transfer", 5000, 0, 1},
    {"bus to metro after 121 minutes", line("201412120830", 'B', 0, 5000, 0), "201412121031", 2,
     "Calculate_Metro_On_Standard", 5000, 1050, 1},
    {"metro to metro is no transfer", line("201412120830", 'M', 0, 5000, 4), "201412120840", 2,
     "Calculate_Metro_On_Standard", 5000, 1050, 1},

    // The same day is the same date: a month or a year later is another day.
    {"same day number a month later", line("201411120830", 'M', 0, 5000, 2), "201412120900", 0,
     "Calculate_Bus_On_Standard", 5000, 1050, 1},
    {"same day number a year later", line("201312120830", 'B', 0, 5000, 0), "201412120900", 4,
     "Calculate_Metro_On_Standard", 5000, 1050, 1},
    // On board: the same day number of another month would be an alighting.
    {"on board, same day number a month later", line("201411120830", 'M', 1, 5000, 2), "201412120900", 0,
     "Calculate_Bus_On_Unchecked", 5000, 1650, 1},
    {"on board, same day number a year later", line("201312120830", 'B', 1, 5000, 0), "201412120900", 4,
     "Calculate_Metro_On_Unchecked", 5000, 1750, 1},
    {"no transfer across midnight", line("201412112350", 'M', 0, 5000, 2), "201412120010", 0,
     "Calculate_Bus_On_Standard", 5000, 1050, 1},

    // 2.2 a.i: on board of the metro, tagged at the bus.
    {"missed tag-off, bus before",
     line("201412120700", 'B', 1, 6050, 0) + line("201412120730", 'B', 0, 6050, 0) +
         line("201412120800", 'M', 1, 5000, 2),
     "201412120900", 0, "Calculate_Bus_On_Unchecked", 5000, 1650, 1},
    {"missed tag-off, second window 120",
     line("201412120700", 'B', 1, 6050, 0) + line("201412120730", 'B', 0, 6050, 0) +
         line("201412120930", 'M', 1, 5000, 2),
     "201412121000", 0, "Calculate_Bus_On_Unchecked", 5000, 1650, 1},
    {"missed tag-off, second window 121",
     line("201412120700", 'B', 1, 6050, 0) + line("201412120730", 'B', 0, 6050, 0) +
         line("201412120931", 'M', 1, 5000, 2),
     "201412121000", 0, "Calculate_Bus_On_Unchecked2", 5000, 1250, 1},
    {"missed tag-off, second window negative",
     line("201412120700", 'B', 1, 6050, 0) + line("201412120900", 'B', 0, 6050, 0) +
         line("201412120800", 'M', 1, 5000, 2),
     "201412120930", 0, "Calculate_Bus_On_Unchecked", 5000, 1650, 1},
    {"missed tag-off, metro before",
     line("201412120700", 'M', 1, 6050, 1) + line("201412120730", 'M', 0, 6050, 3) +
         line("201412120800", 'M', 1, 5000, 2),
     "201412120900", 0, "Calculate_Bus_On_Unchecked2", 5000, 1250, 1},
    // 08:00 on the 11th to 09:00 on the 12th is 1500 minutes, not 60.
    {"missed tag-off, second window across days",
     line("201412110700", 'B', 1, 6050, 0) + line("201412110800", 'B', 0, 6050, 0) +
         line("201412120900", 'M', 1, 5000, 2),
     "201412120930", 0, "Calculate_Bus_On_Unchecked2", 5000, 1250, 1},

    // 2.2 a.ii: on board, alighting at the bus.
    {"single line on board is an alighting", line("201412120800", 'M', 1, 5000, 2), "201412120830", 0,
     "Calculate_Bus_Off_Standard", 5000, 0, 0},
    {"alighting after a transfer",
     line("201412120800", 'M', 1, 6050, 1) + line("201412120830", 'M', 0, 5850, 3) +
         line("201412120840", 'B', 1, 5850, 0),
     "201412120910", 0, "Calculate_Bus_Off_Transfered", 5850, 0, 0},
    {"alighting after a transfer, time supplement",
     line("201412120800", 'M', 1, 6050, 1) + line("201412120830", 'M', 0, 5850, 3) +
         line("201412120840", 'B', 1, 5850, 0),
     "201412121245", 0, "Calculate_Bus_Off_Transfered", 5850, 100, 0},
    {"alighting after a transfer, second window 120",
     line("201412120800", 'M', 1, 6050, 1) + line("201412120830", 'M', 0, 5850, 3) +
         line("201412121030", 'B', 1, 5850, 0),
     "201412121100", 0, "Calculate_Bus_Off_Transfered", 5850, 0, 0},
    {"alighting after a transfer, second window 121",
     line("201412120800", 'M', 1, 6050, 1) + line("201412120830", 'M', 0, 5850, 3) +
         line("201412121031", 'B', 1, 4800, 0),
     "201412121100", 0, "Calculate_Bus_Off_Standard", 4800, 0, 0},
    {"alighting, the leg before was a bus leg",
     line("201412120800", 'B', 1, 6050, 0) + line("201412120830", 'M', 0, 5850, 3) +
         line("201412120840", 'B', 1, 5850, 0),
     "201412120910", 0, "Calculate_Bus_Off_Standard", 5850, 0, 0},
    {"alighting, the tag before was a boarding",
     line("201412120800", 'M', 1, 6050, 1) + line("201412120830", 'M', 1, 5850, 3) +
         line("201412120840", 'B', 1, 5850, 0),
     "201412120910", 0, "Calculate_Bus_Off_Standard", 5850, 0, 0},
    {"alighting, a tag before flagged neither 0 nor 1",
     line("201412120800", 'M', 1, 6050, 1) + line("201412120830", 'M', 2, 5850, 3) +
         line("201412120840", 'B', 1, 5850, 0),
     "201412120910", 0, "Calculate_Bus_Off_Transfered", 5850, 0, 0},
    {"alighting, the two tags before on other days",
     line("201412112300", 'M', 1, 6050, 1) + line("201412112350", 'M', 0, 5850, 3) +
         line("201412120010", 'B', 1, 5850, 0),
     "201412120030", 0, "Calculate_Bus_Off_Standard", 5850, 0, 0},
    {"bus on board and bus tag is an alighting",
     line("201412120700", 'B', 1, 6050, 0) + line("201412120730", 'B', 0, 6050, 0) +
         line("201412120800", 'B', 1, 5000, 0),
     "201412120830", 0, "Calculate_Bus_Off_Standard", 5000, 0, 0},

    // 2.2 b.i: on board of the bus, tagged at a metro station.
    {"metro missed tag-off",
     line("201412120700", 'M', 1, 6050, 1) + line("201412120730", 'M', 0, 6050, 2) +
         line("201412120800", 'B', 1, 5000, 0),
     "201412120900", 1, "Calculate_Metro_On_Unchecked", 5000, 1750, 1},
    {"metro missed tag-off, second window 120",
     line("201412120700", 'M', 1, 6050, 1) + line("201412120730", 'M', 0, 6050, 2) +
         line("201412120930", 'B', 1, 5000, 0),
     "201412121000", 1, "Calculate_Metro_On_Unchecked", 5000, 1750, 1},
    {"metro missed tag-off, second window 121",
     line("201412120700", 'M', 1, 6050, 1) + line("201412120730", 'M', 0, 6050, 2) +
         line("201412120931", 'B', 1, 5000, 0),
     "201412121000", 1, "Calculate_Metro_On_Unchecked3", 5000, 1050, 1},
    {"metro missed tag-off, bus before",
     line("201412120700", 'B', 1, 6050, 0) + line("201412120730", 'M', 0, 6050, 2) +
         line("201412120800", 'B', 1, 5000, 0),
     "201412120900", 1, "Calculate_Metro_On_Unchecked3", 5000, 1050, 1},

    // 2.2 b.ii: on board, alighting at a metro station.
    {"metro alighting after a transfer",
     line("201412120800", 'B', 1, 6050, 0) + line("201412120830", 'B', 0, 5000, 0) +
         line("201412120840", 'M', 1, 5000, 1),
     "201412120910", 4, "Calculate_Metro_Off_Transfered", 5000, 600, 0},
    {"metro alighting after a transfer, second window 120",
     line("201412120800", 'B', 1, 6050, 0) + line("201412120830", 'B', 0, 5000, 0) +
         line("201412121030", 'M', 1, 5000, 1),
     "201412121100", 2, "Calculate_Metro_Off_Transfered", 5000, 300, 0},
    {"metro alighting after a transfer, second window 121",
     line("201412120800", 'B', 1, 6050, 0) + line("201412120830", 'B', 0, 5000, 0) +
         line("201412121031", 'M', 1, 3950, 1),
     "201412121100", 4, "Calculate_Metro_Off_Standard", 3950, 200, 0},
    {"metro alighting, the tag before was a boarding",
     line("201412120800", 'B', 1, 6050, 0) + line("201412120830", 'B', 1, 5000, 0) +
         line("201412120840", 'M', 1, 5000, 1),
     "201412120910", 4, "Calculate_Metro_Off_Standard", 5000, 200, 0},
    {"metro alighting, the leg before was a metro leg",
     line("201412120800", 'M', 1, 6050, 5) + line("201412120830", 'B', 0, 5000, 0) +
         line("201412120840", 'M', 1, 5000, 1),
     "201412120910", 4, "Calculate_Metro_Off_Standard", 5000, 200, 0},
    {"metro alighting, the two tags before on other days",
     line("201412112300", 'B', 1, 6050, 0) + line("201412112350", 'B', 0, 5000, 0) +
         line("201412120010", 'M', 1, 5000, 1),
     "201412120030", 4, "Calculate_Metro_Off_Standard", 5000, 200, 0},
    {"single line on board at a metro station", line("201412120800", 'M', 1, 5000, 1), "201412120830", 3,
     "Calculate_Metro_Off_Standard", 5000, 200, 0},

    // 3: the last tag was on another day.
    {"another day, on board of the metro, bus", line("201412111800", 'M', 1, 5000, 2), "201412120830", 0,
     "Calculate_Bus_On_Unchecked", 5000, 1650, 1},
    {"another day, on board of the bus, bus", line("201412111800", 'B', 1, 5000, 0), "201412120830", 0,
     "Calculate_Bus_On_Unchecked3", 5000, 1750, 1},
    {"another day, not on board, bus", line("201412111800", 'B', 0, 5000, 0), "201412120830", 0,
     "Calculate_Bus_On_Standard", 5000, 1050, 1},
    {"another day, flag neither 0 nor 1, bus", line("201412111800", 'M', 2, 5000, 2), "201412120830", 0,
     "Calculate_Bus_On_Standard", 5000, 1050, 0},
    {"another day, on board of the bus, metro", line("201412111800", 'B', 1, 5000, 0), "201412120830", 5,
     "Calculate_Metro_On_Unchecked", 5000, 1750, 1},
    {"another day, on board of the metro, metro", line("201412111800", 'M', 1, 5000, 3), "201412120830", 5,
     "Calculate_Metro_On_Unchecked2", 5000, 1650, 1},
    {"another day, not on board, metro", line("201412111800", 'M', 0, 5000, 3), "201412120830", 5,
     "Calculate_Metro_On_Standard", 5000, 1050, 1},
    // On the same day a flag of 2 counts as on board.
    {"same day, flag neither 0 nor 1", line("201412120800", 'M', 2, 5000, 2), "201412120830", 0,
     "Calculate_Bus_Off_Standard", 5000, 0, 0},
};

TEST(CalculatorSelector, EveryPathOfTheDecisionTree) {
  for (const Path_Case& c : kPaths) {
    // All rows share one test body, so this text is what identifies the row in a failure message.
    SCOPED_TRACE(c.what);
    // A fresh directory for each row. With a shared one, the card log of an earlier row would
    // still be there for a row that expects none, and the new-card paths would not be reached.
    Temp_Dir dir(true);
    write_File("Clock.txt", c.clock);
    // Tests whether the optional holds a value, not whether the text is empty, so the row with ""
    // does create the file.
    if (c.card_Log) write_File("Card_Data.txt", *c.card_Log);
    Selector_Run run = run_Selector(menu_Input(c.choice));
    // An assertion rather than an expectation, because the result is checked as that of a
    // processed tag. A failure leaves the whole test, so the rows after it do not run.
    ASSERT_EQ(run.selection.outcome, Selector_Outcome::Tag);
    // Compares the complete output, so order counts and any extra text fails: menus first, then
    // the clock echo, then the rule. A station choice has both menus in front.
    EXPECT_EQ(run.console, menu_Console(c.choice) + "<CLOCK: " + c.clock + " >> \n" + trace(c.rule));
    const Fare_Result& result = run.selection.result;
    EXPECT_STREQ(result.time, c.clock);
    // The letter follows the terminal being tagged now, not the last card-log line: a card on
    // board of the metro that is tagged at the bus yields "B".
    EXPECT_STREQ(result.transportation, c.choice == 0 ? "B" : "M");
    EXPECT_EQ(result.on_Board, c.on_Board);
    EXPECT_EQ(result.balance, c.balance);
    EXPECT_EQ(result.fee, c.fee);
    // The result keeps the balance before the charge and the amount after it side by side. For a
    // fee of 1650 on 5000 that is balance 5000 and remaining 3350.
    EXPECT_EQ(result.remaining, c.balance - c.fee);
    EXPECT_EQ(result.Terminal_ID, std::to_string(c.choice));
    // The directory held no log for this day, so the terminal has no earlier tags to count.
    EXPECT_EQ(result.count, 0);
    // The card log is only read; the day's log is created, empty.
    EXPECT_EQ(read_File("Card_Data.txt"), c.card_Log ? *c.card_Log : "<missing>");
    // A file that is absent reads as "<missing>", as the line above relies on, so the empty text
    // here proves that the log exists and that the selector wrote no line for the tag.
    EXPECT_EQ(read_File(kToday), "");
  }
}

TEST(CalculatorSelector, CountOfTheTerminalComesFromTheDaysLog) {
  Temp_Dir dir(true);
  write_File("Clock.txt", "201412120900");
  // Terminal 0 appears twice, with counts 1 and 2, and station 3 once in between. The expected
  // count of 2 therefore fails if the line of the other terminal is counted as well.
  const std::string day_Log = "201412120800,B,1,1050,0_1 \r\n201412120810,M,1,1050,3_1 \r\n201412120820,B,0,0,0_2 \r\n";
  write_File(kToday, day_Log);
  // A log of the day before with another line for terminal 0. Were it included, the count would no
  // longer be 2.
  write_File("Terminal_Data_20141211.txt", "201412110800,B,1,1050,0_1 \r\n");
  Selector_Run run = run_Selector("2\n");
  ASSERT_EQ(run.selection.outcome, Selector_Outcome::Tag);
  // There is no Card_Data.txt, so the card is new and boards at the standard rule, although the
  // day's log already holds tags of this terminal.
  EXPECT_EQ(run.console, kFirst + "<CLOCK: 201412120900 >> \n" + trace("Calculate_Bus_On_Standard"));
  EXPECT_EQ(run.selection.result.count, 2);
  // The selector reports the count but does not append the new tag, so the log must be unchanged
  // byte for byte.
  EXPECT_EQ(read_File(kToday), day_Log);
}

// Root reads and writes a 0444 file alike; that the log is opened only for
// reading is shown by the loader's own test under an unprivileged user.
TEST(CalculatorSelector, ReadOnlyCardLogIsTheCardsHistory) {
  Temp_Dir dir(true);
  write_File("Clock.txt", "201412120910");
  // The same history and clock as the table row for alighting after a transfer: metro leg 08:00 to
  // 08:30, bus boarding at 08:40, a second window of 10 minutes. If the file were taken for
  // missing, the outcome would be a standard boarding with a balance of 1000000, so rule and
  // balance both reveal it.
  const std::string log = line("201412120800", 'M', 1, 6050, 1) + line("201412120830", 'M', 0, 5850, 3) +
                          line("201412120840", 'B', 1, 5850, 0);
  write_File("Card_Data.txt", log);
  // The mode is changed after writing, since an unprivileged user could not fill the file once it
  // is read-only.
  ASSERT_EQ(::chmod("Card_Data.txt", 0444), 0);
  Selector_Run run = run_Selector("2\n");
  ASSERT_EQ(run.selection.outcome, Selector_Outcome::Tag);
  EXPECT_EQ(run.console, kFirst + "<CLOCK: 201412120910 >> \n" + trace("Calculate_Bus_Off_Transfered"));
  EXPECT_EQ(run.selection.result.balance, 5850);
  EXPECT_EQ(read_File("Card_Data.txt"), log);
}

// The clock is a std::string and not a C string because one case has a zero byte in the middle,
// which would otherwise end the text there.
struct Clock_Case {
  const char* what;
  std::string clock;
  std::string echoed;
};

// What follows the twelfth character is not part of the time, but the
// echo shows what was read: at most 13 characters, up to a line feed.
TEST(CalculatorSelector, ClockEchoAndNow) {
  // The limit of 13 characters decides what is echoed. A lone line feed is the thirteenth
  // character and is shown; with a carriage return before it, the carriage return takes that place
  // and the line feed is left out. The zero byte ends the echo after twelve digits. The s suffix
  // on that literal keeps the bytes behind the zero in the file.
  const Clock_Case cases[] = {
      {"twelve digits", "201412120830", "201412120830"},
      {"line feed", "201412120830\n", "201412120830\n"},
      {"carriage return and line feed", "201412120830\r\n", "201412120830\r"},
      {"longer", "2014121208301234\n", "2014121208301"},
      {"zero byte after the digits", "201412120830\0junk"s, "201412120830"},
  };
  for (const Clock_Case& c : cases) {
    SCOPED_TRACE(c.what);
    Temp_Dir dir(true);
    write_File("Clock.txt", c.clock);
    Selector_Run run = run_Selector("1 2\n");
    ASSERT_EQ(run.selection.outcome, Selector_Outcome::Tag);
    // No card log is written, so station 2 gives a standard metro boarding in all cases, and the
    // echo is the one part of the console that varies.
    EXPECT_EQ(run.console, kFirst + kStation + "<CLOCK: " + c.echoed + " >> \n" + trace("Calculate_Metro_On_Standard"));
    EXPECT_STREQ(run.selection.result.time, "201412120830");
    // The name of the day's log must come out the same whatever follows the digits in the clock.
    // The list also shows that no card log is created for a new card.
    EXPECT_EQ(list_Dir("."), (std::vector<std::string>{"Clock.txt", kToday}));
  }
}

// A clock that cannot give twelve digits stops the tag before any loader:
// no rule, and no file created or changed.
TEST(CalculatorSelector, ClockErrorProcessesNothing) {
  // The first twelve characters must all be digits. A leading space or plus sign, which a number
  // parser would accept, is refused, as is a line feed in front. The literal with the zero byte is
  // split in two because \0 directly followed by 20 would be read as the single octal escape \020;
  // the s suffix applies to the joined text.
  const std::optional<std::string> clocks[] = {
      std::nullopt,
      "",
      "20141212083",
      "20141212083\n",
      "2014121208a0",
      " 201412120830",
      "+201412120830",
      "2014121\0"
      "20830"s,
      "\n201412120830",
  };
  for (const std::optional<std::string>& clock : clocks) {
    // The quotes make an empty clock and a leading space visible in the message, and set both
    // apart from a missing file.
    SCOPED_TRACE(clock ? "\"" + *clock + "\"" : "missing");
    Temp_Dir dir(true);
    if (clock) write_File("Clock.txt", *clock);
    // With a valid clock on this day, this card would be alighting at the bus. The file gives the
    // test something whose contents would show an unwanted write.
    const std::string log = line("201412120800", 'M', 1, 5000, 1);
    write_File("Card_Data.txt", log);
    Selector_Run run = run_Selector("2\n");
    EXPECT_EQ(run.selection.outcome, Selector_Outcome::Clock_Error);
    // The menu is answered before the clock is read, so it still appears, but the error line
    // stands in place of the clock echo.
    EXPECT_EQ(run.console, kFirst + "Clock.txt Error... \r\n");
    // The names are added in alphabetical order to match the listing. The day's log is not among
    // them: without a valid time it must not be created.
    std::vector<std::string> expected_Files{"Card_Data.txt"};
    if (clock) expected_Files.push_back("Clock.txt");
    EXPECT_EQ(list_Dir("."), expected_Files);
    EXPECT_EQ(read_File("Card_Data.txt"), log);
  }
}

TEST(CalculatorSelector, ClockThatIsADirectoryIsAClockError) {
  Temp_Dir dir(true);
  // The name exists but has no contents to read. On Linux fopen can open a directory for reading,
  // so such a failure may not show until the read itself.
  ASSERT_EQ(::mkdir("Clock.txt", 0777), 0);
  Selector_Run run = run_Selector("1 3\n");
  EXPECT_EQ(run.selection.outcome, Selector_Outcome::Clock_Error);
  EXPECT_EQ(run.console, kFirst + kStation + "Clock.txt Error... \r\n");
  EXPECT_EQ(list_Dir("."), std::vector<std::string>{"Clock.txt"});
}

TEST(CalculatorSelector, EndOfInputReadsNoClockAndTouchesNothing) {
  Temp_Dir dir(true);
  write_File("Clock.txt", "201412120830");
  // The token 1 leads to the station menu, and the input ends there. The valid Clock.txt matters:
  // had the selector gone on, a clock echo would follow the menus and a day's log would be in the
  // directory.
  Selector_Run run = run_Selector("1\n");
  EXPECT_EQ(run.selection.outcome, Selector_Outcome::End_Of_Input);
  EXPECT_EQ(run.console, kFirst + kStation);
  EXPECT_EQ(list_Dir("."), std::vector<std::string>{"Clock.txt"});
}

// A day's log that is there but is no regular file stops the tag before
// any rule: its error line after the clock, nothing else.
TEST(CalculatorSelector, DaysLogThatCannotBeReadIsALogError) {
  Temp_Dir dir(true);
  write_File("Clock.txt", "201412120830");
  // A directory takes the name of the day's log, so the log can be neither read nor created as a
  // file. The card log is absent, which is no error by itself.
  ASSERT_EQ(::mkdir(kToday.c_str(), 0777), 0);
  Selector_Run run = run_Selector("1 4\n");
  EXPECT_EQ(run.selection.outcome, Selector_Outcome::Log_Error);
  // The clock was valid, so its echo comes first, and the error line then names the log that
  // failed. No rule line follows.
  EXPECT_EQ(run.console, kFirst + kStation + "<CLOCK: 201412120830 >> \n" + kToday + " Error... \r\n");
}

TEST(CalculatorSelector, CardLogThatCannotBeReadIsALogError) {
  Temp_Dir dir(true);
  write_File("Clock.txt", "201412120830");
  // Unlike a missing card log, which means a new card, one that exists and cannot be read must
  // stop the tag; otherwise this card would be treated as new with a balance of 1000000.
  ASSERT_EQ(::mkdir("Card_Data.txt", 0777), 0);
  Selector_Run run = run_Selector("2\n");
  EXPECT_EQ(run.selection.outcome, Selector_Outcome::Log_Error);
  EXPECT_EQ(run.console, kFirst + "<CLOCK: 201412120830 >> \nCard_Data.txt Error... \r\n");
  // The day's log is missing from the list, so the failure of the card log has to stop the tag
  // before the other log is created.
  EXPECT_EQ(list_Dir("."), (std::vector<std::string>{"Card_Data.txt", "Clock.txt"}));
}

}  // namespace
