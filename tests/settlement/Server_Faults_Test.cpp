// The server's loader, clock loop and marker when the directory is not as
// the programs leave it: a previous-day log that cannot be read whole, a
// stop asked for in the middle of a pass, and things planted at OK.txt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Settlement_Fixture.h"

namespace {

using namespace settlement_test;
using test_support::file_Exists;
using test_support::list_Dir;
using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;

// The clocks in these tests stand at 13 December, so this is the log of the day before, whose name
// the loader gets by stepping time_txt back from 20141213 to 20141212.
const char* const kLog = "Terminal_Data_20141212.txt";
const char* const kBus_File = "Settled_Bus_Fee_20141212.txt";
const char* const kMetro_File = "Settled_Metro_Fee_20141212.txt";
const char* const kHold_Lines = "Bus Company : get hold\nMetro Company : get hold\n";
// One whole bus journey, boarding at 08:00 for 1050 and leaving at 08:20 for 0, so settling it
// gives a bus total of 1050 with 201412120820 as the last tag.
const std::string kRide = lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 0)});

// What the loader says of a log it could not read whole.
const char* const kRead_Error = "ERROR 05\nREAD ERROR : Terminal_Data_20141212.txt\n";

// The stop asked for is withdrawn again whatever the test does.
class Server_Faults : public In_Temp_Dir {
 protected:
  // The stop request lives outside the fixture, so one left pending would make run_Pass return
  // false before it even prints its time line.
  void SetUp() override {
    In_Temp_Dir::SetUp();
    request_Stop(0);
  }
  void TearDown() override {
    request_Stop(0);
    In_Temp_Dir::TearDown();
  }
};

// Things at the log's name that are there but are no regular file to read.
struct Unreadable_Log {
  const char* what;
  void (*make)(const std::string& path);
};

// A plain open and read would go wrong differently on each: a directory opens but cannot be read,
// a FIFO without a writer blocks the open, and /dev/zero has no end. The lambdas capture nothing,
// so they convert to plain function pointers, and return void because ASSERT_EQ returns from the
// function it stands in.
const Unreadable_Log kUnreadable_Logs[] = {
    {"a directory", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }},
    {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
    {"a link to /dev/zero", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
};

TEST_F(Server_Faults, ALogThatIsNoRegularFileLoadsNothingAndSaysSo) {
  for (const Unreadable_Log& log : kUnreadable_Logs) {
    SCOPED_TRACE(log.what);
    log.make(file(kLog));
    // Both entry points to the log meet the same planted entry and must agree on console, status,
    // pause and date.
    for (bool provider : {false, true}) {
      test_support::Captured_Stream out;
      sleeper_.slept.clear();
      // A load leaves the previous day in time_txt, so the date must be set again before the next
      // one; otherwise that load would step back once more and look for the log of 11 December.
      set_Time_Txt("20141213");
      // Starting from the value of a successful read shows that the loader itself stored
      // Unreadable.
      Log_Status status = Log_Status::Read;
      std::size_t loaded = provider ? drain(Provider(out.get(), sleeper_.function(), &status)).size()
                                    : drain(Data_Interface(out.get(), sleeper_.function(), &status)).size();
      EXPECT_EQ(loaded, 0u);
      EXPECT_EQ(status, Log_Status::Unreadable);
      EXPECT_EQ(out.text(), std::string("Data Interface\n") + kRead_Error);
      EXPECT_EQ(sleeper_.slept, std::vector<int>{5000});
      EXPECT_EQ(std::string(time_txt), "20141212\n");
    }
    // The name must be free before the next kind can be made. Removing the link takes away the
    // link itself and not /dev/zero, and rmdir simply fails when there is no directory left.
    std::remove(file(kLog).c_str());
    ::rmdir(file(kLog).c_str());
  }
}

TEST_F(Server_Faults, TheStatusTellsAWholeLogFromAMissingOne) {
  set_Time_Txt("20141213");
  // The status begins as neither of the two expected values, so Missing and then Read must both
  // have been written by the loaders.
  Log_Status status = Log_Status::Unreadable;
  EXPECT_TRUE(drain(Provider(out_.get(), sleeper_.function(), &status)).empty());
  EXPECT_EQ(status, Log_Status::Missing);
  write_File(file(kLog), kRide);
  set_Time_Txt("20141213");
  EXPECT_EQ(drain(Data_Interface(out_.get(), sleeper_.function(), &status)).size(), 2u);
  EXPECT_EQ(status, Log_Status::Read);
  EXPECT_EQ(out_.text(), "Data Interface\nERROR 02\nFILE NOT FOUND : Terminal_Data.txt\nData Interface\n");
}

// A midnight pass whose log cannot be read writes no settlement: the files
// of the day stay as they were, the writers hold and the loop keeps the
// settlement it had.
TEST_F(Server_Faults, AMidnightPassOverAnUnreadableLogSettlesNothing) {
  write_File(file("Clock.txt"), "201412130000");
  write_File(file(kLog), kRide);
  Clock_Loop_State state;
  // This first pass runs at 0000 with a readable log and settles it, which gives the loop state
  // and the bus file the values that the later passes must keep.
  EXPECT_TRUE(run_Pass(state, out_.get(), sleeper_.function()));
  EXPECT_EQ(read_File(file(kBus_File)), "1050,201412120820,B");
  for (const Unreadable_Log& log : kUnreadable_Logs) {
    SCOPED_TRACE(log.what);
    std::remove(file(kLog).c_str());
    ::rmdir(file(kLog).c_str());
    log.make(file(kLog));
    // No settlement of this day would produce a metro total of 7, so a rewrite of the file would
    // show.
    write_File(file(kMetro_File), "7,201412120000,M");
    test_support::Captured_Stream out;
    sleeper_.slept.clear();
    EXPECT_TRUE(run_Pass(state, out.get(), sleeper_.function()));
    EXPECT_EQ(out.text(), std::string("time:201412130000\nSSP\nData Interface\n") + kRead_Error + kHold_Lines);
    // The pass sleeps 1000 ms first, then the loader pauses 5000 ms after its error message.
    EXPECT_EQ(sleeper_.slept, (std::vector<int>{1000, 5000}));
    EXPECT_EQ(read_File(file(kBus_File)), "1050,201412120820,B");
    EXPECT_EQ(read_File(file(kMetro_File)), "7,201412120000,M");
    EXPECT_EQ(state.sf->settled_Bus_Fee, 1050);
    EXPECT_EQ(std::string(state.sf->time_Bus), "201412120820");
    // The marker is made even though nothing was settled, since the pass itself ran to its end.
    EXPECT_EQ(read_File(file("OK.txt")), "");
  }
}

// ---------------------------------------------------------------------------
// A stop asked for during a pass

// A sleep seam that asks for a stop on the sleep of `when` milliseconds.
Sleep_Function stop_On(Sleep_Recorder& sleeper, int when) {
  // The recorder is captured by reference and must outlive the returned function. The sleep is
  // recorded before the stop is asked for, so the interrupted sleep appears in slept too.
  return [&sleeper, when](int milliseconds) {
    sleeper.slept.push_back(milliseconds);
    if (milliseconds == when) request_Stop(SIGTERM);
  };
}

TEST_F(Server_Faults, AStopBeforeTheSettlementAbandonsThePassUntouched) {
  write_File(file("Clock.txt"), "201412130000");
  write_File(file(kLog), kRide);
  Clock_Loop_State state;
  // The 1000 ms sleep falls between the time line and the settlement, so a stop asked for there
  // ends the pass before SSP is printed, with no settlement file and no OK.txt.
  EXPECT_FALSE(run_Pass(state, out_.get(), stop_On(sleeper_, 1000)));
  EXPECT_EQ(out_.text(), "time:201412130000\n");
  EXPECT_EQ(sleeper_.slept, std::vector<int>{1000});
  EXPECT_EQ(list_Dir(dir_.path()), (std::vector<std::string>{"Clock.txt", kLog}));
  // A loop that has been asked to stop starts no further pass.
  EXPECT_FALSE(run_Pass(state, out_.get(), sleeper_.function()));
  EXPECT_EQ(out_.text(), "time:201412130000\n");
}

TEST_F(Server_Faults, AStopDuringTheSettlementFinishesItsWritesAndMakesNoMarker) {
  write_File(file("Clock.txt"), "201412130000");  // and no log: a 5000 ms pause in the loader
  Clock_Loop_State state;
  // Here the stop arrives inside the loader's pause, when the settlement has already begun. Both
  // writers still run, so the bus and metro files stay a pair, but run_Pass returns false and
  // OK.txt is not made.
  EXPECT_FALSE(run_Pass(state, out_.get(), stop_On(sleeper_, 5000)));
  EXPECT_EQ(out_.text(),
            "time:201412130000\nSSP\nData Interface\nERROR 02\nFILE NOT FOUND : Terminal_Data.txt\n"
            "Now Settle(Bus)\n0,,B\nNow Settle(Metro)\n0,,M\n");
  EXPECT_EQ(list_Dir(dir_.path()), (std::vector<std::string>{"Clock.txt", kBus_File, kMetro_File}));
  EXPECT_EQ(read_File(file(kBus_File)), "0,,B");
  EXPECT_EQ(read_File(file(kMetro_File)), "0,,M");
}

// However the loop ends, the server no longer runs and the marker goes.
TEST_F(Server_Faults, TheLoopTakesTheMarkerAwayWhenItEnds) {
  struct Case {
    const char* how;
    bool by_Stop;
    std::string console;
    std::vector<int> slept;
  };
  const std::string pass = std::string("time:201412131830\n") + kHold_Lines;
  // In the second case the clock vanishes during the second pass's sleep, after that pass has read
  // it. The pass therefore still prints its hold lines, and the third pass reports the missing
  // clock and pauses 5000 ms, giving 1000, 1000, 5000.
  const Case cases[] = {
      {"stopped in the second pass", true, "TimeChecker\n" + pass + "time:201412131830\n", {1000, 1000}},
      {"clock gone in the second pass",
       false,
       "TimeChecker\n" + pass + "time:201412131830\n" + kHold_Lines + "ERROR 01\nFILE NOT FOUND : Clock.txt\n",
       {1000, 1000, 5000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // The first case leaves SIGINT pending, which would end the second case's loop at once.
    request_Stop(0);
    write_File(file("Clock.txt"), "201412131830");
    test_support::Captured_Stream out;
    std::vector<int> slept;
    int passes = 0;
    Sleep_Function sleep = [&](int milliseconds) {
      slept.push_back(milliseconds);
      // The short circuit keeps the 5000 ms pause out of the count, so the steps below run once,
      // in the sleep of the second pass, when the first pass has already made its marker.
      if (milliseconds != 1000 || ++passes != 2) return;
      EXPECT_EQ(read_File(file("OK.txt")), "") << "the first pass made the marker";
      if (c.by_Stop) request_Stop(SIGINT);
      if (!c.by_Stop) std::remove(file("Clock.txt").c_str());
    };
    TimeChecker(out.get(), sleep);
    EXPECT_EQ(out.text(), c.console);
    EXPECT_EQ(slept, c.slept);
    // The loop leaves the request standing when it ends, so the caller can still tell which signal
    // stopped it; a missing clock leaves 0.
    EXPECT_EQ(stop_Requested(), c.by_Stop ? SIGINT : 0);
    EXPECT_FALSE(file_Exists(file("OK.txt")));
  }
}

// ---------------------------------------------------------------------------
// Whatever stands at OK.txt

// The kind of entry at `path`, a link not followed.
std::string kind_Of(const std::string& path) {
  struct stat info;
  // With lstat a dangling link is reported as a link, where stat would follow it and fail.
  if (::lstat(path.c_str(), &info) != 0) return "missing";
  if (S_ISLNK(info.st_mode)) return "link";
  if (S_ISDIR(info.st_mode)) return "directory";
  if (S_ISFIFO(info.st_mode)) return "fifo";
  return S_ISREG(info.st_mode) ? "file" : "other";
}

TEST_F(Server_Faults, OKTxtBecomesAnEmptyRegularFileWithoutWritingThroughWhatWasThere) {
  Temp_Dir outside;
  const std::string target = outside.file("target");
  struct Case {
    const char* what;
    void (*plant)(const std::string& marker, const std::string& target);
    const char* console_Tail;  // after the pass's own lines
    const char* kind_After;
  };
  // The first four entries must give way to a new empty file. The second name is the subtle one:
  // it looks like a regular file, yet emptying it in place would empty the target as well. A
  // directory stays where it is and earns the console message, and the pass still returns true.
  const Case cases[] = {
      {"a link to a file elsewhere",
       [](const std::string& marker, const std::string& to) { ASSERT_EQ(::symlink(to.c_str(), marker.c_str()), 0); },
       "", "file"},
      {"a dangling link",
       [](const std::string& marker, const std::string& to) {
         ASSERT_EQ(::symlink((to + ".none").c_str(), marker.c_str()), 0);
       },
       "", "file"},
      {"a FIFO", [](const std::string& marker, const std::string&) { ASSERT_EQ(::mkfifo(marker.c_str(), 0644), 0); },
       "", "file"},
      {"a second name of a file elsewhere",
       [](const std::string& marker, const std::string& to) { ASSERT_EQ(::link(to.c_str(), marker.c_str()), 0); }, "",
       "file"},
      {"a directory",
       [](const std::string& marker, const std::string&) { ASSERT_EQ(::mkdir(marker.c_str(), 0755), 0); },
       "FILE NOT WRITTEN : OK.txt\n", "directory"},
  };
  write_File(file("Clock.txt"), "201412131830");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The target is written afresh for each case, so damage done in one cannot carry over into the
    // next.
    write_File(target, "not the marker's");
    c.plant(file("OK.txt"), target);
    Clock_Loop_State state;
    test_support::Captured_Stream out;
    EXPECT_TRUE(run_Pass(state, out.get(), sleeper_.function()));
    EXPECT_EQ(out.text(), std::string("time:201412131830\n") + kHold_Lines + c.console_Tail);
    EXPECT_EQ(kind_Of(file("OK.txt")), c.kind_After);
    if (std::string(c.kind_After) == "file") {
      EXPECT_EQ(read_File(file("OK.txt")), "");
    }
    EXPECT_EQ(read_File(target), "not the marker's");
    EXPECT_EQ(list_Dir(dir_.path()), (std::vector<std::string>{"Clock.txt", "OK.txt"})) << "no temporary file left";
    std::remove(file("OK.txt").c_str());
  }
}

TEST_F(Server_Faults, AMarkerOfItsOwnIsEmptiedInPlaceAndNeverGoesAway) {
  write_File(file("Clock.txt"), "201412131830");
  write_File(file("OK.txt"), "left over");
  struct stat before;
  ASSERT_EQ(::stat(file("OK.txt").c_str(), &before), 0);
  Clock_Loop_State state;
  EXPECT_TRUE(run_Pass(state, out_.get(), sleeper_.function()));
  struct stat after;
  ASSERT_EQ(::stat(file("OK.txt").c_str(), &after), 0);
  // An unchanged inode number shows that the same file was emptied. This is the counterpart of the
  // test above, where a file with a second name has to be replaced.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the marker was replaced rather than emptied";
  EXPECT_EQ(after.st_size, 0);
}

}  // namespace
