// Bad input, end to end: the real terminal and the real settlement server,
// each case in a fresh directory laid out by the table, fed its standard
// input. For every case the whole console, the exit status and every file
// of the directory afterwards (names and bytes) are compared with what is
// written out below by hand.
//
// A clock on a failing disk is made with the preloaded injector of
// FAULT_INJECT_LIB: its reads fail with EIO from a chosen byte on.
//
// The suite runs as root, which ignores permission bits: the cases of a
// read-only card log and of a directory without write permission run the
// program as an unprivileged user (test_support::unprivileged_Uid/Gid).
//
// The server's cases end when its first pass has ended (OK.txt appears; the
// program flushes its console before it creates the marker) and the server
// is killed; a server that could not create the marker is run for a while
// and killed. Should a slow machine let a further pass end before the kill,
// that pass repeats the first one byte for byte, so the console is the
// start line and one or more copies of the expected pass.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Console_Texts.h"
#include "Test_Support.h"

namespace {

using namespace std::chrono_literals;
using test_support::read_File;
using test_support::Temp_Dir;
using Files = std::map<std::string, std::string>;

// ---------------------------------------------------------------------------
// The terminal's console texts

const std::string& kMenu = console_text::kFirst_Menu;
using console_text::kClock_Error;
using console_text::kPass_End;
using console_text::kRefused;
using console_text::kStation_Menu;
using console_text::kWrong_Kind;
using console_text::kWrong_Station;
const std::string kDay = "Terminal_Data_20141212.txt";
const std::string kClock = "201412121030";

// The console of a bus tag up to its fare rule's trace line: the menu, the
// clock as it was read, what the loaders said and the trace.
std::string bus_Head(const std::string& clock_Read, const std::string& rule, const std::string& loaders = "") {
  return kMenu + "<CLOCK: " + clock_Read + " >> \n" + loaders + "\n TYPE: <<" + rule + ">> \n";
}

// The display of an accepted tag.
std::string shown(int fee, long long balance) {
  return "FEE : " + std::to_string(fee) + "\r\nCARD BALANCE : " + std::to_string(balance) + "\r\n";
}

// A whole run of one accepted bus tag and the end of the input: display,
// the daily log's name, the pass end, the next menu.
std::string bus_Accepted(const std::string& clock_Read, const std::string& rule, int fee, long long balance) {
  return bus_Head(clock_Read, rule) + shown(fee, balance) + kDay + kPass_End + kMenu;
}

// A whole run of one refused bus tag at kClock and the end of the input.
std::string bus_Refused(const std::string& rule) { return bus_Head(kClock, rule) + kRefused + kPass_End + kMenu; }

// A run whose one tag could not read the clock.
const std::string kClock_Error_Run = kMenu + kClock_Error + kPass_End + kMenu;

// A new card boarding the bus at kClock: fee 1050, 998950 left.
const std::string kNew_Card_Run = bus_Accepted(kClock, "Calculate_Bus_On_Standard", 1050, 998950);

// A trip-log line: `middle` is the letter, flag, amount and terminal.
std::string line(const std::string& time, const std::string& middle, int count) {
  return time + "," + middle + "_" + std::to_string(count) + " \r\n";
}

// ---------------------------------------------------------------------------
// The server's console texts

const std::string kServer_Start = "TimeChecker\n";
const std::string kHold = "Bus Company : get hold\nMetro Company : get hold\n";
const std::string kPrevious_Day = "Terminal_Data_20141212.txt";
const std::string kBus_File = "Settled_Bus_Fee_20141212.txt";
const std::string kMetro_File = "Settled_Metro_Fee_20141212.txt";
// The server's lock file, left empty in every directory it could create it in.
const std::string kLock = ".settlement_server.lock";

// The lines of a midnight pass that settles 20141212, `loader` being what
// the loader said.
std::string settle_Pass(const std::string& clock_Read, const std::string& loader, const std::string& bus,
                        const std::string& metro) {
  return "time:" + clock_Read + "\nSSP\nData Interface\n" + loader + "Now Settle(Bus)\n" + bus +
         "\nNow Settle(Metro)\n" + metro + "\n";
}

// A well-formed bus ride of 20141212: settles 1050 to the bus, last at 08:20.
const std::string kBoard = "201412120800,B,1,1050,0_1 \r\n";
const std::string kAlight = "201412120820,B,0,0,0_2 \r\n";
const std::string kRide = kBoard + kAlight;
const std::string kRide_Bus = "1050,201412120820,B";
const std::string kNo_Metro = "0,,M";

// ---------------------------------------------------------------------------
// The table

enum class Program { Terminal, Server };

enum class Setup {
  None,
  Read_Only_Card_Log,  // Card_Data.txt mode 0444, run unprivileged
  Read_Only_Dir,       // the directory mode 0555, run unprivileged
};

// How a server case ends.
enum class Server_End {
  Killed_After_First_Pass,  // OK.txt appeared; killed
  Exits,                    // ends by itself with status 0
  Killed_After_A_While,     // cannot create OK.txt; killed after 4 s
};

struct Bad_Input {
  const char* name;
  Program program;
  Files before;         // the directory's files before the run
  std::string input;    // the terminal's whole standard input
  std::string console;  // terminal: the whole console; server: its first pass after kServer_Start
  Files after;          // every file of the directory afterwards
  Setup setup = Setup::None;
  Server_End end = Server_End::Killed_After_First_Pass;
  // When not -1: every read of Clock.txt from this byte on fails with EIO
  // (the preload FAULT_INJECT_LIB), as on a failing disk.
  long long clock_Read_Error_At = -1;
};

// Test names and failure messages show a case by its name.
void PrintTo(const Bad_Input& c, std::ostream* out) { *out << c.name; }

const std::string kLong_Tail(5000, 'x');

// The terminal's clock: a new card boards the bus, or the tag is not
// processed.
std::vector<Bad_Input> terminal_Clock_Cases() {
  const std::string card = "201412121030,B,1,998950,0_1 \r\n";
  const std::string day = "201412121030,B,1,1050,0_1 \r\n";
  return {
      {"TerminalClockMissing", Program::Terminal, {{"OK.txt", ""}}, "2\n", kClock_Error_Run, {{"OK.txt", ""}}},
      {"TerminalClockEmpty",
       Program::Terminal,
       {{"Clock.txt", ""}, {"OK.txt", ""}},
       "2\n",
       kClock_Error_Run,
       {{"Clock.txt", ""}, {"OK.txt", ""}}},
      {"TerminalClockShort",
       Program::Terminal,
       {{"Clock.txt", "20141212103"}, {"OK.txt", ""}},
       "2\n",
       kClock_Error_Run,
       {{"Clock.txt", "20141212103"}, {"OK.txt", ""}}},
      {"TerminalClockNonDigit",
       Program::Terminal,
       {{"Clock.txt", "2014121210a0"}, {"OK.txt", ""}},
       "2\n",
       kClock_Error_Run,
       {{"Clock.txt", "2014121210a0"}, {"OK.txt", ""}}},
      {"TerminalClockWithNul",
       Program::Terminal,
       {{"Clock.txt", std::string("20141212\0"
                                  "1030",
                                  13)},
        {"OK.txt", ""}},
       "2\n",
       kClock_Error_Run,
       {{"Clock.txt", std::string("20141212\0"
                                  "1030",
                                  13)},
        {"OK.txt", ""}}},
      // Twelve digits that are no real date and time: no tag, no file.
      {"TerminalClockFebruary30",
       Program::Terminal,
       {{"Clock.txt", "201402301000"}, {"OK.txt", ""}},
       "2\n",
       kClock_Error_Run,
       {{"Clock.txt", "201402301000"}, {"OK.txt", ""}}},
      {"TerminalClockFebruary29OfACommonYear",
       Program::Terminal,
       {{"Clock.txt", "201402291000"}, {"OK.txt", ""}},
       "2\n",
       kClock_Error_Run,
       {{"Clock.txt", "201402291000"}, {"OK.txt", ""}}},
      {"TerminalClockMonth13",
       Program::Terminal,
       {{"Clock.txt", "201413011000"}, {"OK.txt", ""}},
       "2\n",
       kClock_Error_Run,
       {{"Clock.txt", "201413011000"}, {"OK.txt", ""}}},
      {"TerminalClockMonth00",
       Program::Terminal,
       {{"Clock.txt", "201400121000"}, {"OK.txt", ""}},
       "2\n",
       kClock_Error_Run,
       {{"Clock.txt", "201400121000"}, {"OK.txt", ""}}},
      {"TerminalClockDay00",
       Program::Terminal,
       {{"Clock.txt", "201412001000"}, {"OK.txt", ""}},
       "2\n",
       kClock_Error_Run,
       {{"Clock.txt", "201412001000"}, {"OK.txt", ""}}},
      {"TerminalClockHour24",
       Program::Terminal,
       {{"Clock.txt", "201412122400"}, {"OK.txt", ""}},
       "2\n",
       kClock_Error_Run,
       {{"Clock.txt", "201412122400"}, {"OK.txt", ""}}},
      {"TerminalClockMinute60",
       Program::Terminal,
       {{"Clock.txt", "201412121060"}, {"OK.txt", ""}},
       "2\n",
       kClock_Error_Run,
       {{"Clock.txt", "201412121060"}, {"OK.txt", ""}}},
      {"TerminalClockAllZeros",
       Program::Terminal,
       {{"Clock.txt", "000000000000"}, {"OK.txt", ""}},
       "2\n",
       kClock_Error_Run,
       {{"Clock.txt", "000000000000"}, {"OK.txt", ""}}},
      // The last minute of a leap day is real.
      {"TerminalClockLeapDay",
       Program::Terminal,
       {{"Clock.txt", "201602292359"}, {"OK.txt", ""}},
       "2\n",
       kMenu + "<CLOCK: 201602292359 >> \n\n TYPE: <<Calculate_Bus_On_Standard>> \n" + shown(1050, 998950) +
           "Terminal_Data_20160229.txt" + kPass_End + kMenu,
       {{"Clock.txt", "201602292359"},
        {"OK.txt", ""},
        {"Card_Data.txt", "201602292359,B,1,998950,0_1 \r\n"},
        {"Terminal_Data_20160229.txt", "201602292359,B,1,1050,0_1 \r\n"}}},
      // 9999-12-31 has no day after it, at whose 00:00 a tag of it would be
      // settled: a clock error, at any time of that day. The day before is
      // an ordinary day.
      {"TerminalClockLastDay",
       Program::Terminal,
       {{"Clock.txt", "999912311030"}, {"OK.txt", ""}},
       "2\n",
       kClock_Error_Run,
       {{"Clock.txt", "999912311030"}, {"OK.txt", ""}}},
      {"TerminalClockLastDayAtMidnight",
       Program::Terminal,
       {{"Clock.txt", "999912310000"}, {"OK.txt", ""}},
       "2\n",
       kClock_Error_Run,
       {{"Clock.txt", "999912310000"}, {"OK.txt", ""}}},
      {"TerminalClockDayBeforeTheLast",
       Program::Terminal,
       {{"Clock.txt", "999912302359"}, {"OK.txt", ""}},
       "2\n",
       kMenu + "<CLOCK: 999912302359 >> \n\n TYPE: <<Calculate_Bus_On_Standard>> \n" + shown(1050, 998950) +
           "Terminal_Data_99991230.txt" + kPass_End + kMenu,
       {{"Clock.txt", "999912302359"},
        {"OK.txt", ""},
        {"Card_Data.txt", "999912302359,B,1,998950,0_1 \r\n"},
        {"Terminal_Data_99991230.txt", "999912302359,B,1,1050,0_1 \r\n"}}},
      // The echo shows at most 13 characters; the logs take 12.
      {"TerminalClockOverLong",
       Program::Terminal,
       {{"Clock.txt", "20141212103045678"}, {"OK.txt", ""}},
       "2\n",
       bus_Accepted("2014121210304", "Calculate_Bus_On_Standard", 1050, 998950),
       {{"Clock.txt", "20141212103045678"}, {"OK.txt", ""}, {"Card_Data.txt", card}, {kDay, day}}},
      {"TerminalClockLineFeed",
       Program::Terminal,
       {{"Clock.txt", "201412121030\n"}, {"OK.txt", ""}},
       "2\n",
       bus_Accepted("201412121030\n", "Calculate_Bus_On_Standard", 1050, 998950),
       {{"Clock.txt", "201412121030\n"}, {"OK.txt", ""}, {"Card_Data.txt", card}, {kDay, day}}},
      {"TerminalClockCrLf",
       Program::Terminal,
       {{"Clock.txt", "201412121030\r\n"}, {"OK.txt", ""}},
       "2\n",
       bus_Accepted("201412121030\r", "Calculate_Bus_On_Standard", 1050, 998950),
       {{"Clock.txt", "201412121030\r\n"}, {"OK.txt", ""}, {"Card_Data.txt", card}, {kDay, day}}},
  };
}

// The clock on a failing disk: a read error is no end of the file. Inside
// the 12 digits, or at the 13th byte that the terminal reads for its echo,
// it is a clock error: no tag is charged from what was read before it.
std::vector<Bad_Input> terminal_Clock_Read_Error_Cases() {
  std::vector<Bad_Input> cases;
  for (auto [name, at] :
       {std::pair{"TerminalClockReadErrorInItsDigits", 8LL}, std::pair{"TerminalClockReadErrorAfterItsDigits", 12LL}}) {
    Bad_Input c{name,  Program::Terminal, {{"Clock.txt", kClock}, {"OK.txt", ""}},
                "2\n", kClock_Error_Run,  {{"Clock.txt", kClock}, {"OK.txt", ""}}};
    c.clock_Read_Error_At = at;
    cases.push_back(c);
  }
  return cases;
}

// Logs the terminal may read but not write.
std::vector<Bad_Input> terminal_Permission_Cases() {
  const std::string card = "201412121000,M,0,5000,3_1 \r\n";
  const Files before = {{"Clock.txt", kClock}, {"OK.txt", ""}, {"Card_Data.txt", card}};
  // A transfer from the metro: free, 5000 left. The card log is read but
  // cannot take the line, so the day's log, created empty by the loader,
  // gets none either.
  Files read_Only_After = before;
  read_Only_After[kDay] = "";
  return {
      {"TerminalReadOnlyCardLog", Program::Terminal, before, "2\n",
       bus_Head(kClock, "Calculate_Bus_On_Transfer") + shown(0, 5000) + "Card_Data.txt Error... \r\n" + kPass_End +
           kMenu,
       read_Only_After, Setup::Read_Only_Card_Log},
      // No daily log can be created: the loader reports it, the card log
      // then refuses the line and the day's writer is not called.
      {"TerminalDirectoryNotWritable", Program::Terminal, before, "2\n",
       bus_Head(kClock, "Calculate_Bus_On_Transfer", kDay + " Error... \r\n") + shown(0, 5000) +
           "Card_Data.txt Error... \r\n" + kPass_End + kMenu,
       before, Setup::Read_Only_Dir},
  };
}

// One bus tag at kClock on the card log `card`.
Bad_Input card_Case(const char* name, const std::string& card, const std::string& console, const std::string& card_Line,
                    const std::string& day_Line) {
  Files after = {{"Clock.txt", kClock}, {"OK.txt", ""}, {"Card_Data.txt", card + card_Line}, {kDay, day_Line}};
  return {name,  Program::Terminal, {{"Clock.txt", kClock}, {"OK.txt", ""}, {"Card_Data.txt", card}},
          "2\n", console,           after};
}

// Odd lines in the card log, read as the card's history.
std::vector<Bad_Input> card_Log_Cases() {
  const std::string last = "201412121000,M,0,5000,3_1 \r\n";
  const std::string transfer = bus_Accepted(kClock, "Calculate_Bus_On_Transfer", 0, 5000);
  const std::string transfer_Card = "201412121030,B,1,5000,0_1 \r\n";
  const std::string transfer_Day = "201412121030,B,1,0,0_1 \r\n";
  return {
      // No balance column: balance 0; 150 minutes after the metro, 1050.
      card_Case("CardLogShortLine", "201412120800,M\r\n", bus_Refused("Calculate_Bus_On_Standard"), "", ""),
      // Two lines without a date: another day, 1050 on a balance of 0.
      card_Case("CardLogEmptyLines", "\n\r\n", bus_Refused("Calculate_Bus_On_Standard"), "", ""),
      card_Case("CardLogOverLongLine", "201412121000,M,0,5000,3_1 " + kLong_Tail + "\r\n", transfer, transfer_Card,
                transfer_Day),
      card_Case("CardLogBinaryLineBefore", "\x01\xfe\xff\x80 binary \x7f\r\n" + last, transfer, transfer_Card,
                transfer_Day),
      // The last line gives no date: another day, 1050 on a balance of 0.
      card_Case("CardLogBinaryLastLine", last + "\xff\xfe\x80\x01\r\n", bus_Refused("Calculate_Bus_On_Standard"), "",
                ""),
      // The line ends at its zero byte: balance 0, a free transfer refused.
      card_Case("CardLogNulByte", std::string("201412121000,M,0\0,5000,3_1 \r\n", 29),
                bus_Refused("Calculate_Bus_On_Transfer"), "", ""),
      card_Case("CardLogBalanceBeyond32Bits", "201412121000,M,0,99999999999,3_1 \r\n",
                bus_Accepted(kClock, "Calculate_Bus_On_Transfer", 0, 2147483647),
                "201412121030,B,1,2147483647,0_1 \r\n", transfer_Day),
      // The lowest balance less 1050 stays the lowest: refused.
      card_Case("CardLogBalanceBelow32Bits", "201412120700,B,0,-99999999999,0_1 \r\n",
                bus_Refused("Calculate_Bus_On_Standard"), "", ""),
      // A hand-edited last line without its line feed is still the last
      // line; the new line starts on a line of its own.
      card_Case("CardLogLastLineWithoutLineFeed", "201412121000,M,0,5000,3_1 \r", transfer, "\n" + transfer_Card,
                transfer_Day),
      // An on-board flag beyond the range is "on board": the tag alights.
      card_Case("CardLogOnBoardBeyond32Bits", "201412121000,M,4294967297,5000,3_1 \r\n",
                bus_Accepted(kClock, "Calculate_Bus_Off_Standard", 0, 5000), "201412121030,B,0,5000,0_1 \r\n",
                "201412121030,B,0,0,0_1 \r\n"),
  };
}

// A new card's bus tag at kClock on the day's log `day`; `count` is the
// count the new lines carry, `joint` what the log gains before its new line.
Bad_Input day_Case(const char* name, const std::string& day, int count, const std::string& joint = "") {
  Files after = {{"Clock.txt", kClock},
                 {"OK.txt", ""},
                 {"Card_Data.txt", line(kClock, "B,1,998950,0", count)},
                 {kDay, day + joint + line(kClock, "B,1,1050,0", count)}};
  return {name, Program::Terminal, {{"Clock.txt", kClock}, {"OK.txt", ""}, {kDay, day}}, "2\n", kNew_Card_Run, after};
}

// Odd lines in the day's terminal log, which only the count reads.
std::vector<Bad_Input> terminal_Log_Cases() {
  return {
      day_Case("TerminalLogShortLine", "2014\r\n", 1),
      day_Case("TerminalLogEmptyLines", "\n\r\n\n", 1),
      day_Case("TerminalLogOverLongLine", "201412120800,B,1,1050,0_1 " + kLong_Tail + "\r\n", 2),
      // Only the first character of the fifth column counts.
      day_Case("TerminalLogBinaryLine", "\x80\xff,\x01,\x02,\x03,0\xfe\xfd\r\n", 2),
      day_Case("TerminalLogLastLineWithoutLineFeed", "201412120800,B,1,1050,0_1 \r", 2, "\n"),
      day_Case("TerminalLogNulByte", std::string("201412120800,B,1\0,1050,0_1 \r\n", 29), 1),
      day_Case("TerminalLogNumbersBeyond32Bits", "201412120800,B,99999999999,-99999999999,0_99999999999 \r\n", 2),
  };
}

// Menu input for a new card at kClock; `console` is the whole run.
Bad_Input menu_Case(const char* name, const std::string& input, const std::string& console, bool tagged) {
  Files before = {{"Clock.txt", kClock}, {"OK.txt", ""}};
  Files after = before;
  if (tagged) {
    after["Card_Data.txt"] = "201412121030,B,1,998950,0_1 \r\n";
    after[kDay] = "201412121030,B,1,1050,0_1 \r\n";
  }
  return {name, Program::Terminal, before, input, console, after};
}

// Menu input that is no choice, and input that ends while a menu waits.
std::vector<Bad_Input> menu_Cases() {
  const std::string wrong_Kind = kMenu + kWrong_Kind;
  const std::string wrong_Station = kMenu + kStation_Menu + kWrong_Station;
  return {
      menu_Case("MenuGarbage", std::string("abc\n12abc\n\xff\0\n+\n2\n", 17),
                wrong_Kind + wrong_Kind + wrong_Kind + wrong_Kind + kNew_Card_Run, true),
      menu_Case("MenuOutOfRange", "3\n1\n9\n-1\n99999999999\n1 0\n1 -2147483649\n2\n",
                wrong_Kind + wrong_Station + wrong_Kind + wrong_Kind + wrong_Station + wrong_Station + kNew_Card_Run,
                true),
      menu_Case("MenuCutOffAtTheStationMenu", "1\n", kMenu + kStation_Menu, false),
      menu_Case("MenuNoInput", "", kMenu, false),
      // A number at the very end of the input is still a whole number.
      menu_Case("MenuLastNumberWithoutLineEnd", "2", kNew_Card_Run, true),
  };
}

// The server at `clock` with the ride of 20141212 as the previous day's log.
Bad_Input server_Clock_Case(const char* name, const std::string& clock, const std::string& pass, bool settles) {
  Files before = {{"Clock.txt", clock}, {kPrevious_Day, kRide}};
  Files after = before;
  after["OK.txt"] = "";
  after[kLock] = "";
  if (settles) {
    after[kBus_File] = kRide_Bus;
    after[kMetro_File] = kNo_Metro;
  }
  return {name, Program::Server, before, "", pass, after};
}

// The server's clock, with the ride of 20141212 waiting to be settled.
std::vector<Bad_Input> server_Clock_Cases() {
  const std::string settled = settle_Pass("201412130000", "", kRide_Bus, kNo_Metro);
  Bad_Input missing{"ServerClockMissing",
                    Program::Server,
                    {{kPrevious_Day, kRide}},
                    "",
                    "ERROR 01\nFILE NOT FOUND : Clock.txt\n",
                    {{kPrevious_Day, kRide}, {kLock, ""}}};
  missing.end = Server_End::Exits;
  // A read error in the hour of a clock at 10:30: read as the end of the
  // file, the hour and minute would be 00:00 and the ride settled. It is an
  // unreadable clock, which ends the server as a missing one does.
  Bad_Input read_Error = missing;
  read_Error.name = "ServerClockReadErrorInItsDigits";
  read_Error.before = {{"Clock.txt", "201412131030"}, {kPrevious_Day, kRide}};
  read_Error.after = {{"Clock.txt", "201412131030"}, {kPrevious_Day, kRide}, {kLock, ""}};
  read_Error.clock_Read_Error_At = 8;
  return {
      missing,
      read_Error,
      server_Clock_Case("ServerClockEmpty", "", "ERROR 03\nFILE IS EMPTY : Clock.txt\n" + kHold, false),
      // Hour and minute read as no digits: 00:00 of a date that is none.
      server_Clock_Case("ServerClockShort", "2014121", "time:2014121\nERROR 04\nINVALID DATE : 2014121\n" + kHold,
                        false),
      server_Clock_Case("ServerClockNonDigit", "2014121a0000",
                        "time:2014121a0000\nERROR 04\nINVALID DATE : 2014121a\n" + kHold, false),
      server_Clock_Case("ServerClockOverLong", "20141213000012345", settled, true),
      server_Clock_Case("ServerClockLineFeed", "201412130000\n", settled, true),
      server_Clock_Case("ServerClockCrLf", "201412130000\r\n", settled, true),
      server_Clock_Case("ServerClockDateOnly", "20141213", settle_Pass("20141213", "", kRide_Bus, kNo_Metro), true),
  };
}

// A midnight pass over the previous day's log `log`.
Bad_Input previous_Day_Case(const char* name, const std::string& log, const std::string& loader, const std::string& bus,
                            const std::string& metro) {
  Files before = {{"Clock.txt", "201412130000"}, {kPrevious_Day, log}};
  Files after = before;
  after["OK.txt"] = "";
  after[kLock] = "";
  after[kBus_File] = bus;
  after[kMetro_File] = metro;
  return {name, Program::Server, before, "", settle_Pass("201412130000", loader, bus, metro), after};
}

// Odd lines in the previous day's log, and a directory the server cannot
// write.
std::vector<Bad_Input> previous_Day_Cases() {
  Bad_Input read_Only = previous_Day_Case("ServerDirectoryNotWritable", kRide, "", kRide_Bus, kNo_Metro);
  read_Only.console = "time:201412130000\nSSP\nData Interface\nNow Settle(Bus)\n" + kRide_Bus +
                      "\nFILE NOT WRITTEN : " + kBus_File + "\nNow Settle(Metro)\n" + kNo_Metro +
                      "\nFILE NOT WRITTEN : " + kMetro_File + "\n";
  read_Only.after = read_Only.before;
  read_Only.setup = Setup::Read_Only_Dir;
  read_Only.end = Server_End::Killed_After_A_While;
  return {
      previous_Day_Case("PreviousDayShortLine", kBoard + "2014\r\n" + kAlight, "SKIPPED LINE : 2\n", kRide_Bus,
                        kNo_Metro),
      previous_Day_Case("PreviousDayEmptyLines", "\n" + kBoard + "\r\n" + kAlight,
                        "SKIPPED LINE : 1\nSKIPPED LINE : 3\n", kRide_Bus, kNo_Metro),
      previous_Day_Case("PreviousDayOverLongLine", kBoard + "201412120820,B,0,0,0_2 " + kLong_Tail + "\r\n", "",
                        kRide_Bus, kNo_Metro),
      // A line without commas is skipped; one with all six fields but the
      // letter \x01 is read and then left out of the settlement.
      previous_Day_Case("PreviousDayBinaryLines",
                        kBoard + "\xff\xfe\x80\x01\r\n" + "\x80\xff,\x01,\x02,\x03,0_\xfe\r\n" + kAlight,
                        "SKIPPED LINE : 2\n", kRide_Bus, kNo_Metro),
      // The alighting ends at its zero byte and is skipped: the boarding
      // alone is the day's journey.
      previous_Day_Case("PreviousDayNulByte", kBoard + std::string("201412120820,B,0\0,0,0_2 \r\n", 26),
                        "SKIPPED LINE : 2\n", "1050,201412120800,B", kNo_Metro),
      // Fees saturate at 2147483647 and the totals do not wrap; an on-board
      // flag beyond the range is neither 0 nor 1 and is ignored.
      previous_Day_Case("PreviousDayNumbersBeyond32Bits",
                        "201412120800,B,1,99999999999,0_1 \r\n"
                        "201412120820,B,0,0,0_2 \r\n"
                        "201412120900,M,1,99999999999,1_1 \r\n"
                        "201412120920,M,0,99999999999,2_99999999999 \r\n"
                        "201412121000,M,99999999999,1050,3_1 \r\n",
                        "", "2147483647,201412120820,B", "4294967294,201412120920,M"),
      previous_Day_Case("PreviousDayCutOffLine", kBoard + "201412120820,B,0", "SKIPPED LINE : 2\n",
                        "1050,201412120800,B", kNo_Metro),
      read_Only,
  };
}

// Every case of the table.
std::vector<Bad_Input> all_Cases() {
  std::vector<Bad_Input> cases;
  for (auto part : {terminal_Clock_Cases(), terminal_Clock_Read_Error_Cases(), terminal_Permission_Cases(),
                    card_Log_Cases(), terminal_Log_Cases(), menu_Cases(), server_Clock_Cases(), previous_Day_Cases()}) {
    cases.insert(cases.end(), part.begin(), part.end());
  }
  return cases;
}

// ---------------------------------------------------------------------------
// The runner

// Every file of `dir`, by name, with its bytes.
Files files_In(const std::string& dir) {
  Files files;
  for (const std::string& name : test_support::list_Dir(dir)) files[name] = read_File(dir + "/" + name);
  return files;
}

// True when the case runs its program as the unprivileged user.
bool unprivileged(Setup setup) { return setup != Setup::None; }

// Writes the case's files into `work` and takes away the permissions it
// says.
void lay_Out(const Temp_Dir& work, const Bad_Input& c) {
  for (const auto& [name, bytes] : c.before) test_support::write_File(work.file(name), bytes);
  if (c.setup == Setup::Read_Only_Card_Log) {
    ASSERT_EQ(::chmod(work.file("Card_Data.txt").c_str(), 0444), 0);
  }
  if (c.setup == Setup::Read_Only_Dir) {
    ASSERT_EQ(::chmod(work.path().c_str(), 0555), 0);
  }
}

// The environment of the case's program: none, or the preload of its
// clock's read error.
std::vector<std::string> environment_For(const Bad_Input& c) {
  if (c.clock_Read_Error_At < 0) return {};
  return test_support::eio_Environment(FAULT_INJECT_LIB, "Clock.txt", c.clock_Read_Error_At);
}

// How to run the case's program in `work`.
test_support::Run_Options options_For(const Temp_Dir& work, const Bad_Input& c) {
  test_support::Run_Options options;
  options.dir = work.path();
  options.input = c.input;
  if (unprivileged(c.setup)) {
    options.uid = test_support::unprivileged_Uid();
    options.gid = test_support::unprivileged_Gid();
  }
  options.env = environment_For(c);
  return options;
}

// True when `out` is kServer_Start followed by one or more copies of `pass`.
bool is_Repeated_Pass(const std::string& out, const std::string& pass) {
  if (out.rfind(kServer_Start, 0) != 0 || pass.empty()) return false;
  std::string rest = out.substr(kServer_Start.size());
  if (rest.empty() || rest.size() % pass.size() != 0) return false;
  for (std::size_t at = 0; at < rest.size(); at += pass.size()) {
    if (rest.compare(at, pass.size(), pass) != 0) return false;
  }
  return true;
}

// Runs the terminal until its input ends: status 0, the whole console.
void run_Terminal(const Temp_Dir& work, const Bad_Input& c) {
  test_support::Run_Result run = test_support::run_Program(TERMINAL_BIN, options_For(work, c));
  EXPECT_FALSE(run.timed_Out);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_Status, 0);
  EXPECT_EQ(run.out, c.console);
  EXPECT_EQ(run.err, "");
}

// Runs the server as the case says it ends and checks its console.
void run_Server(const Temp_Dir& work, const Bad_Input& c) {
  if (c.end == Server_End::Exits) {
    test_support::Run_Options options = options_For(work, c);
    options.timeout = 20s;
    test_support::Run_Result run = test_support::run_Program(SERVER_BIN, options);
    EXPECT_FALSE(run.timed_Out);
    EXPECT_EQ(run.exit_Status, 0);
    EXPECT_EQ(run.out, kServer_Start + c.console);
    EXPECT_EQ(run.err, "");
    return;
  }
  if (c.end == Server_End::Killed_After_A_While) {
    test_support::Run_Options options = options_For(work, c);
    options.timeout = 4000ms;
    test_support::Run_Result run = test_support::run_Program(SERVER_BIN, options);
    EXPECT_TRUE(run.timed_Out) << "the server ended by itself";
    EXPECT_TRUE(is_Repeated_Pass(run.out, c.console)) << run.out;
    EXPECT_EQ(run.err, "");
    return;
  }
  Temp_Dir console;
  std::string console_File = console.file("stdout");
  test_support::Background_Process server(SERVER_BIN, work.path(), console_File, environment_For(c));
  bool ended = test_support::wait_For_File(work.file("OK.txt"), 20s);
  int status = server.kill_Now();
  EXPECT_TRUE(ended) << "no OK.txt";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the server did not run until killed";
  std::string out = read_File(console_File);
  EXPECT_TRUE(is_Repeated_Pass(out, c.console)) << "console:\n" << out << "\nexpected pass:\n" << c.console;
}

class Bad_Input_Table : public ::testing::TestWithParam<Bad_Input> {};

TEST_P(Bad_Input_Table, ConsoleExitStatusAndEveryFile) {
  const Bad_Input& c = GetParam();
  Temp_Dir work;
  lay_Out(work, c);
  if (c.program == Program::Terminal) run_Terminal(work, c);
  if (c.program == Program::Server) run_Server(work, c);
  ASSERT_EQ(::chmod(work.path().c_str(), 0777), 0);
  Files after = c.after;
  // A tag recorded leaves its journal in place, emptied, for the next tag.
  auto card = after.find("Card_Data.txt");
  auto card_Before = c.before.find("Card_Data.txt");
  bool recorded = card != after.end() && (card_Before == c.before.end() || card_Before->second != card->second);
  if (c.program == Program::Terminal && recorded) after.emplace("Card_Data.journal", "");
  EXPECT_EQ(files_In(work.path()), after);
}

INSTANTIATE_TEST_SUITE_P(Cases, Bad_Input_Table, ::testing::ValuesIn(all_Cases()),
                         [](const ::testing::TestParamInfo<Bad_Input>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
