// The real settlement_server in a fresh directory: its first pass is over
// when OK.txt appears (the program flushes its console before it creates
// the marker), then it is stopped and its whole console and files are
// compared. The program's 1000 ms pass sleep and 5000 ms pauses are real.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Test_Support.h"

namespace {

using namespace std::chrono_literals;
using test_support::Background_Process;
using test_support::list_Dir;
using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;

// The server's lock file, which stays in the directory (empty) for the next
// server to lock.
const char* const kLock = ".settlement_server.lock";

const char* const kWorked_Example_Log =
    "201412120800,B,1,1050,0_1 \r\n"
    "201412120820,B,0,0,0_2 \r\n"
    "201412120830,M,1,0,1_1 \r\n"
    "201412120850,M,0,600,2_1 \r\n"
    "201412121800,M,1,1050,2_2 \r\n"
    "201412121820,M,0,0,1_2";  // the last line without its line end

// Starts the server in `work`, waits for the end of its first pass and
// stops it; returns its console output.
std::string first_Pass(const Temp_Dir& work, std::chrono::milliseconds timeout) {
  Temp_Dir console;
  std::string console_File = console.file("stdout");
  Background_Process server(SERVER_BIN, work.path(), console_File);
  bool ended = test_support::wait_For_File(work.file("OK.txt"), timeout);
  server.kill_Now();
  EXPECT_TRUE(ended) << "no OK.txt";
  return read_File(console_File);
}

TEST(Settlement_Server, MidnightPassSettlesThePreviousDay) {
  Temp_Dir work;
  write_File(work.file("Clock.txt"), "201412130000\r\n");
  write_File(work.file("Terminal_Data_20141212.txt"), kWorked_Example_Log);
  EXPECT_EQ(first_Pass(work, 10s),
            "TimeChecker\n"
            "time:201412130000\n"
            "SSP\n"
            "Data Interface\n"
            "Now Settle(Bus)\n"
            "641,201412120820,B\n"
            "Now Settle(Metro)\n"
            "2058,201412121820,M\n");
  EXPECT_EQ(read_File(work.file("Settled_Bus_Fee_20141212.txt")), "641,201412120820,B");
  EXPECT_EQ(read_File(work.file("Settled_Metro_Fee_20141212.txt")), "2058,201412121820,M");
  EXPECT_EQ(read_File(work.file("OK.txt")), "");
  EXPECT_EQ(list_Dir(work.path()),
            (std::vector<std::string>{kLock, "Clock.txt", "OK.txt", "Settled_Bus_Fee_20141212.txt",
                                      "Settled_Metro_Fee_20141212.txt", "Terminal_Data_20141212.txt"}));
}

TEST(Settlement_Server, OrdinaryPassWritesNoSettlementFile) {
  Temp_Dir work;
  write_File(work.file("Clock.txt"), "201412131830");
  write_File(work.file("Terminal_Data_20141212.txt"), kWorked_Example_Log);
  EXPECT_EQ(first_Pass(work, 10s),
            "TimeChecker\n"
            "time:201412131830\n"
            "Bus Company : get hold\n"
            "Metro Company : get hold\n");
  EXPECT_EQ(read_File(work.file("OK.txt")), "");
  EXPECT_EQ(list_Dir(work.path()),
            (std::vector<std::string>{kLock, "Clock.txt", "OK.txt", "Terminal_Data_20141212.txt"}));
}

TEST(Settlement_Server, MissingPreviousDayLogStillWritesTheFilesUnderThePreviousDate) {
  Temp_Dir work;
  write_File(work.file("Clock.txt"), "201403010000");
  EXPECT_EQ(first_Pass(work, 20s),
            "TimeChecker\n"
            "time:201403010000\n"
            "SSP\n"
            "Data Interface\n"
            "ERROR 02\n"
            "FILE NOT FOUND : Terminal_Data.txt\n"
            "Now Settle(Bus)\n"
            "0,,B\n"
            "Now Settle(Metro)\n"
            "0,,M\n");
  EXPECT_EQ(read_File(work.file("Settled_Bus_Fee_20140228.txt")), "0,,B");
  EXPECT_EQ(read_File(work.file("Settled_Metro_Fee_20140228.txt")), "0,,M");
  EXPECT_EQ(list_Dir(work.path()),
            (std::vector<std::string>{kLock, "Clock.txt", "OK.txt", "Settled_Bus_Fee_20140228.txt",
                                      "Settled_Metro_Fee_20140228.txt"}));
}

TEST(Settlement_Server, MissingClockEndsTheProgramWithStatusZeroAfterThePause) {
  Temp_Dir work;
  auto started = std::chrono::steady_clock::now();
  test_support::Run_Options options;
  options.dir = work.path();
  options.timeout = 20s;
  test_support::Run_Result run = test_support::run_Program(SERVER_BIN, options);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(run.timed_Out);
  EXPECT_EQ(run.exit_Status, 0);
  EXPECT_EQ(run.out, "TimeChecker\nERROR 01\nFILE NOT FOUND : Clock.txt\n");
  EXPECT_EQ(run.err, "");
  EXPECT_GE(took, 4900ms) << "the 5000 ms pause before the end";
  EXPECT_EQ(list_Dir(work.path()), std::vector<std::string>{kLock});
}

}  // namespace
