// Faults, end to end: the real programs killed with SIGKILL at random
// moments (a fixed seed, so every run kills at the same points), restarted,
// and their files checked afterwards.
//
// - The terminal, driven through a pipe tag after tag while the clock moves
//   on, is killed between and in the middle of tags (at the menu, while it
//   reads the logs, while it writes them). Both logs must only ever hold
//   whole lines, each tag in both or in neither, and each restarted
//   terminal must carry on from them: the card's balance after every tag is
//   the one before less the fee of the day's log line, and each terminal's
//   daily counts run 1, 2, 3 ...
// - The server is killed during the settlement of a day of 2,000,000 tags.
//   Each settlement file is at every moment absent, or holds its old bytes,
//   or the whole new content; a server restarted at 00:00 settles the day
//   to the same files and leaves no temporary file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Test_Support.h"

namespace {

using namespace std::chrono_literals;
using test_support::read_File;
using test_support::Temp_Dir;

// Replaces dir/Clock.txt with `time` through a rename, so that no program
// ever reads a half-written clock.
void set_Clock(const std::string& dir, const std::string& time) {
  std::string temp = dir + "/.Clock.txt.next";
  test_support::write_File(temp, time);
  ASSERT_EQ(::rename(temp.c_str(), (dir + "/Clock.txt").c_str()), 0);
}

// YYYYMMDDHHMM of `minutes` after 2014-12-12 06:00.
std::string clock_Text(long minutes) {
  std::tm start{};
  start.tm_year = 2014 - 1900;
  start.tm_mon = 11;
  start.tm_mday = 12;
  start.tm_hour = 6;
  std::time_t at = ::timegm(&start) + minutes * 60;
  std::tm now{};
  ::gmtime_r(&at, &now);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M", &now);
  return text;
}

// ---------------------------------------------------------------------------
// Trip-log lines

using test_support::Logged_Line;
using test_support::same_Tag;

// The lines of the trip log at `path` (test_support::whole_Lines).
std::vector<Logged_Line> whole_Lines(const std::string& path) {
  return test_support::whole_Lines(read_File(path), path);
}

// ---------------------------------------------------------------------------
// The terminal under SIGKILL

// How often `word` occurs in `text`.
int count_Of(const std::string& text, const std::string& word) {
  int found = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++found;
  return found;
}

// Waits until the terminal's console shows `passes` ended passes.
bool wait_For_Passes(const std::string& console, int passes) {
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (count_Of(read_File(console), "\n\n\n\n\nhere") >= passes) return true;
    std::this_thread::sleep_for(200us);
  }
  return false;
}

// The menu input of a tag at `place`: 0 the bus, 1 to 5 a station.
std::string menu_Input(int place) { return place == 0 ? "2\n" : "1\n" + std::to_string(place) + "\n"; }

TEST(Terminal_Killed, LeavesWholeLinesAndARestartCarriesOnFromTheLogs) {
  Temp_Dir work;
  Temp_Dir consoles;
  test_support::write_File(work.file("OK.txt"), "");
  std::mt19937 random(20141212);
  auto uniform = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  long minutes = 0;
  int sent = 0;       // tags whose whole input reached the terminal
  int completed = 0;  // tags whose pass was seen to end
  constexpr int kLives = 120;
  for (int life = 0; life < kLives; ++life) {
    std::string console = consoles.file("console_" + std::to_string(life));
    test_support::Background_Process terminal(TERMINAL_BIN, work.path(), console);
    int tags = uniform(0, 6);
    // How this life ends: 0 killed at the menu in the middle of a metro
    // tag, 1 killed a random moment after a tag's input, 2 input closed.
    int ending = uniform(0, 2);
    int done_Here = 0;
    for (int tag = 0; tag < tags; ++tag) {
      minutes += uniform(1, 150);
      set_Clock(work.path(), clock_Text(minutes));
      terminal.send(menu_Input(uniform(0, 5)));
      ++sent;
      bool last = tag == tags - 1;
      if (last && ending == 1) break;
      ASSERT_TRUE(wait_For_Passes(console, ++done_Here)) << "life " << life << ", tag " << tag;
      ++completed;
    }
    if (ending == 0) {
      terminal.send("1\n");
      std::this_thread::sleep_for(std::chrono::microseconds(uniform(0, 300)));
    }
    if (ending == 1) std::this_thread::sleep_for(std::chrono::microseconds(uniform(0, 800)));
    if (ending == 2) {
      terminal.close_Input();
      EXPECT_EQ(terminal.wait_Exit(20s), 0) << "life " << life;
    } else {
      int status = terminal.kill_Now();
      EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "life " << life;
    }
  }
  // The last life may have been killed in the middle of a tag: a terminal
  // started once more finds the tag's journal and makes it whole or absent.
  {
    test_support::Run_Options last;
    last.dir = work.path();
    EXPECT_EQ(test_support::run_Program(TERMINAL_BIN, last).exit_Status, 0);
  }
  EXPECT_EQ(read_File(work.file("Card_Data.journal")), "") << "a tag left in the journal";

  std::vector<Logged_Line> card = whole_Lines(work.file("Card_Data.txt"));
  std::vector<Logged_Line> days;
  for (const std::string& name : test_support::list_Dir(work.path())) {
    if (name.rfind("Terminal_Data_", 0) != 0) continue;
    std::vector<Logged_Line> day = whole_Lines(work.file(name));
    std::map<char, long long> counts;
    for (const Logged_Line& line : day) {
      EXPECT_EQ(line.time.substr(0, 8), name.substr(14, 8)) << name;
      EXPECT_EQ(line.count, ++counts[line.terminal]) << name << ": terminal " << line.terminal;
    }
    days.insert(days.end(), day.begin(), day.end());
  }
  EXPECT_LE(static_cast<std::size_t>(completed), card.size());
  EXPECT_LE(card.size(), static_cast<std::size_t>(sent));
  ASSERT_GT(completed, 100) << "too few tags to say anything";

  // Every card line has its daily line, in the same order, whatever the
  // kills cut short: a tag is in both logs or in neither.
  ASSERT_EQ(card.size(), days.size()) << "a tag is in one log only";
  long long balance = 1000000;
  for (std::size_t i = 0; i < card.size(); ++i) {
    ASSERT_TRUE(same_Tag(card[i], days[i])) << "card line " << i << " has no daily line";
    EXPECT_GE(days[i].amount, 0) << "card line " << i;
    EXPECT_EQ(card[i].amount, balance - days[i].amount) << "card line " << i << ": the balance does not follow";
    balance = card[i].amount;
  }
}

// ---------------------------------------------------------------------------
// The server under SIGKILL

// 500,000 bus rides (1050 on, 0 off) and 500,000 metro rides (1050 on, 200
// off) on 12 December 2014, the last ride of each at the end of the day.
// Each ride is a journey of its own: bus 500000 x 1050, metro 500000 x 1250.
constexpr int kRides = 500000;
const char* const kDay_Bus = "525000000,201412122320,B";
const char* const kDay_Metro = "625000000,201412122350,M";

void write_Large_Day(const std::string& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  const std::string block =
      "201412120800,B,1,1050,0_1 \r\n201412120820,B,0,0,0_2 \r\n"
      "201412120900,M,1,1050,1_1 \r\n201412120920,M,0,200,3_1 \r\n";
  for (int i = 1; i < kRides; ++i) file << block;
  file << "201412122300,B,1,1050,0_1 \r\n201412122320,B,0,0,0_2 \r\n"
          "201412122330,M,1,1050,1_1 \r\n201412122350,M,0,200,3_1 \r\n";
  ASSERT_TRUE(file.good());
}

const char* const kLog = "Terminal_Data_20141212.txt";
const char* const kBus_File = "Settled_Bus_Fee_20141212.txt";
const char* const kMetro_File = "Settled_Metro_Fee_20141212.txt";

// Runs the server until its first pass has ended (OK.txt appears), then
// kills it; returns how long the pass took.
std::chrono::milliseconds settle_Once(const Temp_Dir& work, const Temp_Dir& consoles) {
  std::remove(work.file("OK.txt").c_str());
  auto started = std::chrono::steady_clock::now();
  test_support::Background_Process server(SERVER_BIN, work.path(), consoles.file("server"));
  EXPECT_TRUE(test_support::wait_For_File(work.file("OK.txt"), 120s)) << "the settlement did not end";
  auto took = std::chrono::steady_clock::now() - started;
  server.kill_Now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(took);
}

const std::vector<std::string> kSettled_Dir = {
    ".settlement_server.lock", "Clock.txt", "OK.txt", kBus_File, kMetro_File, kLog};

TEST(Server_Killed, SettlementFilesAreWholeOrUntouchedAndARestartSettlesAgain) {
  Temp_Dir work;
  Temp_Dir consoles;
  set_Clock(work.path(), "201412130000");
  write_Large_Day(work.file(kLog));

  std::chrono::milliseconds pass = settle_Once(work, consoles);
  EXPECT_EQ(read_File(work.file(kBus_File)), kDay_Bus);
  EXPECT_EQ(read_File(work.file(kMetro_File)), kDay_Metro);
  EXPECT_EQ(test_support::list_Dir(work.path()), kSettled_Dir);

  // Killed lives: from the end of the pass sleep to the end of the pass,
  // over files that are absent or hold an older settlement.
  std::mt19937 random(20141213);
  const long long from = 900;
  const long long to = std::max<long long>(from + 1, pass.count() + 50);
  const std::map<std::string, std::string> old_Content = {{kBus_File, "1,201412120000,B"},
                                                          {kMetro_File, "2,201412120000,M"}};
  for (int life = 0; life < 8; ++life) {
    SCOPED_TRACE("life " + std::to_string(life));
    bool absent = life % 2 == 0;
    for (const auto& [name, bytes] : old_Content) {
      if (absent) std::remove(work.file(name).c_str());
      if (!absent) test_support::write_File(work.file(name), bytes);
    }
    long long kill_At = std::uniform_int_distribution<long long>(from, to)(random);
    {
      test_support::Background_Process server(SERVER_BIN, work.path(), consoles.file("server"));
      std::this_thread::sleep_for(std::chrono::milliseconds(kill_At));
      server.kill_Now();
    }
    for (const auto& [name, bytes] : old_Content) {
      std::string now = read_File(work.file(name));
      std::string before = absent ? "<missing>" : bytes;
      std::string settled = name == kBus_File ? kDay_Bus : kDay_Metro;
      EXPECT_TRUE(now == before || now == settled) << name << " holds " << now;
    }
  }

  pass = settle_Once(work, consoles);
  EXPECT_EQ(read_File(work.file(kBus_File)), kDay_Bus);
  EXPECT_EQ(read_File(work.file(kMetro_File)), kDay_Metro);
  EXPECT_EQ(test_support::list_Dir(work.path()), kSettled_Dir);
}

// A server killed at the worst moment, its new settlement file written in
// full under a temporary name but not yet renamed (the library kill_At_Rename,
// preloaded, raises SIGKILL in place of the rename): the old file is still
// there, and the next completed settlement leaves no temporary file behind.
TEST(Server_Killed, AtTheRenameLeavesTheOldFileAndTheRestartLeavesNoTemporaryFile) {
  Temp_Dir work;
  Temp_Dir consoles;
  set_Clock(work.path(), "201412130000");
  test_support::write_File(work.file(kLog), "201412120800,B,1,1050,0_1 \r\n201412120820,B,0,0,0_2 \r\n");
  test_support::write_File(work.file(kBus_File), "1,201412120000,B");

  // LD_PRELOAD cannot name a library whose path holds a blank.
  std::string preload = "LD_PRELOAD=" + test_support::runnable_Copy(KILL_AT_RENAME);
  pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(work.path().c_str()) != 0) _exit(126);
    int out = ::open(consoles.file("killed").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) _exit(124);
    char* argv[] = {const_cast<char*>(SERVER_BIN), nullptr};
    // The sanitizers' runtime must otherwise come first among the libraries.
    char order[] = "ASAN_OPTIONS=verify_asan_link_order=0";
    char* envp[] = {preload.data(), order, nullptr};
    ::execve(SERVER_BIN, argv, envp);
    _exit(127);
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) ::kill(child, SIGKILL);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << read_File(consoles.file("killed"));
  EXPECT_EQ(read_File(work.file(kBus_File)), "1,201412120000,B");
  EXPECT_FALSE(test_support::file_Exists(work.file(kMetro_File)));

  settle_Once(work, consoles);
  EXPECT_EQ(read_File(work.file(kBus_File)), "1050,201412120820,B");
  EXPECT_EQ(read_File(work.file(kMetro_File)), "0,,M");
  EXPECT_EQ(test_support::list_Dir(work.path()), kSettled_Dir);
}

}  // namespace
