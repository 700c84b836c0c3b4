// The server's clock loop in process: holds, midnight settlements, the
// marker, and the clock's errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Settlement_Fixture.h"

namespace {

using namespace settlement_test;
using test_support::file_Exists;
using test_support::list_Dir;
using test_support::read_File;
using test_support::write_File;

// The day's payments are 1050 + 600 + 1050 = 2700, yet the tests below expect 641 for the bus and
// 2058 for the metro, 2699 in all, because shares are whole numbers. The 18:00 boarding closes the
// journey before it, whose 1650 gives 1008 to the metro and 641 to the bus; the evening's 1050
// goes whole to the metro, so 1008 + 1050 = 2058.
const std::string kWorked_Example =
    lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 0), tag_Line("0830", 'M', 1, 0),
           tag_Line("0850", 'M', 0, 600), tag_Line("1800", 'M', 1, 1050), tag_Line("1820", 'M', 0, 0)});

// These lines end a pass that reads its clock file but settles nothing, also after the empty-clock
// and invalid-date messages. A midnight settlement does not print them.
const char* const kHold_Lines = "Bus Company : get hold\nMetro Company : get hold\n";

class Clock_Loop : public In_Temp_Dir {
 protected:
  // out_ keeps the text of earlier passes, so a test that checks one pass among several hands
  // run_Pass a stream of its own.
  bool pass() { return run_Pass(state_, out_.get(), sleeper_.function()); }
  Clock_Loop_State state_;
};

TEST_F(Clock_Loop, OrdinaryPassesHoldTheWritersAndLeaveTheMarker) {
  // 0030 has a zero hour and 1200 a zero minute; neither settles, since midnight needs both to be
  // 0. The last clock has a line ending after its twelve characters, which must not reach the time
  // line.
  for (const char* clock : {"201412131830", "201412130030", "201412131200", "201412131830\r\n"}) {
    test_support::Captured_Stream out;
    write_File(file("Clock.txt"), clock);
    write_File(file("OK.txt"), "left over");  // emptied by the pass
    // The sleeper is shared by the four rounds; without clearing it the second would see {1000,
    // 1000}.
    sleeper_.slept.clear();
    EXPECT_TRUE(run_Pass(state_, out.get(), sleeper_.function()));
    EXPECT_EQ(out.text(), "time:" + std::string(clock, 12) + "\n" + kHold_Lines);
    EXPECT_EQ(std::string(time_txt), "20141213");
    EXPECT_EQ(sleeper_.slept, std::vector<int>{1000});
    EXPECT_EQ(read_File(file("OK.txt")), "");
    EXPECT_EQ(list_Dir(dir_.path()), (std::vector<std::string>{"Clock.txt", "OK.txt"})) << clock;
  }
}

TEST_F(Clock_Loop, MidnightPassSettlesThePreviousDayAndTheNextPassHolds) {
  write_File(file("Clock.txt"), "201412130000");
  write_File(file("Terminal_Data_20141212.txt"), kWorked_Example);
  EXPECT_TRUE(pass());
  EXPECT_EQ(out_.text(),
            "time:201412130000\n"
            "SSP\n"
            "Data Interface\n"
            "Now Settle(Bus)\n"
            "641,201412120820,B\n"
            "Now Settle(Metro)\n"
            "2058,201412121820,M\n");
  EXPECT_EQ(read_File(file("Settled_Bus_Fee_20141212.txt")), "641,201412120820,B");
  EXPECT_EQ(read_File(file("Settled_Metro_Fee_20141212.txt")), "2058,201412121820,M");
  EXPECT_EQ(read_File(file("OK.txt")), "");
  // The loader steps time_txt back one day and leaves a line feed after the date, so the global no
  // longer holds the clock's day when the pass is over.
  EXPECT_EQ(std::string(time_txt), "20141212\n");
  EXPECT_EQ(sleeper_.slept, std::vector<int>{1000});

  // With the bus file gone, a second settlement would show itself by writing it again.
  std::remove(file("Settled_Bus_Fee_20141212.txt").c_str());
  write_File(file("Clock.txt"), "201412130001");
  EXPECT_TRUE(pass());
  EXPECT_EQ(std::string(time_txt), "20141213");
  EXPECT_FALSE(file_Exists(file("Settled_Bus_Fee_20141212.txt")));
  EXPECT_EQ(state_.sf->settled_Bus_Fee, 641);  // the settlement is kept
  EXPECT_EQ(state_.sf->settled_Metro_Fee, 2058);
}

TEST_F(Clock_Loop, EveryMidnightPassSettlesAgainAndRewritesTheFiles) {
  write_File(file("Clock.txt"), "201412130000");
  write_File(file("Terminal_Data_20141212.txt"), kWorked_Example);
  EXPECT_TRUE(pass());
  // A late tag of the previous day reaches the log before the next pass.
  test_support::Captured_Stream second;
  // The late boarding adds its whole 1050 to the bus: 641 + 1050 = 1691, with 2300 as the new last
  // time. Adding to the first result instead of starting over would give 641 + 1691 = 2332. The
  // first pass left the 12th in time_txt, so this one must take the date from the clock again
  // before the loader steps back, or it would look for the log of the 11th.
  write_File(file("Terminal_Data_20141212.txt"), kWorked_Example + tag_Line("2300", 'B', 1, 1050));
  EXPECT_TRUE(run_Pass(state_, second.get(), sleeper_.function()));
  EXPECT_EQ(second.text(),
            "time:201412130000\nSSP\nData Interface\n"
            "Now Settle(Bus)\n1691,201412122300,B\nNow Settle(Metro)\n2058,201412121820,M\n");
  EXPECT_EQ(read_File(file("Settled_Bus_Fee_20141212.txt")), "1691,201412122300,B");
  EXPECT_EQ(read_File(file("Settled_Metro_Fee_20141212.txt")), "2058,201412121820,M");
  EXPECT_EQ(list_Dir(dir_.path()),
            (std::vector<std::string>{"Clock.txt", "OK.txt", "Settled_Bus_Fee_20141212.txt",
                                      "Settled_Metro_Fee_20141212.txt", "Terminal_Data_20141212.txt"}));
}

TEST_F(Clock_Loop, AClockOfTheDateAloneReadsAsMidnight) {
  struct Case {
    const char* clock;
    const char* time_Line;
  };
  // A line feed that ends the line early stays in the clock text.
  const Case cases[] = {
      {"20141213", "time:20141213\n"}, {"20141213\n", "time:20141213\n\n"}, {"2014121300", "time:2014121300\n"}};
  for (const Case& c : cases) {
    test_support::Captured_Stream out;
    write_File(file("Clock.txt"), c.clock);
    write_File(file("Terminal_Data_20141212.txt"),
               lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 0)}));
    EXPECT_TRUE(run_Pass(state_, out.get(), sleeper_.function()));
    // The metro has no tag in this log, so its fee is 0 and nothing stands between the commas
    // where the time would be.
    EXPECT_EQ(out.text(), std::string(c.time_Line) +
                              "SSP\nData Interface\nNow Settle(Bus)\n1050,201412120820,B\nNow Settle(Metro)\n0,,M\n");
    EXPECT_EQ(read_File(file("Settled_Bus_Fee_20141212.txt")), "1050,201412120820,B");
    EXPECT_EQ(read_File(file("Settled_Metro_Fee_20141212.txt")), "0,,M");
  }
}

TEST_F(Clock_Loop, MissingPreviousDayLogStillWritesTheFilesUnderThePreviousDate) {
  write_File(file("Clock.txt"), "201412130000");
  EXPECT_TRUE(pass());
  EXPECT_EQ(out_.text(),
            "time:201412130000\nSSP\nData Interface\nERROR 02\nFILE NOT FOUND : Terminal_Data.txt\n"
            "Now Settle(Bus)\n0,,B\nNow Settle(Metro)\n0,,M\n");
  // The pass's own pause of 1000 comes before the settlement, and the loader's 5000 for the
  // missing log follows it.
  EXPECT_EQ(sleeper_.slept, (std::vector<int>{1000, 5000}));
  EXPECT_EQ(read_File(file("Settled_Bus_Fee_20141212.txt")), "0,,B");
  EXPECT_EQ(read_File(file("Settled_Metro_Fee_20141212.txt")), "0,,M");
}

TEST_F(Clock_Loop, MissingClockEndsTheLoopAfterItsMessagesAndThePause) {
  EXPECT_FALSE(pass());
  EXPECT_EQ(out_.text(), "ERROR 01\nFILE NOT FOUND : Clock.txt\n");
  // The error's pause is the whole list: the pass gives up before its ordinary pause of 1000 and
  // before it makes the marker.
  EXPECT_EQ(sleeper_.slept, std::vector<int>{5000});
  EXPECT_FALSE(file_Exists(file("OK.txt")));
}

TEST_F(Clock_Loop, EmptyClockIsReportedAndNothingIsSettled) {
  // The empty clock's hour and minute read as 0, yet nothing is settled.
  write_File(file("Clock.txt"), "");
  // The log is there so that a settlement started by mistake would have data to work on and leave
  // files for the listing below to catch.
  write_File(file("Terminal_Data_20141212.txt"), kWorked_Example);
  set_Time_Txt("20141213");
  EXPECT_TRUE(pass());
  EXPECT_EQ(out_.text(), std::string("ERROR 03\nFILE IS EMPTY : Clock.txt\n") + kHold_Lines);
  EXPECT_EQ(std::string(time_txt), "20141213");
  EXPECT_EQ(sleeper_.slept, std::vector<int>{1000});
  EXPECT_EQ(read_File(file("OK.txt")), "");
  EXPECT_EQ(list_Dir(dir_.path()), (std::vector<std::string>{"Clock.txt", "OK.txt", "Terminal_Data_20141212.txt"}));
}

TEST_F(Clock_Loop, MidnightOnAnInvalidDateIsReportedAndNothingIsSettled) {
  struct Case {
    const char* clock;
    const char* date;
  };
  const Case cases[] = {
      {"201413320000", "20141332"}, {"201402300000", "20140230"},
      {"201402290000", "20140229"}, {"000001010000", "00000101"},
      {"2014ab120000", "2014ab12"}, {"000101010000", "00010101"},  // a real date, but no day before it
  };
  for (const Case& c : cases) {
    test_support::Captured_Stream out;
    write_File(file("Clock.txt"), c.clock);
    EXPECT_TRUE(run_Pass(state_, out.get(), sleeper_.function()));
    // A bad date does not stop the loop: the pass still holds the writers, makes the marker and
    // returns true.
    EXPECT_EQ(out.text(), "time:" + std::string(c.clock) + "\nERROR 04\nINVALID DATE : " + c.date + "\n" + kHold_Lines);
    EXPECT_EQ(list_Dir(dir_.path()), (std::vector<std::string>{"Clock.txt", "OK.txt"})) << c.clock;
  }
}

TEST_F(Clock_Loop, TheMarkerIsRecreatedOnEveryPass) {
  write_File(file("Clock.txt"), "201412131830");
  EXPECT_TRUE(pass());
  std::remove(file("OK.txt").c_str());
  EXPECT_TRUE(pass());
  EXPECT_EQ(read_File(file("OK.txt")), "");
}

TEST_F(Clock_Loop, WaitHoldsOnlyForOne) {
  EXPECT_EQ(Wait(1), 1);
  EXPECT_EQ(Wait(0), 0);
  EXPECT_EQ(Wait(2), 0);
  EXPECT_EQ(Wait(-1), 0);
}

TEST_F(In_Temp_Dir, TimeCheckerRunsPassesUntilTheClockIsGone) {
  write_File(file("Clock.txt"), "201412131830");
  int passes = 0;
  Sleep_Function sleep = [&](int milliseconds) {
    sleeper_.slept.push_back(milliseconds);
    // Taking the clock away is what lets the loop end. It happens in the second pass's pause,
    // after that pass has read the clock, so the pass still prints its hold lines and the third
    // one finds no file. The test for 1000 keeps the 5000 pause after the error out of the count.
    if (milliseconds == 1000 && ++passes == 2) std::remove(file("Clock.txt").c_str());
  };
  EXPECT_TRUE(TimeChecker(out_.get(), sleep));
  EXPECT_EQ(out_.text(), std::string("TimeChecker\n") + "time:201412131830\n" + kHold_Lines + "time:201412131830\n" +
                             kHold_Lines + "ERROR 01\nFILE NOT FOUND : Clock.txt\n");
  EXPECT_EQ(sleeper_.slept, (std::vector<int>{1000, 1000, 5000}));
}

// A pass that throws, wherever in the pass, ends the loop: the marker the
// first pass made is taken away, then one line says why.
TEST_F(In_Temp_Dir, TimeCheckerStopsOnAnExceptionWithoutTheMarker) {
  struct Case {
    std::function<void()> fail;
    const char* line;
  };
  // Memory failure has a text of its own, another standard exception is reported by its what(),
  // and a thrown int, which has no message, gets the last line.
  const Case cases[] = {
      {[] { throw std::bad_alloc(); }, "SERVER STOPPED : OUT OF MEMORY\n"},
      {[] { throw std::runtime_error("the disk went away"); }, "SERVER STOPPED : the disk went away\n"},
      {[] { throw 7; }, "SERVER STOPPED : UNKNOWN ERROR\n"},
  };
  for (const Case& c : cases) {
    test_support::Captured_Stream out;
    write_File(file("Clock.txt"), "201412131830");
    int passes = 0;
    Sleep_Function sleep = [&](int) {
      // During the first pause there is no marker yet, so a pass makes it after pausing. The check
      // also fails if the case before left its marker behind.
      EXPECT_EQ(file_Exists(file("OK.txt")), passes > 0);
      if (++passes == 2) c.fail();
    };
    EXPECT_FALSE(TimeChecker(out.get(), sleep)) << c.line;
    // The second pass prints its time before the pause throws and gets no further, so its hold
    // lines are absent.
    EXPECT_EQ(out.text(),
              std::string("TimeChecker\n") + "time:201412131830\n" + kHold_Lines + "time:201412131830\n" + c.line);
    EXPECT_EQ(list_Dir(dir_.path()), std::vector<std::string>{"Clock.txt"});
  }
}

}  // namespace
