// The controller in process: refusals, the readiness gate, the display and
// the two log writers, each on a console and files of its own.
#include "Controller.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Expected_Bytes.h"
#include "Test_Support.h"

namespace {

using expected::trip_Line;
using test_support::Captured_Stream;
using test_support::list_Dir;
using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;

// Calls the controller's functions directly and compares console text and log files with exact
// bytes. Together the tests pin the order in which Controller handles a tag: refusal by balance,
// the settlement gate, the display, the card line, then the daily line, whose failure takes the
// card line back. make_Result builds the tag as the controller receives it, make_Record the record
// that the two log writers take. Terminal_Dir supplies a directory with clock and marker, and
// run_In_Child hosts calls that may end the process or need another user.
const std::string kMissing = "<missing>";
const std::string kDaily = "Terminal_Data_20141212.txt";

// `remaining` is derived here, so a balance of 1049 with a fee of 1050 gives -1. `count` is the
// number before this tag: the log lines carry one more, so 2 is written as 3.
Fare_Result make_Result(const char* transportation, char terminal, int on_Board, int balance, int fee, int count = 0) {
  Fare_Result result{};
  std::strcpy(result.time, "201412120830");
  result.transportation[0] = transportation[0];
  result.on_Board = on_Board;
  result.balance = balance;
  result.fee = fee;
  result.remaining = balance - fee;
  result.Terminal_ID[0] = terminal;
  result.count = count;
  return result;
}

// `amount` lands in the fee field whichever log is meant: a card line carries the balance there, a
// daily line the fee. `count` is again the number before the tag.
Converted_Data make_Record(char transportation, char terminal, int on_Board, int amount, int count) {
  Converted_Data record{};
  std::strcpy(record.time, "201412120830");
  record.transportation = transportation;
  record.on_Board = on_Board;
  record.fee = amount;
  record.Terminal_ID[0] = terminal;
  record.count = count;
  return record;
}

// What a forked child wrote to its console and how it ended.
struct Child_Run {
  int exit_Status = -1;  // -1 when it did not exit normally
  std::string console;
};

// Differs from 0, the status with which the settlement gate ends the process, so a test can tell a
// body that returned from one that was ended by the gate.
constexpr int kBody_Returned = 42;

// Runs `body` in a forked child whose console is a temporary file; the
// child ends with kBody_Returned when `body` returns. With `unprivileged`
// the child first becomes the unprivileged user: the suite runs as root,
// which ignores permission bits, so a log that root could still write is
// unwritable only for that user.
template <typename Body>
Child_Run run_In_Child(bool unprivileged, Body body) {
  Child_Run run;
  std::FILE* console = std::tmpfile();
  if (console == nullptr) {
    ADD_FAILURE() << "tmpfile failed";
    return run;
  }
  // Empties the stdio buffers before the fork; otherwise both processes would hold the same
  // pending output and could write it twice.
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    // The user ID has to change last: once root is given up, the process may no longer change its
    // groups.
    if (unprivileged && (::setgroups(0, nullptr) != 0 || ::setgid(test_support::unprivileged_Gid()) != 0 ||
                         ::setuid(test_support::unprivileged_Uid()) != 0)) {
      // A status of its own, so a failed change of user is mistaken neither for the gate's 0 nor
      // for kBody_Returned.
      _exit(125);
    }
    body(console);
    // _exit does not flush stdio, so without this the console text would be lost. _exit itself is
    // needed to keep the child from running the test program's exit handlers.
    std::fflush(console);
    _exit(kBody_Returned);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal leaves exit_Status at -1.
  if (WIFEXITED(status)) run.exit_Status = WEXITSTATUS(status);
  // Parent and child share one file offset after the fork, so it stands at the end of the child's
  // output and reading has to start with a rewind.
  std::fseek(console, 0, SEEK_SET);
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, console)) > 0) run.console.append(buffer, got);
  std::fclose(console);
  return run;
}

// A working directory of the terminal at 08:30 on 12 December 2014 with
// the settlement marker present.
class Terminal_Dir : public ::testing::Test {
 protected:
  // Clock, marker and logs are reached by bare names, as in std::remove("Clock.txt") below, so
  // this directory has to be the working directory while a test runs.
  Terminal_Dir() : dir_(true) {
    write_File(dir_.file("Clock.txt"), "201412120830");
    write_File(dir_.file("OK.txt"), "");
  }

  std::string card_Log() const { return read_File(dir_.file("Card_Data.txt")); }
  std::string daily_Log() const { return read_File(dir_.file(kDaily)); }

  Temp_Dir dir_;
  // Collects the output of a whole test. Tests that loop over cases open a stream per case
  // instead, since the text of earlier cases would still be in this one.
  Captured_Stream console_;
};

// ---------------------------------------------------------------- display

struct Signal_Case {
  const char* name;
  const char* command;
  int fee;
  int remaining;
  std::string output;
};

TEST(HardWareInterface, ShowsEachCommandAndRejectsAnyOther) {
  // Commands are recognised by address, not by text, so callers must pass the kCommand_ constants.
  // A named array has an address of its own, whereas an equal string literal might be merged with
  // the constant.
  static const char correct_Copy[] = "Correct";  // same characters, not the constant
  const std::vector<Signal_Case> cases = {
      {"wait", kCommand_Wait, 1050, 998950, ""},
      {"correct", kCommand_Correct, 1050, 998950, "FEE : 1050\r\nCARD BALANCE : 998950\r\n"},
      {"correct negative", kCommand_Correct, 0, -7, "FEE : 0\r\nCARD BALANCE : -7\r\n"},
      {"warning", kCommand_Warning, 1050, -1, "NOT ENOUGH MONEY.\r\n"},
      {"text equal to a command", correct_Copy, 1050, 998950, "Print Error!! \r\n"},
      {"unknown text", "Beep", 1050, 998950, "Print Error!! \r\n"},
      {"no command", nullptr, 1050, 998950, "Print Error!! \r\n"},
  };
  for (const Signal_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Captured_Stream console;
    HardWare_Interface(HardWare_Signal{c.command, c.fee, c.remaining}, console.get());
    EXPECT_EQ(console.text(), c.output);
  }
}

// One result goes through all three functions, so the differing output comes from the command
// alone: 2000 - 1050 shows 950 in one, and the other two print no amounts.
TEST(Display, EachFunctionSendsItsCommand) {
  Fare_Result result = make_Result("B", '0', 1, 2000, 1050);
  Captured_Stream wait, correct, warning;
  Wait(result, wait.get());
  Print_Result(result, correct.get());
  Print_Warning(result, warning.get());
  EXPECT_EQ(wait.text(), "");
  EXPECT_EQ(correct.text(), "FEE : 1050\r\nCARD BALANCE : 950\r\n");
  EXPECT_EQ(warning.text(), "NOT ENOUGH MONEY.\r\n");
}

// ---------------------------------------------------------------- controller

struct Decision_Case {
  const char* name;
  Fare_Result result;
  std::string console;
  std::string card_Log;
  std::string daily_Log;
};

// A boarding with fee 0 needs a balance above 600 on the metro and above 700 on the bus; the pair
// at 650 tells the two limits apart. Alighting and paid tags skip these limits and need only a
// remaining amount of at least 0, so a paid boarding may leave 5.
TEST_F(Terminal_Dir, ControllerRefusesOrAcceptsAtEachThreshold) {
  const std::string time = "201412120830";
  // For a bus tag the daily log's name follows the display, without a line end; a metro tag prints
  // no name.
  const std::string bus_Echo = kDaily;
  const std::vector<Decision_Case> cases = {
      {"remaining -1", make_Result("B", '0', 1, 1049, 1050), expected::kRefused, kMissing, kMissing},
      {"remaining 0", make_Result("B", '0', 1, 1050, 1050), expected::shown(1050, 0) + bus_Echo,
       trip_Line(time, 'B', 1, 0, '0', 1), trip_Line(time, 'B', 1, 1050, '0', 1)},
      {"metro free boarding 600", make_Result("M", '1', 1, 600, 0), expected::kRefused, kMissing, kMissing},
      {"metro free boarding 601", make_Result("M", '1', 1, 601, 0), expected::shown(0, 601),
       trip_Line(time, 'M', 1, 601, '1', 1), trip_Line(time, 'M', 1, 0, '1', 1)},
      {"bus free boarding 700", make_Result("B", '0', 1, 700, 0), expected::kRefused, kMissing, kMissing},
      {"bus free boarding 701", make_Result("B", '0', 1, 701, 0), expected::shown(0, 701) + bus_Echo,
       trip_Line(time, 'B', 1, 701, '0', 1), trip_Line(time, 'B', 1, 0, '0', 1)},
      {"bus free boarding 650", make_Result("B", '0', 1, 650, 0), expected::kRefused, kMissing, kMissing},
      {"metro free boarding 650", make_Result("M", '4', 1, 650, 0, 2), expected::shown(0, 650),
       trip_Line(time, 'M', 1, 650, '4', 3), trip_Line(time, 'M', 1, 0, '4', 3)},
      {"bus alighting fee 0 balance 100", make_Result("B", '0', 0, 100, 0, 6), expected::shown(0, 100) + bus_Echo,
       trip_Line(time, 'B', 0, 100, '0', 7), trip_Line(time, 'B', 0, 0, '0', 7)},
      {"metro alighting fee 0 balance 100", make_Result("M", '5', 0, 100, 0), expected::shown(0, 100),
       trip_Line(time, 'M', 0, 100, '5', 1), trip_Line(time, 'M', 0, 0, '5', 1)},
      {"paid boarding leaving 5", make_Result("M", '2', 1, 1055, 1050), expected::shown(1050, 5),
       trip_Line(time, 'M', 1, 5, '2', 1), trip_Line(time, 'M', 1, 1050, '2', 1)},
      {"paid metro supplement leaving 0 at 600", make_Result("M", '3', 0, 600, 600), expected::shown(600, 0),
       trip_Line(time, 'M', 0, 0, '3', 1), trip_Line(time, 'M', 0, 600, '3', 1)},
  };
  for (const Decision_Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The writers append, so lines of an earlier case would spoil the comparison. With both files
    // gone, kMissing after a refusal also shows that the gate, which creates the daily log, was
    // not reached.
    std::remove("Card_Data.txt");
    std::remove(kDaily.c_str());
    Captured_Stream console;
    Controller(c.result, console.get());
    EXPECT_EQ(console.text(), c.console);
    EXPECT_EQ(card_Log(), c.card_Log);
    EXPECT_EQ(daily_Log(), c.daily_Log);
  }
}

TEST_F(Terminal_Dir, RefusedTagLeavesExistingLogsAsTheyWere) {
  const std::string card = trip_Line("201412120800", 'B', 0, 600, '0', 1);
  const std::string daily = trip_Line("201412120800", 'B', 0, 0, '0', 1);
  write_File(dir_.file("Card_Data.txt"), card);
  write_File(dir_.file(kDaily), daily);
  Controller(make_Result("M", '1', 1, 600, 0), console_.get());
  EXPECT_EQ(console_.text(), expected::kRefused);
  EXPECT_EQ(card_Log(), card);
  EXPECT_EQ(daily_Log(), daily);
}

// ---------------------------------------------------------------- writers

TEST_F(Terminal_Dir, BusTagAppendsBothLinesAndEchoesTheDailyLog) {
  // The earlier content is not a valid trip line, yet it stays in place: the writer appends
  // without needing to parse what is there.
  write_File(dir_.file("Card_Data.txt"), "earlier\n");
  Fare_Result result = make_Result("B", '0', 1, 1000000, 1050, 2);
  // The same tag gives two different amounts: the card line gets the remaining 998950, the daily
  // line the fee 1050. Both turn the count 2 into 3.
  Check_Card(result, console_.get());
  Terminal_Record(result, console_.get());
  EXPECT_EQ(console_.text(), kDaily);
  EXPECT_EQ(card_Log(), "earlier\n201412120830,B,1,998950,0_3 \r\n");
  EXPECT_EQ(daily_Log(), "201412120830,B,1,1050,0_3 \r\n");
}

TEST_F(Terminal_Dir, MetroTagEchoesNothing) {
  Fare_Result result = make_Result("M", '2', 1, 1000000, 1050);
  Check_Card(result, console_.get());
  Terminal_Record(result, console_.get());
  EXPECT_EQ(console_.text(), "");
  EXPECT_EQ(card_Log(), "201412120830,M,1,998950,2_1 \r\n");
  EXPECT_EQ(daily_Log(), "201412120830,M,1,1050,2_1 \r\n");
}

TEST_F(Terminal_Dir, TransferBoardingWritesFeeZeroAndTheUnchangedBalance) {
  // With fee 0 the remaining amount equals the balance, so the card line repeats 5000 while the
  // daily line records 0.
  Fare_Result result = make_Result("M", '5', 1, 5000, 0, 1);
  Check_Card(result, console_.get());
  Terminal_Record(result, console_.get());
  EXPECT_EQ(card_Log(), "201412120830,M,1,5000,5_2 \r\n");
  EXPECT_EQ(daily_Log(), "201412120830,M,1,0,5_2 \r\n");
}

TEST_F(Terminal_Dir, HighestCountStaysAtTheLimitInsteadOfOverflowing) {
  // The writers normally store count + 1, which for INT_MAX would be signed overflow; the count is
  // held at 2147483647 instead.
  Card_Data_Interface(make_Record('B', '0', 1, 1050, INT_MAX), console_.get());
  Terminal_Data_Interface(make_Record('B', '0', 1, 1050, INT_MAX), console_.get());
  EXPECT_EQ(card_Log(), "201412120830,B,1,1050,0_2147483647 \r\n");
  EXPECT_EQ(daily_Log(), "201412120830,B,1,1050,0_2147483647 \r\n");
}

// The tag's own time names the day's log: the clock is not read again, so
// a clock moved on since the tag was read changes nothing.
TEST_F(Terminal_Dir, DailyLogIsNamedFromTheDateOfTheTagsTime) {
  // One minute after the tag's 23:59 the clock is already on the next day. A writer that read it
  // would create Terminal_Data_20141213.txt, which the directory listing below rules out.
  write_File(dir_.file("Clock.txt"), "201412130000");
  Converted_Data record = make_Record('M', '3', 0, 200, 0);
  std::strcpy(record.time, "201412122359");
  EXPECT_TRUE(Terminal_Data_Interface(record, console_.get()));
  EXPECT_EQ(console_.text(), "");
  EXPECT_EQ(read_File(dir_.file(kDaily)), "201412122359,M,0,200,3_1 \r\n");
  EXPECT_EQ(list_Dir(dir_.path()), (std::vector<std::string>{"Clock.txt", "OK.txt", kDaily}));
}

TEST_F(Terminal_Dir, MissingClockStillWritesTheDailyLogOfTheTagsDate) {
  std::remove("Clock.txt");
  EXPECT_TRUE(Terminal_Data_Interface(make_Record('B', '0', 1, 1050, 0), console_.get()));
  EXPECT_EQ(console_.text(), kDaily);
  EXPECT_EQ(daily_Log(), "201412120830,B,1,1050,0_1 \r\n");
}

// A time that is no real date names no log: reported as the clock.
TEST_F(Terminal_Dir, TimeWithoutARealDateWritesNoDailyLog) {
  // Covers an empty and a short time, 30 February, month 13, all zeros, a slash among the digits
  // and a text that would lead out of the directory if it became part of a file name.
  for (const char* time : {"", "2014", "201402300830", "201413010830", "00000000", "2014/212", "../../x"}) {
    SCOPED_TRACE(time);
    Converted_Data record = make_Record('B', '0', 1, 1050, 0);
    // Clears the time set by make_Record; copying at most size - 1 characters then leaves a
    // terminating zero in place.
    std::memset(record.time, 0, sizeof record.time);
    std::strncpy(record.time, time, sizeof record.time - 1);
    Captured_Stream console;
    EXPECT_FALSE(Terminal_Data_Interface(record, console.get()));
    EXPECT_EQ(console.text(), expected::kClock_Error);
    EXPECT_EQ(list_Dir(dir_.path()), (std::vector<std::string>{"Clock.txt", "OK.txt"}));
  }
}

TEST_F(Terminal_Dir, TerminalIdOutsideZeroToFiveIsNotWritten) {
  // '/' and '6' are the characters just outside '0' to '5', so both ends of the range are checked;
  // '\0' is the ID of a record whose field was never set.
  for (char id : {'6', '9', 'B', '\0', '/'}) {
    // Printed as a number because '\0' would not be visible in a failure message.
    SCOPED_TRACE(static_cast<int>(id));
    Captured_Stream console;
    Terminal_Data_Interface(make_Record('M', id, 1, 1050, 0), console.get());
    EXPECT_EQ(console.text(), expected::kTerminal_ID_Error);
    // The ID is refused before a file is opened: not even an empty daily log appears.
    EXPECT_EQ(list_Dir(dir_.path()), (std::vector<std::string>{"Clock.txt", "OK.txt"}));
  }
}

// A log that cannot be opened for appending. The writers run in a child
// that is the unprivileged user, since root would write the files anyway.
TEST_F(Terminal_Dir, ReadOnlyLogsAreReportedAndLeftUnchanged) {
  const std::string card = "201412110800,B,0,5000,0_1 \r\n";
  const std::string daily = "201412120800,M,0,0,1_1 \r\n";
  write_File(dir_.file("Card_Data.txt"), card);
  write_File(dir_.file(kDaily), daily);
  ::chmod(dir_.file("Card_Data.txt").c_str(), 0444);
  ::chmod(dir_.file(kDaily).c_str(), 0444);
  Fare_Result bus = make_Result("B", '0', 1, 5000, 1050);
  Fare_Result metro = make_Result("M", '1', 1, 5000, 1050);
  Child_Run run = run_In_Child(true, [&](std::FILE* out) {
    Check_Card(bus, out);
    Terminal_Record(bus, out);
    Check_Card(metro, out);
    Terminal_Record(metro, out);
  });
  EXPECT_EQ(run.exit_Status, kBody_Returned);
  // The bus name is printed before the log is opened, so it stands twice in a row, once as echo
  // and once in the error. The metro tag gives the error alone.
  EXPECT_EQ(run.console, expected::kCard_Log_Error + kDaily + expected::log_Error(kDaily) + expected::kCard_Log_Error +
                             expected::log_Error(kDaily));
  EXPECT_EQ(card_Log(), card);
  EXPECT_EQ(daily_Log(), daily);
}

// As the unprivileged user, in a directory it may not write.
TEST_F(Terminal_Dir, LogsThatCannotBeCreatedAreReported) {
  ::chmod(dir_.path().c_str(), 0755);
  // Mode 0755 lets other users enter and list the directory but not create files in it, so neither
  // log can come into being.
  Fare_Result bus = make_Result("B", '0', 1, 5000, 1050);
  Child_Run run = run_In_Child(true, [&](std::FILE* out) {
    Check_Card(bus, out);
    Terminal_Record(bus, out);
  });
  EXPECT_EQ(run.exit_Status, kBody_Returned);
  EXPECT_EQ(run.console, expected::kCard_Log_Error + kDaily + expected::log_Error(kDaily));
  EXPECT_EQ(list_Dir(dir_.path()), (std::vector<std::string>{"Clock.txt", "OK.txt"}));
}

// A tag is recorded in both logs or in neither.
TEST_F(Terminal_Dir, ControllerTakesTheCardLineBackWhenTheDailyLineCannotBeWritten) {
  const std::string card = "201412110800,B,0,5000,0_1 \r\n";
  write_File(dir_.file("Card_Data.txt"), card);
  // A directory under the log's name makes opening it for writing fail even for root, so this test
  // needs no child process.
  ASSERT_EQ(::mkdir(dir_.file(kDaily).c_str(), 0777), 0);
  Controller(make_Result("B", '0', 1, 5000, 1050), console_.get());
  // The display comes before the writers, so the console shows 5000 - 1050 = 3950 although the tag
  // ends up in neither log.
  EXPECT_EQ(console_.text(), expected::shown(1050, 3950) + kDaily + expected::log_Error(kDaily));
  EXPECT_EQ(card_Log(), card);
}

TEST_F(Terminal_Dir, ControllerWritesNoDailyLineWhenTheCardLineCannotBeWritten) {
  ASSERT_EQ(::mkdir(dir_.file("Card_Data.txt").c_str(), 0777), 0);
  Controller(make_Result("B", '0', 1, 5000, 1050), console_.get());
  // No echo of the daily log's name follows the card error: for a bus tag, this shows that the
  // daily writer was not called.
  EXPECT_EQ(console_.text(), expected::shown(1050, 3950) + expected::kCard_Log_Error);
  EXPECT_EQ(daily_Log(), "");  // created by the gate, no line
}

// A link at a log's name is never written through, even to a file in the
// same directory.
TEST_F(Terminal_Dir, WritersDoNotWriteThroughALink) {
  write_File(dir_.file("target"), "");
  ASSERT_EQ(::symlink("target", dir_.file("Card_Data.txt").c_str()), 0);
  ASSERT_EQ(::symlink("target", dir_.file(kDaily).c_str()), 0);
  // Metro records keep the bus echo out of the console, leaving just the two errors to compare.
  // Both links lead to `target`, so a line written through either would show up there.
  EXPECT_FALSE(Card_Data_Interface(make_Record('M', '1', 1, 3950, 0), console_.get()));
  EXPECT_FALSE(Terminal_Data_Interface(make_Record('M', '1', 1, 1050, 0), console_.get()));
  EXPECT_EQ(console_.text(), expected::kCard_Log_Error + expected::log_Error(kDaily));
  EXPECT_EQ(read_File(dir_.file("target")), "");
}

// ---------------------------------------------------------------- gate

TEST_F(Terminal_Dir, GateWithMarkerCreatesTheDailyLogAndSaysNothing) {
  Check_Settlement(make_Result("B", '0', 1, 5000, 1050), console_.get());
  EXPECT_EQ(console_.text(), "");
  EXPECT_EQ(daily_Log(), "");
  // The gate's inner function takes the marker state and an eight-digit date, and returns 1 when
  // the tag may go on.
  EXPECT_EQ(Settlement_Interface(1, "20141212", console_.get()), 1);
}

TEST_F(Terminal_Dir, GateLeavesAnExistingDailyLogUnchanged) {
  write_File(dir_.file(kDaily), "201412120800,M,1,1050,1_1 \r\n");
  // The marker counts by being there and readable; what it contains makes no difference.
  write_File(dir_.file("OK.txt"), "not empty");
  Check_Settlement(make_Result("B", '0', 1, 5000, 1050), console_.get());
  EXPECT_EQ(console_.text(), "");
  EXPECT_EQ(daily_Log(), "201412120800,M,1,1050,1_1 \r\n");
}

// The gate takes the day from the tag, not from the clock.
TEST_F(Terminal_Dir, GateWithMarkerButNoClockCreatesTheLogOfTheTagsDate) {
  std::remove("Clock.txt");
  Check_Settlement(make_Result("B", '0', 1, 5000, 1050), console_.get());
  EXPECT_EQ(console_.text(), "");
  EXPECT_EQ(list_Dir(dir_.path()), (std::vector<std::string>{"OK.txt", kDaily}));
}

TEST_F(Terminal_Dir, GateWithTimeWithoutARealDateReportsTheClockAndCreatesNothing) {
  Fare_Result result = make_Result("B", '0', 1, 5000, 1050);
  // 30 February has the right length and digits but is no date. The gate reports it and returns,
  // unlike a missing marker, which ends the process.
  std::strcpy(result.time, "201402301000");
  Check_Settlement(result, console_.get());
  EXPECT_EQ(console_.text(), expected::kClock_Error);
  EXPECT_EQ(list_Dir(dir_.path()), (std::vector<std::string>{"Clock.txt", "OK.txt"}));
}

TEST_F(Terminal_Dir, GateWithoutMarkerShowsTheBoxAndEndsWithStatusZero) {
  std::remove("OK.txt");
  // The gate ends the process here, which would stop the whole suite, so the call runs in a child.
  // A gate that returned would give 42 instead of 0.
  Child_Run run =
      run_In_Child(false, [](std::FILE* out) { Check_Settlement(make_Result("B", '0', 1, 5000, 1050), out); });
  EXPECT_EQ(run.exit_Status, 0);
  EXPECT_EQ(run.console, expected::warning_Box());
  // The marker is checked before the daily log is created, so no log is left behind.
  EXPECT_EQ(list_Dir(dir_.path()), std::vector<std::string>{"Clock.txt"});
}

TEST_F(Terminal_Dir, GateWithAnyValueButOneShowsTheBox) {
  // 2 and -1 would pass a plain truth test; the gate accepts exactly 1. OK.txt exists throughout,
  // so the box depends on the argument alone.
  for (int present : {0, 2, -1}) {
    SCOPED_TRACE(present);
    Child_Run run = run_In_Child(false, [present](std::FILE* out) { Settlement_Interface(present, "20141212", out); });
    EXPECT_EQ(run.exit_Status, 0);
    EXPECT_EQ(run.console, expected::warning_Box());
  }
}

// A marker that the terminal may not read counts as missing; the check runs
// as the unprivileged user, since root reads any file.
TEST_F(Terminal_Dir, GateWithUnreadableMarkerShowsTheBox) {
  ::chmod(dir_.file("OK.txt").c_str(), 0);
  Child_Run run = run_In_Child(true, [](std::FILE* out) { Check_Settlement(make_Result("M", '1', 1, 5000, 0), out); });
  EXPECT_EQ(run.exit_Status, 0);
  EXPECT_EQ(run.console, expected::warning_Box());
}

TEST_F(Terminal_Dir, ControllerWithoutMarkerRecordsNothingButStillRefuses) {
  std::remove("OK.txt");
  // A balance of 700 is refused before the gate, so the process goes on. One unit more passes the
  // limit and meets the missing marker, and the box comes without the fee display because the gate
  // precedes it.
  Child_Run refused = run_In_Child(false, [](std::FILE* out) { Controller(make_Result("B", '0', 1, 700, 0), out); });
  EXPECT_EQ(refused.exit_Status, kBody_Returned);
  EXPECT_EQ(refused.console, expected::kRefused);
  Child_Run accepted = run_In_Child(false, [](std::FILE* out) { Controller(make_Result("B", '0', 1, 701, 0), out); });
  EXPECT_EQ(accepted.exit_Status, 0);
  EXPECT_EQ(accepted.console, expected::warning_Box());
  EXPECT_EQ(list_Dir(dir_.path()), std::vector<std::string>{"Clock.txt"});
}

}  // namespace
