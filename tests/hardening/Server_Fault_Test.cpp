// The real settlement server under an operator's ordinary faults, each in a
// fresh directory: a read error in the middle of the previous day's log,
// a directory, FIFO or device in place of that log or of Clock.txt, a clock
// caught empty while it is rewritten in place, links and FIFOs planted at
// the names the server writes, a file size limit, a second server in the
// same directory, and the stop signals. Every case compares the server's
// whole console, how it ended and every entry of the directory afterwards
// (and of a directory outside that planted links point to).
//
// The server sleeps 1000 ms per pass, so each case runs only a few passes:
// it waits until the console shows the passes it needs and then stops the
// server with a signal. A pass that the stop abandons has written only its
// first lines (the time line or the clock's error lines) and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Console_Texts.h"
#include "Test_Support.h"

namespace {

using namespace std::chrono_literals;
using test_support::Temp_Dir;
using test_support::write_File;

const std::string kStart = "TimeChecker\n";
const std::string kHold = "Bus Company : get hold\nMetro Company : get hold\n";
const std::string kLock = ".settlement_server.lock";
const std::string kLog = "Terminal_Data_20141212.txt";
const std::string kBus_File = "Settled_Bus_Fee_20141212.txt";
const std::string kMetro_File = "Settled_Metro_Fee_20141212.txt";
const std::string kRide = "201412120800,B,1,1050,0_1 \r\n201412120820,B,0,0,0_2 \r\n";
const std::string kOld_Bus = "1,201412120000,B";
const std::string kOld_Metro = "2,201412120000,M";

// ---------------------------------------------------------------------------
// The server as a child process

struct Start_Options {
  std::vector<std::string> env;  // the whole environment; empty by default
  rlim_t file_Size_Limit = RLIM_INFINITY;
  bool hangup_Ignored = false;  // started as nohup starts it
};

// The server running in `dir`, its console (standard output and error) a
// pipe that the test drains, killed with SIGKILL if it still runs when the
// object goes. `before_Exec`, when given, runs once the child exists and
// before it starts the server, with the child's process id.
class Server {
 public:
  Server(const std::string& dir, const Start_Options& options = {},
         const std::function<void(pid_t)>& before_Exec = {}) {
    int gate[2];
    int console[2];
    if (::pipe2(gate, O_CLOEXEC) != 0 || ::pipe2(console, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    std::vector<std::string> env = options.env;
    // The sanitizers' runtime would otherwise insist on coming first.
    if (!env.empty()) env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      char go = 0;
      if (::read(gate[0], &go, 1) != 1 || ::chdir(dir.c_str()) != 0) _exit(126);
      int in = ::open("/dev/null", O_RDONLY);
      if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(console[1], 1) < 0 || ::dup2(console[1], 2) < 0) _exit(125);
      for (int stop : {SIGINT, SIGTERM, SIGHUP}) ::signal(stop, SIG_DFL);
      if (options.hangup_Ignored) ::signal(SIGHUP, SIG_IGN);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      rlimit limit{options.file_Size_Limit, options.file_Size_Limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(124);
      char* argv[] = {const_cast<char*>(SERVER_BIN), nullptr};
      ::execve(SERVER_BIN, argv, envp.data());
      _exit(127);
    }
    ::close(gate[0]);
    ::close(console[1]);
    console_ = console[0];
    ::fcntl(console_, F_SETFL, O_NONBLOCK);
    if (before_Exec) before_Exec(pid_);
    EXPECT_EQ(::write(gate[1], "g", 1), 1);
    ::close(gate[1]);
  }

  ~Server() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (console_ >= 0) ::close(console_);
  }

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Everything the server has written to its console so far.
  const std::string& console() {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(console_, buffer, sizeof buffer)) > 0) text_.append(buffer, static_cast<std::size_t>(got));
    return text_;
  }

  // Waits until the console starts with `text`; returns whether it does.
  bool wait_For_Console(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (console().size() < text.size() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(2ms);
    }
    return console().starts_with(text);
  }

  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  void signal(int signal_Number) const {
    if (pid_ > 0) ::kill(pid_, signal_Number);
  }

  // Sends `signal` (none for 0) and waits for the server to end, up to
  // `timeout`. Returns its wait status, or -1 when it did not end in time
  // (it is then killed).
  int stop(int signal, std::chrono::milliseconds timeout = 10s) {
    if (pid_ <= 0) return -1;
    if (signal != 0) ::kill(pid_, signal);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(2ms);
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int console_ = -1;
  std::string text_;
};

bool ended_By(int status, int signal) { return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal; }

bool exited_With(int status, int code) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

// ---------------------------------------------------------------------------
// What a run left behind

// One pass of the server on the console: what it writes before its
// 1000 ms sleep and what after.
struct Pass {
  std::string head;
  std::string rest;
};

// True when `console` is the start line, then one or more whole passes of
// `cycle` in turn (the first of them first), then, when `abandoned` is
// set, the head of the next one, which a stop abandoned in its sleep.
bool is_Passes(const std::string& console, const std::vector<Pass>& cycle, bool abandoned) {
  std::string expected = kStart;
  for (std::size_t i = 0; expected.size() < console.size() + 1; ++i) {
    const Pass& pass = cycle[i % cycle.size()];
    if (i > 0 && !abandoned && console == expected) return true;
    if (i > 0 && abandoned && console == expected + pass.head) return true;
    expected += pass.head + pass.rest;
  }
  return false;
}

// As is_Passes, with or without an abandoned pass: a stop sent as soon as
// a pass has ended may come before the next pass has begun.
bool is_Stopped_Passes(const std::string& console, const std::vector<Pass>& cycle) {
  return is_Passes(console, cycle, false) || is_Passes(console, cycle, true);
}

// Every entry of `dir`: a file as "file:" and its bytes (a long one by its
// length), a link as "link:" and its target, "fifo", "directory".
using Entries = std::map<std::string, std::string>;

Entries entries_In(const std::string& dir) {
  Entries entries;
  for (const std::string& name : test_support::list_Dir(dir)) {
    std::string path = dir + "/" + name;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
      entries[name] = "gone";
    } else if (S_ISLNK(info.st_mode)) {
      char target[4096];
      ssize_t length = ::readlink(path.c_str(), target, sizeof target);
      entries[name] = "link:" + std::string(target, static_cast<std::size_t>(length < 0 ? 0 : length));
    } else if (S_ISFIFO(info.st_mode)) {
      entries[name] = "fifo";
    } else if (S_ISDIR(info.st_mode)) {
      entries[name] = "directory";
    } else if (info.st_size > 4096) {
      entries[name] = "file of " + std::to_string(info.st_size) + " bytes";
    } else {
      entries[name] = "file:" + test_support::read_File(path);
    }
  }
  return entries;
}

std::string file(const std::string& bytes) { return "file:" + bytes; }

// The console of a midnight pass over a previous-day log it cannot read.
Pass unreadable_Log_Pass() {
  return {"time:201412130000\n", "SSP\nData Interface\nERROR 05\nREAD ERROR : Terminal_Data_20141212.txt\n" + kHold};
}

// ---------------------------------------------------------------------------
// A previous-day log that cannot be read whole

// One bus ride in two lines of exactly 32 bytes each, so that a number of
// rides fills a whole number of 1 MiB blocks.
const std::string kRide_Of_32_Byte_Lines = "201412120800,B,1,1050,0_10000 \r\n201412120820,B,0,0,0_10000000 \r\n";
static_assert((1 << 20) % 64 == 0);

// A read error at the second 1 MiB of the log, which holds 2 MiB of rides:
// the first half alone would be a day of half the receipts. The old files
// stay and nothing is settled.
TEST(Server_Under_Faults, AReadErrorInThePreviousDayLogSettlesNothing) {
  ASSERT_EQ(kRide_Of_32_Byte_Lines.size(), 64u);
  Temp_Dir work;
  write_File(work.file("Clock.txt"), "201412130000");
  std::string day;
  for (int i = 0; i < (2 << 20) / 64; ++i) day += kRide_Of_32_Byte_Lines;
  day += "201412122330,M,1,1050,1_1 \r\n";
  write_File(work.file(kLog), day);
  write_File(work.file(kBus_File), kOld_Bus);
  write_File(work.file(kMetro_File), kOld_Metro);
  Server server(work.path(), {test_support::eio_Environment(FAULT_INJECT_LIB, kLog, 1 << 20)});
  Pass pass = unreadable_Log_Pass();
  EXPECT_TRUE(server.wait_For_Console(kStart + pass.head + pass.rest, 30s)) << server.console();
  EXPECT_TRUE(ended_By(server.stop(SIGTERM), SIGTERM));
  EXPECT_TRUE(is_Stopped_Passes(server.console(), {pass})) << server.console();
  EXPECT_EQ(entries_In(work.path()), (Entries{{kLock, file("")},
                                              {"Clock.txt", file("201412130000")},
                                              {kLog, "file of " + std::to_string(day.size()) + " bytes"},
                                              {kBus_File, file(kOld_Bus)},
                                              {kMetro_File, file(kOld_Metro)}}));
}

// Something at the log's name that is no regular file: a directory, a FIFO
// (which would block a reader), a device (endless or endlessly long).
struct Odd_Entry {
  const char* name;
  std::function<void(const std::string& path)> make;
  std::string entry;  // as entries_In shows it
};

void PrintTo(const Odd_Entry& entry, std::ostream* out) { *out << entry.name; }

std::vector<Odd_Entry> odd_Entries() {
  return {
      {"Directory", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }, "directory"},
      {"Fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, "fifo"},
      {"LinkToDevZero", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
       "link:/dev/zero"},
      {"LinkToDevUrandom", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/urandom", path.c_str()), 0); },
       "link:/dev/urandom"},
  };
}

class Odd_Log : public ::testing::TestWithParam<Odd_Entry> {};

TEST_P(Odd_Log, SettlesNothingAndTheServerGoesOn) {
  Temp_Dir work;
  write_File(work.file("Clock.txt"), "201412130000");
  GetParam().make(work.file(kLog));
  write_File(work.file(kBus_File), kOld_Bus);
  Server server(work.path());
  Pass pass = unreadable_Log_Pass();
  EXPECT_TRUE(server.wait_For_Console(kStart + pass.head + pass.rest, 30s)) << server.console();
  EXPECT_TRUE(ended_By(server.stop(SIGTERM), SIGTERM));
  EXPECT_TRUE(is_Stopped_Passes(server.console(), {pass})) << server.console();
  EXPECT_EQ(entries_In(work.path()), (Entries{{kLock, file("")},
                                              {"Clock.txt", file("201412130000")},
                                              {kLog, GetParam().entry},
                                              {kBus_File, file(kOld_Bus)}}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Odd_Log, ::testing::ValuesIn(odd_Entries()),
                         [](const ::testing::TestParamInfo<Odd_Entry>& param) { return param.param.name; });

// ---------------------------------------------------------------------------
// The clock

// A clock that is no regular file is a missing clock: the server ends with
// status 0 after its pause, and the marker a killed server left goes too.
class Odd_Clock : public ::testing::TestWithParam<Odd_Entry> {};

TEST_P(Odd_Clock, EndsTheServerAsAMissingClockDoes) {
  Temp_Dir work;
  GetParam().make(work.file("Clock.txt"));
  write_File(work.file("OK.txt"), "");
  Server server(work.path());
  EXPECT_TRUE(exited_With(server.stop(0, 20s), 0));
  EXPECT_EQ(server.console(), kStart + "ERROR 01\nFILE NOT FOUND : Clock.txt\n");
  EXPECT_EQ(entries_In(work.path()), (Entries{{kLock, file("")}, {"Clock.txt", GetParam().entry}}));
}

// The same odd entries but the endless devices, which are no clock either.
std::vector<Odd_Entry> odd_Clocks() {
  std::vector<Odd_Entry> entries = odd_Entries();
  entries.pop_back();
  return entries;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Odd_Clock, ::testing::ValuesIn(odd_Clocks()),
                         [](const ::testing::TestParamInfo<Odd_Entry>& param) { return param.param.name; });

// Every other reading finds the clock, rewritten in place, empty (the
// preload CLOCK_FLICKER). The pass that finds it empty says so and settles
// nothing; none starts a settlement at 10:30.
TEST(Server_Under_Faults, AClockCaughtEmptyWhileRewrittenStartsNoSettlement) {
  Temp_Dir work;
  write_File(work.file("Clock.txt"), "201412131030");
  write_File(work.file(kLog), kRide);
  // LD_PRELOAD cannot name a library whose path holds a blank.
  Server server(work.path(), {{"LD_PRELOAD=" + test_support::runnable_Copy(CLOCK_FLICKER)}});
  const Pass empty{"ERROR 03\nFILE IS EMPTY : Clock.txt\n", kHold};
  const Pass whole{"time:201412131030\n", kHold};
  EXPECT_TRUE(server.wait_For_Console(kStart + empty.head + empty.rest + whole.head + whole.rest, 20s))
      << server.console();
  EXPECT_TRUE(ended_By(server.stop(SIGTERM), SIGTERM));
  EXPECT_TRUE(is_Stopped_Passes(server.console(), {empty, whole})) << server.console();
  EXPECT_EQ(entries_In(work.path()),
            (Entries{{kLock, file("")}, {"Clock.txt", file("201412131030")}, {kLog, file(kRide)}}));
}

// ---------------------------------------------------------------------------
// Memory running out

// Memory runs out in the midnight settlement: once the server has read the
// first block of the previous day's log, every operator new fails (the
// preload FAULT_INJECT_LIB). The server takes its marker away, says why it
// stops and ends with status 3: no terminal goes on charging tags while no
// server runs, and no settlement file or temporary file is left.
TEST(Server_Under_Faults, MemoryRunningOutAtMidnightStopsTheServerWithoutItsMarker) {
  Temp_Dir work;
  write_File(work.file("Clock.txt"), "201412122359");
  write_File(work.file(kLog), kRide);
  Server server(work.path(), {test_support::no_Memory_Environment(FAULT_INJECT_LIB, kLog, 0)});
  const Pass evening{"time:201412122359\n", kHold};
  ASSERT_TRUE(server.wait_For_Console(kStart + evening.head + evening.rest, 10s)) << server.console();
  ASSERT_TRUE(test_support::wait_For_File(work.file("OK.txt"), 5s));
  // Set as scripts/set_clock.sh sets it, in one rename.
  write_File(work.file("clock.new"), "201412130000");
  ASSERT_EQ(::rename(work.file("clock.new").c_str(), work.file("Clock.txt").c_str()), 0);
  EXPECT_TRUE(exited_With(server.stop(0, 20s), 3));
  const Pass stopped{"time:201412130000\n", "SSP\nData Interface\nSERVER STOPPED : OUT OF MEMORY\n"};
  std::string console = server.console();
  std::size_t midnight = console.find(stopped.head);
  ASSERT_NE(midnight, std::string::npos) << console;
  EXPECT_TRUE(is_Passes(console.substr(0, midnight), {evening}, false)) << console;
  EXPECT_EQ(console.substr(midnight), stopped.head + stopped.rest);
  EXPECT_EQ(entries_In(work.path()),
            (Entries{{kLock, file("")}, {"Clock.txt", file("201412130000")}, {kLog, file(kRide)}}));
}

// ---------------------------------------------------------------------------
// Writing

const Pass kSettled_Ride{"time:201412130000\n",
                         "SSP\nData Interface\nNow Settle(Bus)\n1050,201412120820,B\nNow Settle(Metro)\n0,,M\n"};

// Links and FIFOs planted at every name the server writes, the temporary
// names of this very process included: nothing outside the directory is
// written, no FIFO blocks the server, and what the server writes ends up
// as regular files of the directory.
TEST(Server_Under_Faults, NothingPlantedAtTheNamesItWritesIsWrittenThrough) {
  Temp_Dir work;
  Temp_Dir outside;
  const std::vector<std::string> targets = {"bus", "old_bus_temporary", "metro", "marker", "marker_temporary", "lock"};
  Entries outside_Before;
  for (const std::string& target : targets) {
    write_File(outside.file(target), "outside");
    outside_Before[target] = file("outside");
  }
  auto plant_Link = [&](const std::string& name, const std::string& target) {
    ASSERT_EQ(::symlink(outside.file(target).c_str(), work.file(name).c_str()), 0) << name;
  };
  write_File(work.file("Clock.txt"), "201412130000");
  write_File(work.file(kLog), kRide);
  plant_Link(kBus_File + ".tmp", "old_bus_temporary");  // the name the server once wrote through
  plant_Link(kMetro_File, "metro");
  plant_Link("OK.txt", "marker");
  plant_Link(kLock, "lock");
  Server server(work.path(), {}, [&](pid_t pid) {
    std::string own = "." + std::to_string(pid) + ".tmp";
    plant_Link("." + kBus_File + own, "bus");
    ASSERT_EQ(::mkfifo(work.file("." + kMetro_File + own).c_str(), 0644), 0);
    plant_Link(".OK.txt" + own, "marker_temporary");
  });
  EXPECT_TRUE(server.wait_For_Console(kStart + kSettled_Ride.head + kSettled_Ride.rest, 20s)) << server.console();
  Entries settled = {{kLock, file("")},
                     {"Clock.txt", file("201412130000")},
                     {kLog, file(kRide)},
                     {kBus_File, file("1050,201412120820,B")},
                     {kBus_File + ".tmp", "link:" + outside.file("old_bus_temporary")},
                     {kMetro_File, file("0,,M")},
                     {"OK.txt", file("")}};
  // The marker is put in place after the pass's console lines are out (a
  // temporary file renamed over the planted link): wait for it, bounded.
  Entries seen = entries_In(work.path());
  for (auto deadline = std::chrono::steady_clock::now() + 5s;
       seen != settled && std::chrono::steady_clock::now() < deadline; seen = entries_In(work.path())) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(seen, settled);
  EXPECT_TRUE(ended_By(server.stop(SIGTERM), SIGTERM));
  EXPECT_TRUE(is_Stopped_Passes(server.console(), {kSettled_Ride})) << server.console();
  settled.erase("OK.txt");
  EXPECT_EQ(entries_In(work.path()), settled);
  EXPECT_EQ(entries_In(outside.path()), outside_Before);
}

// A file size limit of 10 bytes: the bus file's 19 bytes do not fit, the
// metro file's 4 do. The server is not killed (SIGXFSZ), says what it could
// not write, keeps the old bus file and leaves no temporary file.
TEST(Server_Under_Faults, AFileSizeLimitIsAFileNotWrittenAndLeavesTheOldFile) {
  Temp_Dir work;
  write_File(work.file("Clock.txt"), "201412130000");
  write_File(work.file(kLog), kRide);
  write_File(work.file(kBus_File), kOld_Bus);
  Start_Options options;
  options.file_Size_Limit = 10;
  Server server(work.path(), options);
  const Pass pass{"time:201412130000\n",
                  "SSP\nData Interface\nNow Settle(Bus)\n1050,201412120820,B\n"
                  "FILE NOT WRITTEN : Settled_Bus_Fee_20141212.txt\nNow Settle(Metro)\n0,,M\n"};
  EXPECT_TRUE(server.wait_For_Console(kStart + pass.head + pass.rest, 20s)) << server.console();
  EXPECT_TRUE(ended_By(server.stop(SIGTERM), SIGTERM));
  EXPECT_TRUE(is_Stopped_Passes(server.console(), {pass})) << server.console();
  EXPECT_EQ(entries_In(work.path()), (Entries{{kLock, file("")},
                                              {"Clock.txt", file("201412130000")},
                                              {kLog, file(kRide)},
                                              {kBus_File, file(kOld_Bus)},
                                              {kMetro_File, file("0,,M")}}));
}

// ---------------------------------------------------------------------------
// One server per directory, and how it stops

const Pass kOrdinary{"time:201412131830\n", kHold};

// A second server started in `work` ends at once, refused with its one
// line and exit status 1.
void expect_Second_Server_Refused(const Temp_Dir& work) {
  test_support::Run_Options options;
  options.dir = work.path();
  options.timeout = 10s;
  test_support::Run_Result second = test_support::run_Program(SERVER_BIN, options);
  EXPECT_FALSE(second.timed_Out) << "the second server ran on";
  EXPECT_EQ(second.exit_Status, 1);
  EXPECT_EQ(second.out, "ANOTHER SERVER IS RUNNING IN THIS DIRECTORY\n");
  EXPECT_EQ(second.err, "");
}

TEST(Server_Under_Faults, ASecondServerEndsAtOnceAndAKilledOneStopsNoNextOne) {
  Temp_Dir work;
  write_File(work.file("Clock.txt"), "201412131830");
  Server first(work.path());
  ASSERT_TRUE(first.wait_For_Console(kStart + kOrdinary.head + kOrdinary.rest, 10s)) << first.console();
  expect_Second_Server_Refused(work);
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(ended_By(first.stop(SIGKILL), SIGKILL));
  // Killed, it could not flush the head of the pass it was in.
  EXPECT_TRUE(is_Passes(first.console(), {kOrdinary}, false)) << first.console();
  // SIGKILL leaves the marker (nothing can take it away) and the lock
  // file, which binds nobody once its server is gone.
  const Entries killed = {{kLock, file("")}, {"Clock.txt", file("201412131830")}, {"OK.txt", file("")}};
  EXPECT_EQ(entries_In(work.path()), killed);
  Server next(work.path());
  EXPECT_TRUE(next.wait_For_Console(kStart + kOrdinary.head + kOrdinary.rest, 10s)) << next.console();
  EXPECT_TRUE(ended_By(next.stop(SIGTERM), SIGTERM));
  EXPECT_TRUE(is_Stopped_Passes(next.console(), {kOrdinary})) << next.console();
  EXPECT_EQ(entries_In(work.path()), (Entries{{kLock, file("")}, {"Clock.txt", file("201412131830")}}));
}

// What an operator's clean-up of dot files may do to the lock file while a
// server runs, and the directory's entries once that server has stopped.
struct Lock_File_Change {
  const char* name;
  std::function<void(const Temp_Dir& work)> change;
  Entries after;
};

void PrintTo(const Lock_File_Change& change, std::ostream* out) { *out << change.name; }

std::vector<Lock_File_Change> lock_File_Changes() {
  return {
      {"Removed", [](const Temp_Dir& work) { ASSERT_EQ(::unlink(work.file(kLock).c_str()), 0); },
       Entries{{"Clock.txt", file("201412131830")}}},
      {"ReplacedByANewFile",
       [](const Temp_Dir& work) {
         write_File(work.file("new.lock"), "");
         ASSERT_EQ(::rename(work.file("new.lock").c_str(), work.file(kLock).c_str()), 0);
       },
       Entries{{kLock, file("")}, {"Clock.txt", file("201412131830")}}},
  };
}

// One server per directory holds whatever becomes of the lock file: a
// second server still ends at once, and the first runs on with its marker.
class Lock_File_Changed : public ::testing::TestWithParam<Lock_File_Change> {};

TEST_P(Lock_File_Changed, ASecondServerStillEndsAtOnceAndTheFirstKeepsItsMarker) {
  Temp_Dir work;
  write_File(work.file("Clock.txt"), "201412131830");
  Server first(work.path());
  ASSERT_TRUE(first.wait_For_Console(kStart + kOrdinary.head + kOrdinary.rest, 10s)) << first.console();
  ASSERT_TRUE(test_support::wait_For_File(work.file("OK.txt"), 5s));
  GetParam().change(work);
  expect_Second_Server_Refused(work);
  EXPECT_TRUE(first.running());
  EXPECT_EQ(test_support::read_File(work.file("OK.txt")), "");
  EXPECT_TRUE(ended_By(first.stop(SIGTERM), SIGTERM));
  EXPECT_TRUE(is_Stopped_Passes(first.console(), {kOrdinary})) << first.console();
  EXPECT_EQ(entries_In(work.path()), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Changes, Lock_File_Changed, ::testing::ValuesIn(lock_File_Changes()),
                         [](const ::testing::TestParamInfo<Lock_File_Change>& param) { return param.param.name; });

// ---------------------------------------------------------------------------
// A lock nobody can squat

// What an unprivileged user (setpriv: nobody, nogroup, no other groups)
// holds of the server's locks in a directory, and how that directory is
// set up for it.
struct Squat {
  const char* name;
  bool on_Name;       // binds and listens on the server's abstract name
  bool on_Lock_File;  // flocks the lock file, opened read-only
  // Gives the squatter write access to the directory (or not).
  std::function<void(const Temp_Dir& work)> directory;
};

void PrintTo(const Squat& squat, std::ostream* out) { *out << squat.name; }

// A directory the squatter may enter and read but not write.
void readable_Only(const Temp_Dir& work) { ASSERT_EQ(::chmod(work.path().c_str(), 0755), 0); }

// The server's abstract name in `dir`: its device and inode, hexadecimal.
std::string server_Name(const std::string& dir) {
  struct stat info;
  EXPECT_EQ(::stat(dir.c_str(), &info), 0);
  char name[80];
  std::snprintf(name, sizeof name, "transit-settlement-server-%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  return name;
}

// The squatter of `squat`, started in `work` as the unprivileged user;
// returns once it holds what it squats.
class Squatter {
 public:
  Squatter(const Temp_Dir& work, const Squat& squat) {
    std::vector<std::string> args = {"--reuid=" + std::to_string(test_support::unprivileged_Uid()),
                                     "--regid=" + std::to_string(test_support::unprivileged_Gid()), "--clear-groups",
                                     test_support::runnable_Copy(LOCK_SQUATTER)};
    if (squat.on_Name) args.insert(args.end(), {"--name", server_Name(work.path())});
    if (squat.on_Lock_File) args.insert(args.end(), {"--flock", kLock});
    process_ = std::make_unique<test_support::Background_Process>("/usr/bin/setpriv", work.path(), scratch_.file("out"),
                                                                  std::vector<std::string>{}, args);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (test_support::read_File(scratch_.file("out")) != "ready\n" && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(test_support::read_File(scratch_.file("out")), "ready\n") << "the squatter holds nothing";
  }

  // setpriv runs the squatter in its own process.
  pid_t pid() const { return process_->pid(); }

 private:
  Temp_Dir scratch_;
  std::unique_ptr<test_support::Background_Process> process_;
};

// A directory with the lock file a server left (empty, 0644), a clock at
// the midnight after a day of one bus ride, and the squatter's access.
void prepare_Midnight(const Temp_Dir& work, const Squat& squat) {
  write_File(work.file("Clock.txt"), "201412130000");
  write_File(work.file(kLog), kRide);
  write_File(work.file(kLock), "");
  ASSERT_EQ(::chmod(work.file(kLock).c_str(), 0644), 0);
  squat.directory(work);
}

// The line for a holder that is ignored, as the server names it.
std::string ignored_Line(const std::string& what, pid_t pid) {
  return "IGNORED : " + what + " HELD BY PROCESS " + std::to_string(pid) + " (lock_squatter) OF USER " +
         std::to_string(test_support::unprivileged_Uid()) + ", WHO CANNOT WRITE THIS DIRECTORY\n";
}

// The squatter cannot write the directory: it is no server of it. The
// server says what it ignores, starts and settles the day; a second real
// server is still refused, also once the lock file has been removed.
class Squatted_By_Another_User : public ::testing::TestWithParam<Squat> {};

TEST_P(Squatted_By_Another_User, TheServerStartsAndSettlesAndASecondServerIsStillRefused) {
  Temp_Dir work;
  prepare_Midnight(work, GetParam());
  Squatter squatter(work, GetParam());
  std::string ignored;
  if (GetParam().on_Name) ignored += ignored_Line("@" + server_Name(work.path()), squatter.pid());
  if (GetParam().on_Lock_File) ignored += ignored_Line(kLock, squatter.pid());
  Server first(work.path());
  ASSERT_TRUE(first.wait_For_Console(ignored + kStart + kSettled_Ride.head + kSettled_Ride.rest, 20s))
      << first.console();
  ASSERT_TRUE(test_support::wait_For_File(work.file("OK.txt"), 5s));
  expect_Second_Server_Refused(work);
  ASSERT_EQ(::unlink(work.file(kLock).c_str()), 0);
  expect_Second_Server_Refused(work);
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(ended_By(first.stop(SIGTERM), SIGTERM));
  ASSERT_TRUE(first.console().starts_with(ignored)) << first.console();
  EXPECT_TRUE(is_Stopped_Passes(first.console().substr(ignored.size()), {kSettled_Ride})) << first.console();
  EXPECT_EQ(entries_In(work.path()), (Entries{{"Clock.txt", file("201412130000")},
                                              {kLog, file(kRide)},
                                              {kBus_File, file("1050,201412120820,B")},
                                              {kMetro_File, file("0,,M")}}));
}

INSTANTIATE_TEST_SUITE_P(Holds, Squatted_By_Another_User,
                         ::testing::Values(Squat{"TheName", true, false, readable_Only},
                                           Squat{"TheLockFile", false, true, readable_Only},
                                           Squat{"Both", true, true, readable_Only}),
                         [](const ::testing::TestParamInfo<Squat>& param) { return param.param.name; });

// A holder that may write the directory (its owner, or by its group) may
// be a server of it: the server is refused and changes nothing.
class Held_By_A_Writer : public ::testing::TestWithParam<Squat> {};

TEST_P(Held_By_A_Writer, RefusesTheServer) {
  Temp_Dir work;
  prepare_Midnight(work, GetParam());
  Squatter squatter(work, GetParam());
  expect_Second_Server_Refused(work);
  EXPECT_EQ(entries_In(work.path()),
            (Entries{{kLock, file("")}, {"Clock.txt", file("201412130000")}, {kLog, file(kRide)}}));
}

INSTANTIATE_TEST_SUITE_P(
    Holds, Held_By_A_Writer,
    ::testing::Values(Squat{"TheNameAsTheDirectorysOwner", true, false,
                            [](const Temp_Dir& work) {
                              ASSERT_EQ(::chown(work.path().c_str(), test_support::unprivileged_Uid(), 0), 0);
                              readable_Only(work);
                            }},
                      Squat{"TheLockFileByTheDirectorysGroup", false, true,
                            [](const Temp_Dir& work) {
                              ASSERT_EQ(::chown(work.path().c_str(), 0, test_support::unprivileged_Gid()), 0);
                              ASSERT_EQ(::chmod(work.path().c_str(), 0775), 0);
                            }},
                      Squat{"TheNameByTheDirectorysGroup", true, false,
                            [](const Temp_Dir& work) {
                              ASSERT_EQ(::chown(work.path().c_str(), 0, test_support::unprivileged_Gid()), 0);
                              ASSERT_EQ(::chmod(work.path().c_str(), 0775), 0);
                            }}),
    [](const ::testing::TestParamInfo<Squat>& param) { return param.param.name; });

// SIGINT, SIGTERM and SIGHUP: the server abandons the pass it is sleeping
// in, takes the marker away, flushes the line that pass wrote and ends by
// the signal. A terminal that tags afterwards finds no server and stops at
// the warning box, recording nothing.
class Stop_Signal : public ::testing::TestWithParam<int> {};

TEST_P(Stop_Signal, TakesTheMarkerAwayFlushesTheConsoleAndEndsByTheSignal) {
  Temp_Dir work;
  write_File(work.file("Clock.txt"), "201412131830");
  Server server(work.path());
  ASSERT_TRUE(server.wait_For_Console(kStart + kOrdinary.head + kOrdinary.rest, 10s)) << server.console();
  // Sent a fifth of a second after the first pass has ended, the signal
  // finds the server in the sleep of its second pass, whose time line
  // (still in the console's buffer) must not be lost.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(ended_By(server.stop(GetParam()), GetParam()));
  EXPECT_EQ(server.console(), kStart + kOrdinary.head + kOrdinary.rest + kOrdinary.head);
  EXPECT_EQ(entries_In(work.path()), (Entries{{kLock, file("")}, {"Clock.txt", file("201412131830")}}));

  test_support::Run_Options options;
  options.dir = work.path();
  options.input = "2\n";
  test_support::Run_Result tag = test_support::run_Program(TERMINAL_BIN, options);
  EXPECT_EQ(tag.exit_Status, 0);
  EXPECT_EQ(tag.out, console_text::kFirst_Menu + "<CLOCK: 201412131830 >> \n\n TYPE: <<Calculate_Bus_On_Standard>> \n" +
                         console_text::kWarning_Box);
  EXPECT_EQ(
      entries_In(work.path()),
      (Entries{{kLock, file("")}, {"Clock.txt", file("201412131830")}, {"Terminal_Data_20141213.txt", file("")}}));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Stop_Signal, ::testing::Values(SIGINT, SIGTERM, SIGHUP), [](const ::testing::TestParamInfo<int>& param) {
      return std::string(param.param == SIGINT ? "Sigint" : param.param == SIGTERM ? "Sigterm" : "Sighup");
    });

// Started as nohup starts it, with SIGHUP ignored, the server keeps
// ignoring it.
TEST(Server_Under_Faults, AHangupIgnoredAtTheStartStaysIgnored) {
  Temp_Dir work;
  write_File(work.file("Clock.txt"), "201412131830");
  Start_Options options;
  options.hangup_Ignored = true;
  Server server(work.path(), options);
  const std::string one_Pass = kStart + kOrdinary.head + kOrdinary.rest;
  ASSERT_TRUE(server.wait_For_Console(one_Pass, 10s)) << server.console();
  server.signal(SIGHUP);
  EXPECT_TRUE(server.wait_For_Console(one_Pass + kOrdinary.head + kOrdinary.rest, 10s)) << server.console();
  EXPECT_TRUE(server.running());
  EXPECT_TRUE(ended_By(server.stop(SIGTERM), SIGTERM));
  EXPECT_TRUE(is_Stopped_Passes(server.console(), {kOrdinary})) << server.console();
  EXPECT_EQ(entries_In(work.path()), (Entries{{kLock, file("")}, {"Clock.txt", file("201412131830")}}));
}

}  // namespace
