// A tag as one transaction, end to end with the real programs:
// - a kill at every system call of one tag, and of the recovery that the
//   next start of a terminal makes, each followed by another tag and a
//   midnight: the tag is in both logs or in neither, the card's charges are
//   the day's fees, and the day settles to the same files either way;
// - two terminals interleaved at a chosen point, and a 23:59 tag held past
//   the midnight settlement at two points of its path: every tag is priced
//   from the tags before it and settled with its day;
// - a tag into a day already settled is refused;
// - the order of writes and syncs of one tag and one settlement.
// Kills and holds are made with strace's fault injection, at the Nth call
// of a system call, which is deterministic for a program run on the same
// input.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Console_Texts.h"
#include "Test_Support.h"

namespace {

using namespace std::chrono_literals;
using namespace console_text;
using test_support::file_Exists;
using test_support::kStrace;
using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;

const std::string kDay = "Terminal_Data_20141212.txt";
const std::string kNext_Day = "Terminal_Data_20141213.txt";
const std::string kBus_File = "Settled_Bus_Fee_20141212.txt";
const std::string kMetro_File = "Settled_Metro_Fee_20141212.txt";
const std::string kJournal = "Card_Data.journal";

// The card's morning: a bus ride from 08:00 to 08:30, in both logs.
const std::string kCard_Morning = "201412120800,B,1,998950,0_1 \r\n201412120830,B,0,998950,0_2 \r\n";
const std::string kDay_Morning = "201412120800,B,1,1050,0_1 \r\n201412120830,B,0,0,0_2 \r\n";
// The tag under test: a bus boarding at 10:30, a standard boarding (the
// last leg was by bus), its lines in both logs.
const std::string kTag_Card = "201412121030,B,1,997900,0_3 \r\n";
const std::string kTag_Day = "201412121030,B,1,1050,0_3 \r\n";

using Files = std::map<std::string, std::string>;

// The regular files of `dir` and their bytes, but the server's lock file.
Files files_In(const std::string& dir) {
  Files files;
  for (const std::string& name : test_support::list_Dir(dir)) {
    struct stat info;
    if (name == ".settlement_server.lock" || ::lstat((dir + "/" + name).c_str(), &info) != 0) continue;
    if (S_ISREG(info.st_mode)) files[name] = read_File(dir + "/" + name);
  }
  return files;
}

void write_Files(const std::string& dir, const Files& files) {
  for (const auto& [name, bytes] : files) write_File(dir + "/" + name, bytes);
}

std::string echo(const std::string& clock) { return "<CLOCK: " + clock + " >> \n"; }
std::string trace(const std::string& rule) { return "\n TYPE: <<" + rule + ">> \n"; }
std::string shown(int fee, long long balance) {
  return "FEE : " + std::to_string(fee) + "\r\nCARD BALANCE : " + std::to_string(balance) + "\r\n";
}

test_support::Run_Result run_Terminal(const std::string& dir, const std::string& input,
                                      std::vector<std::string> strace_Args = {}) {
  test_support::Run_Options options;
  options.dir = dir;
  options.input = input;
  options.timeout = 60s;
  return test_support::run_Traced(TERMINAL_BIN, options, std::move(strace_Args));
}

// Runs the server in `dir` (whose clock shows 00:00) until the settlement
// files of 20141212 are in place, then stops it.
void settle_At_Midnight(const std::string& dir, const std::string& console) {
  test_support::Background_Process server(SERVER_BIN, dir, console);
  EXPECT_TRUE(test_support::wait_For_File(dir + "/" + kMetro_File, 30s)) << read_File(console);
  ::kill(server.pid(), SIGTERM);
  server.wait_Exit(10s);
}

// One system call of a traced run: its name and which call of that name
// it is, counted from the start of the process (1 for the first).
struct Call {
  std::string name;
  int nth;
};

// Calls that touch no file and no other process: a kill at one of them
// falls between the same two file operations as a kill at the call after
// it. A sanitizer build makes hundreds of them (its allocator's), which
// would only repeat the sweep's other kills.
bool is_Memory_Call(const std::string& name) {
  static const std::vector<std::string> kMemory = {
      "mmap",        "munmap", "mprotect", "brk",    "madvise",     "mremap", "rt_sigaction", "rt_sigprocmask",
      "sigaltstack", "prctl",  "getpid",   "gettid", "sched_yield", "futex",  "getrlimit",    "prlimit64"};
  return std::find(kMemory.begin(), kMemory.end(), name) != kMemory.end();
}

// The calls of the strace log `log` from the first line matching `from` on,
// but memory calls.
std::vector<Call> calls_From(const std::string& log, const std::regex& from) {
  std::vector<Call> calls;
  std::map<std::string, int> seen;
  std::istringstream lines(log);
  std::string line;
  static const std::regex kCall(R"(^\d+ +([a-z0-9_]+)\()");
  bool started = false;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (!std::regex_search(line, match, kCall)) continue;
    int nth = ++seen[match[1]];
    if (!started && std::regex_search(line, from)) started = true;
    if (started && !is_Memory_Call(match[1])) calls.push_back({match[1], nth});
  }
  return calls;
}

// The calls a terminal makes in `dir`'s copy of `files` on `input`, from
// the first line of its strace log matching `from` on.
std::vector<Call> reference_Calls(const Files& files, const std::string& input, const std::regex& from) {
  Temp_Dir work;
  Temp_Dir logs;
  write_Files(work.path(), files);
  test_support::Run_Result run = run_Terminal(work.path(), input, {"-f", "-o", logs.file("trace")});
  EXPECT_EQ(run.exit_Status, 0) << run.err;
  return calls_From(read_File(logs.file("trace")), from);
}

// strace's arguments that kill the traced program at `call`.
std::vector<std::string> kill_At(const Call& call) {
  return {"-f",
          "-o",
          "/dev/null",
          "-e",
          "trace=" + call.name,
          "-e",
          "inject=" + call.name + ":signal=KILL:when=" + std::to_string(call.nth)};
}

std::string where(const Call& call) { return "killed at " + call.name + " #" + std::to_string(call.nth); }

// True when a journal holds a whole record (its END line written).
bool holds_Record(const Files& files) {
  auto journal = files.find(kJournal);
  return journal != files.end() && test_support::is_Journal_Record(journal->second);
}

// ---------------------------------------------------------------------------
// A kill at every system call of one tag

// The tag at 10:30 is killed at each of its calls in turn. The next start
// of a terminal finds what the kill left and makes the tag whole (its card
// line was in: "COMPLETED") or absent ("NOT RECORDED"), or finds nothing
// to do; it then tags the bus at 12:00, priced from what the logs now
// hold: an alighting (0) after the 10:30 boarding, a standard boarding
// (1050) without it. Either way the day settles at midnight to 2100 for the
// bus, the card's charges are the day's fees, and the report says so.
TEST(Tag_Transaction, AKillAtAnyCallOfATagLeavesItWholeOrAbsentAfterTheNextStart) {
  ASSERT_TRUE(file_Exists(kStrace)) << "strace is needed (scripts/install_deps.sh strace)";
  const Files before = {
      {"Clock.txt", "201412121030"}, {"OK.txt", ""}, {"Card_Data.txt", kCard_Morning}, {kDay, kDay_Morning}};
  std::vector<Call> calls = reference_Calls(before, "2\n", std::regex(R"(read\(0, "2\\n")"));
  ASSERT_GT(calls.size(), 30u) << "the reference run was not traced";

  auto one_Kill = [&](const Call& call) {
    Temp_Dir work;
    write_Files(work.path(), before);
    run_Terminal(work.path(), "2\n", kill_At(call));

    Files left = files_In(work.path());
    bool card_In = left["Card_Data.txt"].find(kTag_Card) != std::string::npos;
    std::string recovery;
    if (holds_Record(left)) {
      recovery = std::string("INTERRUPTED TAG 201412121030 ") + (card_In ? "COMPLETED" : "NOT RECORDED") + " \r\n";
    } else {
      EXPECT_EQ(card_In, left[kDay].find(kTag_Day) != std::string::npos) << where(call) << ": a tag half written";
    }

    write_File(work.file("Clock.txt"), "201412121200");
    test_support::Run_Result next = run_Terminal(work.path(), "2\n");
    std::string card = kCard_Morning;
    std::string day = kDay_Morning;
    std::string pass;
    if (card_In) {
      card += kTag_Card + "201412121200,B,0,997900,0_4 \r\n";
      day += kTag_Day + "201412121200,B,0,0,0_4 \r\n";
      pass = trace("Calculate_Bus_Off_Standard") + shown(0, 997900);
    } else {
      card += "201412121200,B,1,997900,0_3 \r\n";
      day += "201412121200,B,1,1050,0_3 \r\n";
      pass = trace("Calculate_Bus_On_Standard") + shown(1050, 997900);
    }
    EXPECT_EQ(next.out, recovery + kFirst_Menu + echo("201412121200") + pass + kDay + kPass_End + kFirst_Menu)
        << where(call);

    write_File(work.file("Clock.txt"), "201412130000");
    Temp_Dir consoles;
    settle_At_Midnight(work.path(), consoles.file("server"));
    Files after = files_In(work.path());
    EXPECT_EQ(after["Card_Data.txt"], card) << where(call);
    EXPECT_EQ(after[kDay], day) << where(call);
    EXPECT_EQ(after[kJournal], "") << where(call) << ": the journal stays, emptied";
    EXPECT_EQ(after[kBus_File], "2100,201412121200,B") << where(call);
    EXPECT_EQ(after[kMetro_File], "0,,M") << where(call);

    test_support::Run_Options report;
    report.args = {"--dir", work.path(), "20141212"};
    std::string explained = test_support::run_Program(REPORT_BIN, report).out;
    EXPECT_NE(explained.find("  These add up.\n"), std::string::npos) << where(call) << "\n" << explained;
  };
  // Each kill's midnight waits on the server's one-second pass, so the
  // kills run side by side, a few at a time (a sanitizer build's programs
  // are heavy to start).
  constexpr std::size_t kAt_Once = 12;
  for (std::size_t first = 0; first < calls.size(); first += kAt_Once) {
    std::vector<std::future<void>> runs;
    for (std::size_t i = first; i < std::min(calls.size(), first + kAt_Once); ++i) {
      runs.push_back(std::async(std::launch::async, one_Kill, calls[i]));
    }
    for (std::future<void>& run : runs) run.get();
  }
}

// ---------------------------------------------------------------------------
// A kill at every system call of the recovery

// The tag at 10:30 cut short after its card line, before its day line: the
// card log holds it, the day log does not, the journal holds both; the
// clock shows `clock`.
Files half_Written_Tag(const std::string& clock) {
  std::string journal =
      test_support::journal_Record("201412121030", "Card_Data.txt", static_cast<long long>(kCard_Morning.size()),
                                   kTag_Card, kDay, static_cast<long long>(kDay_Morning.size()), kTag_Day);
  return {{"Clock.txt", clock},
          {"OK.txt", ""},
          {"Card_Data.txt", kCard_Morning + kTag_Card},
          {kDay, kDay_Morning},
          {kJournal, journal}};
}

struct Recovery_Case {
  const char* name;
  bool day_Settled;  // the tag's day was settled before the recovery
};

void PrintTo(const Recovery_Case& c, std::ostream* os) { *os << c.name; }

class Recovery_Killed : public ::testing::TestWithParam<Recovery_Case> {};

// A tag cut short after its card line, before its day line: the card log
// holds it, the day log does not, the journal holds both. A terminal
// started with no input recovers it before its first menu; that start is
// killed at each of its calls in turn, and a second start finishes what the
// first one left. The end is always the same: the day line added, or, when
// the day has been settled meanwhile, the card line taken back.
TEST_P(Recovery_Killed, AtAnyCallAndTheNextStartEndsTheSame) {
  ASSERT_TRUE(file_Exists(kStrace)) << "strace is needed (scripts/install_deps.sh strace)";
  const Recovery_Case& c = GetParam();
  std::string card_Before = kCard_Morning + kTag_Card;
  Files before = half_Written_Tag("201412121030");
  if (c.day_Settled) {
    before[kBus_File] = "1050,201412120830,B";
    before[kMetro_File] = "0,,M";
  }
  Files end = before;
  end[kJournal] = "";
  if (c.day_Settled) {
    end["Card_Data.txt"] = kCard_Morning;
  } else {
    end[kDay] = kDay_Morning + kTag_Day;
  }

  std::vector<Call> calls = reference_Calls(before, "", std::regex(R"(Card_Data\.journal)"));
  ASSERT_GT(calls.size(), 5u);
  for (const Call& call : calls) {
    Temp_Dir work;
    write_Files(work.path(), before);
    run_Terminal(work.path(), "", kill_At(call));
    // A journal still there is acted on again: the card line is taken back
    // if it is still in, and found gone if the killed start had cut it.
    std::string line;
    if (holds_Record(files_In(work.path()))) {
      bool card_In = read_File(work.file("Card_Data.txt")) == card_Before;
      const char* what = !c.day_Settled ? "COMPLETED" : card_In ? "TAKEN BACK" : "NOT RECORDED";
      line = std::string("INTERRUPTED TAG 201412121030 ") + what + " \r\n";
    }
    test_support::Run_Result again = run_Terminal(work.path(), "");
    EXPECT_EQ(again.exit_Status, 0) << where(call);
    EXPECT_EQ(again.out, line + kFirst_Menu) << where(call);
    EXPECT_EQ(files_In(work.path()), end) << where(call);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Recovery_Killed,
                         ::testing::Values(Recovery_Case{"DayOpen", false}, Recovery_Case{"DaySettled", true}),
                         [](const ::testing::TestParamInfo<Recovery_Case>& param) { return param.param.name; });

// The server's midnight finds the tag left half written before any
// terminal has started again: it adds the day line before it reads the day
// ("INTERRUPTED TAG 201412121030 COMPLETED" after its time line), so the settlement pays for
// the tag the card was charged for. The day's lines: the morning ride,
// closed by the 10:30 standard boarding (bus 1050), and that boarding alone
// at the end of the day (bus 1050): 2100 for the bus.
TEST(Tag_Transaction, TheMidnightCompletesATagLeftHalfWrittenAndSettlesIt) {
  Temp_Dir work;
  Temp_Dir consoles;
  Files before = half_Written_Tag("201412130000");
  before.erase("OK.txt");
  write_Files(work.path(), before);
  settle_At_Midnight(work.path(), consoles.file("server"));
  std::string console = read_File(consoles.file("server"));
  EXPECT_NE(console.find("time:201412130000\nINTERRUPTED TAG 201412121030 COMPLETED\nSSP\nData Interface\n"),
            std::string::npos)
      << console;
  Files after = files_In(work.path());
  after.erase("OK.txt");
  EXPECT_EQ(after, (Files{{"Clock.txt", "201412130000"},
                          {"Card_Data.txt", kCard_Morning + kTag_Card},
                          {kDay, kDay_Morning + kTag_Day},
                          {kBus_File, "2100,201412121030,B"},
                          {kMetro_File, "0,,M"},
                          {kJournal, ""}}));
}

// ---------------------------------------------------------------------------
// Terminals at once

// Two bus terminals tag the card in the same minute, after its morning
// ride. The first is held for a second at its third lock (after its start
// and the tag's first lock, as it begins to read the card); the second
// starts meanwhile. The second waits for the first and is priced from its
// boarding: an alighting (0), not a second standard boarding.
TEST(Tag_Transaction, TwoTerminalsAtOnceArePricedOneAfterTheOther) {
  ASSERT_TRUE(file_Exists(kStrace)) << "strace is needed (scripts/install_deps.sh strace)";
  Temp_Dir work;
  write_Files(work.path(),
              {{"Clock.txt", "201412121030"}, {"OK.txt", ""}, {"Card_Data.txt", kCard_Morning}, {kDay, kDay_Morning}});
  auto held = std::async(std::launch::async, [&] {
    return run_Terminal(
        work.path(), "2\n",
        {"-f", "-o", "/dev/null", "-e", "trace=flock", "-e", "inject=flock:delay_enter=1000000:when=3"});
  });
  std::this_thread::sleep_for(300ms);
  test_support::Run_Result second = run_Terminal(work.path(), "2\n");
  test_support::Run_Result first = held.get();
  EXPECT_EQ(first.out, kFirst_Menu + echo("201412121030") + trace("Calculate_Bus_On_Standard") + shown(1050, 997900) +
                           kDay + kPass_End + kFirst_Menu);
  EXPECT_EQ(second.out, kFirst_Menu + echo("201412121030") + trace("Calculate_Bus_Off_Standard") + shown(0, 997900) +
                            kDay + kPass_End + kFirst_Menu);
  Files files = files_In(work.path());
  EXPECT_EQ(files["Card_Data.txt"], kCard_Morning + kTag_Card + "201412121030,B,0,997900,0_4 \r\n");
  EXPECT_EQ(files[kDay], kDay_Morning + kTag_Day + "201412121030,B,0,0,0_4 \r\n");
}

// ---------------------------------------------------------------------------
// A 23:59 tag and the midnight settlement

struct Held_Tag {
  const char* name;
  std::string inject;  // strace's hold of the terminal
  // What the tag becomes: its clock, its rule and the files afterwards.
  std::string clock;
  std::string rule;
  Files files;
};

void PrintTo(const Held_Tag& c, std::ostream* os) { *os << c.name; }

class Midnight_Tag : public ::testing::TestWithParam<Held_Tag> {};

// The files after a 23:59 bus boarding held under the card's lock: in both
// logs of its day, and in that day's settlement (its 1050 on top of the
// morning's).
Files settled_With_Its_Day() {
  return {{"Card_Data.txt", kCard_Morning + "201412122359,B,1,997900,0_3 \r\n"},
          {kDay, kDay_Morning + "201412122359,B,1,1050,0_3 \r\n"},
          {kBus_File, "2100,201412122359,B"},
          {kMetro_File, "0,,M"},
          {kJournal, ""}};
}

// A bus tag is started while the clock shows 23:59 and held for some
// seconds at one point of its path; meanwhile the clock moves to 00:00, the
// server settles the day, and as soon as the day's files are there the
// clock moves on to 00:01, as a replay does, so the day is not settled
// again. Held at its first lock (before the menu), the tag reads the clock
// after the settlement and goes into the next day; held anywhere after it
// has read the clock under the card's lock (at its journal's sync, at its
// card line's write, at its day line's), the server waits for that lock and
// settles the day with the tag, saying that it waits. The card's lock is
// the one lock between the two: never is a tag charged and left unsettled,
// and never is it refused once it has read its clock.
TEST_P(Midnight_Tag, IsSettledWithTheDayItIsDatedIn) {
  ASSERT_TRUE(file_Exists(kStrace)) << "strace is needed (scripts/install_deps.sh strace)";
  const Held_Tag& c = GetParam();
  Temp_Dir work;
  Temp_Dir consoles;
  write_Files(work.path(),
              {{"Clock.txt", "201412122359"}, {"OK.txt", ""}, {"Card_Data.txt", kCard_Morning}, {kDay, kDay_Morning}});
  test_support::Background_Process server(SERVER_BIN, work.path(), consoles.file("server"));
  std::string call = c.inject.substr(c.inject.find('=') + 1, c.inject.find(':') - c.inject.find('=') - 1);
  auto held = std::async(std::launch::async, [&] {
    return run_Terminal(work.path(), "2\n", {"-f", "-o", "/dev/null", "-e", "trace=" + call, "-e", c.inject});
  });
  std::this_thread::sleep_for(700ms);
  write_File(work.file("Clock.txt"), "201412130000");
  ASSERT_TRUE(test_support::wait_For_File(work.file(kMetro_File), 30s));
  write_File(work.file("Clock.txt"), "201412130001");
  test_support::Run_Result tag = held.get();
  ::kill(server.pid(), SIGTERM);
  server.wait_Exit(10s);

  std::string log = c.clock.substr(0, 8) == "20141212" ? kDay : kNext_Day;
  EXPECT_EQ(tag.out, kFirst_Menu + echo(c.clock) + trace(c.rule) + shown(1050, 997900) + log + kPass_End + kFirst_Menu);
  Files files = files_In(work.path());
  files.erase("Clock.txt");
  files.erase("OK.txt");
  EXPECT_EQ(files, c.files);
  // Held under the card's lock, the tag is waited for, and said to be: the
  // server's recovery never sees a tag in progress (its record would read
  // as a tag cut short, and be emptied under the writer). The day log's
  // own lock, which the loader's read takes, would order the lines alone;
  // it is the card's lock that keeps the recovery off a tag in progress.
  std::string console = read_File(consoles.file("server"));
  bool held_Under_The_Lock = c.clock.substr(0, 8) == "20141212";
  EXPECT_EQ(console.find("time:201412130000\nWAITING FOR A TAG IN PROGRESS\n") != std::string::npos,
            held_Under_The_Lock)
      << console;
  EXPECT_EQ(console.find("INTERRUPTED TAG"), std::string::npos) << console;
}

INSTANTIATE_TEST_SUITE_P(
    Holds, Midnight_Tag,
    ::testing::Values(Held_Tag{"BeforeItsLock",
                               "inject=flock:delay_enter=3000000:when=1",
                               "201412130001",
                               "Calculate_Bus_On_Standard",
                               {{"Card_Data.txt", kCard_Morning + "201412130001,B,1,997900,0_1 \r\n"},
                                {kDay, kDay_Morning},
                                {kNext_Day, "201412130001,B,1,1050,0_1 \r\n"},
                                {kBus_File, "1050,201412120830,B"},
                                {kMetro_File, "0,,M"},
                                {kJournal, ""}}},
                      Held_Tag{"AtItsJournalSync", "inject=fdatasync:delay_enter=6000000:when=1", "201412122359",
                               "Calculate_Bus_On_Standard", settled_With_Its_Day()},
                      Held_Tag{"BeforeItsDayLine", "inject=write:delay_enter=6000000:when=3", "201412122359",
                               "Calculate_Bus_On_Standard", settled_With_Its_Day()},
                      Held_Tag{"BeforeItsCardLine", "inject=write:delay_enter=6000000:when=2", "201412122359",
                               "Calculate_Bus_On_Standard", settled_With_Its_Day()}),
    [](const ::testing::TestParamInfo<Held_Tag>& param) { return std::string(param.param.name); });

// A tag dated a day whose settlement files are there (the clock set back
// after the midnight) can no longer be paid to anyone: it is refused before
// its fee is shown, and no file changes.
TEST(Tag_Transaction, ATagIntoASettledDayIsRefusedAndWritesNothing) {
  Temp_Dir work;
  const Files before = {{"Clock.txt", "201412121030"},      {"OK.txt", ""},
                        {"Card_Data.txt", kCard_Morning},   {kDay, kDay_Morning},
                        {kBus_File, "1050,201412120830,B"}, {kMetro_File, "0,,M"}};
  write_Files(work.path(), before);
  test_support::Run_Result run = run_Terminal(work.path(), "2\n");
  EXPECT_EQ(run.exit_Status, 0);
  EXPECT_EQ(run.out, kFirst_Menu + echo("201412121030") + trace("Calculate_Bus_On_Standard") +
                         "DAY 20141212 IS SETTLED. TAG REFUSED.\r\n" + kPass_End + kFirst_Menu);
  EXPECT_EQ(files_In(work.path()), before);
}

// ---------------------------------------------------------------------------
// The order of writes and syncs

// The calls of the strace -y log `log` that write, sync, rename or remove,
// each as "<call> <name>", in order: the name is the last component of the
// file's path (the descriptor's, or the first path argument's), "<dir>"
// for the working directory `dir` and "<console>" for a pipe.
std::vector<std::string> durable_Steps(const std::string& log, const std::string& dir) {
  static const std::regex kStep(
      R"re(^\d+ +(write|pwrite64|ftruncate|fdatasync|fsync|rename|renameat|renameat2|unlink|unlinkat)\()re"
      R"re((?:AT_FDCWD(?:<[^>]*>)?, )?(?:\d+<([^>]*)>|"([^"]*)"))re");
  std::vector<std::string> steps;
  std::istringstream lines(log);
  std::string line;
  char real_Dir[PATH_MAX];
  std::string canonical = ::realpath(dir.c_str(), real_Dir) != nullptr ? real_Dir : dir;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (!std::regex_search(line, match, kStep)) continue;
    std::string call = match[1].str();
    if (call.rfind("rename", 0) == 0) call = "rename";
    if (call.rfind("unlink", 0) == 0) call = "unlink";
    std::string path = match[2].matched ? match[2].str() : match[3].str();
    std::string name = path.substr(path.rfind('/') + 1);
    if (path == canonical || path == dir) name = "<dir>";
    if (path.rfind("pipe:", 0) == 0 || name == "stdout") name = "<console>";
    steps.push_back(call + " " + name);
  }
  return steps;
}

// The durable steps of one bus tag in `files`, traced.
std::vector<std::string> steps_Of_A_Tag(const Files& files) {
  Temp_Dir work;
  Temp_Dir logs;
  write_Files(work.path(), files);
  run_Terminal(work.path(), "2\n",
               {"-f", "-y", "-o", logs.file("trace"), "-e",
                "trace=write,pwrite64,ftruncate,fdatasync,fsync,rename,unlink,unlinkat"});
  return durable_Steps(read_File(logs.file("trace")), work.path());
}

// A new card's first tag, on a day without a log: after the menu, the
// journal is created and synced with its directory before the card line is
// written; each log's line is synced before the next step, each new log
// with its directory; the journal is emptied last (not synced: a journal
// whose emptying is lost holds a tag that is whole). The tag's console
// lines are written after all of it.
TEST(Durable_Order, OneTagSyncsEachStepBeforeTheNext) {
  ASSERT_TRUE(file_Exists(kStrace)) << "strace is needed (scripts/install_deps.sh strace)";
  std::vector<std::string> expected = {"write <console>",
                                       "pwrite64 Card_Data.journal",
                                       "fdatasync Card_Data.journal",
                                       "fsync <dir>",
                                       "write Card_Data.txt",
                                       "fdatasync Card_Data.txt",
                                       "fsync <dir>",
                                       "write " + kDay,
                                       "fdatasync " + kDay,
                                       "fsync <dir>",
                                       "ftruncate Card_Data.journal",
                                       "write <console>"};
  EXPECT_EQ(steps_Of_A_Tag({{"Clock.txt", "201412121030"}, {"OK.txt", ""}}), expected);
}

// A steady-state tag (both logs there, the journal there and empty, as the
// morning's tags left them) makes three data syncs, the intent record's and
// each line's, and syncs no directory.
TEST(Durable_Order, ASteadyStateTagMakesThreeSyncsAndNoneOfTheDirectory) {
  ASSERT_TRUE(file_Exists(kStrace)) << "strace is needed (scripts/install_deps.sh strace)";
  std::vector<std::string> expected = {
      "write <console>",     "pwrite64 Card_Data.journal",  "fdatasync Card_Data.journal",
      "write Card_Data.txt", "fdatasync Card_Data.txt",     "write " + kDay,
      "fdatasync " + kDay,   "ftruncate Card_Data.journal", "write <console>"};
  EXPECT_EQ(steps_Of_A_Tag({{"Clock.txt", "201412121030"},
                            {"OK.txt", ""},
                            {"Card_Data.txt", kCard_Morning},
                            {kDay, kDay_Morning},
                            {kJournal, ""}}),
            expected);
}

// The server's midnight: each settlement file's temporary is written and
// synced before it is renamed into place, and the directory is synced
// after the rename.
TEST(Durable_Order, OneSettlementSyncsEachFileBeforeItsRenameAndTheDirectoryAfter) {
  ASSERT_TRUE(file_Exists(kStrace)) << "strace is needed (scripts/install_deps.sh strace)";
  Temp_Dir work;
  Temp_Dir logs;
  write_Files(work.path(), {{"Clock.txt", "201412130000"}, {kDay, kDay_Morning}});
  {
    test_support::Background_Process server(
        kStrace, work.path(), logs.file("console"), {},
        {"-f", "-y", "-o", logs.file("trace"), "-e", "trace=write,pwrite64,fdatasync,fsync,rename,renameat,renameat2",
         SERVER_BIN});
    ASSERT_TRUE(test_support::wait_For_File(work.file("OK.txt"), 30s));
    // Stopped by a signal to the server itself, so that strace ends with it.
    std::string trace = read_File(logs.file("trace"));
    ::kill(static_cast<pid_t>(std::stol(trace)), SIGTERM);
    server.wait_Exit(10s);
  }
  std::vector<std::string> steps;
  for (const std::string& step : durable_Steps(read_File(logs.file("trace")), work.path())) {
    if (step.find("Settled_") != std::string::npos || step == "fsync <dir>") steps.push_back(step);
  }
  std::vector<std::string> expected;
  for (const std::string& name : {kBus_File, kMetro_File}) {
    std::string temporary = "." + name + ".";
    expected.push_back("write " + temporary);
    expected.push_back("fdatasync " + temporary);
    expected.push_back("rename " + temporary);
    expected.push_back("fsync <dir>");
  }
  // Temporary names carry the server's process id: compared up to it.
  ASSERT_GE(steps.size(), expected.size());
  steps.resize(expected.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].substr(0, expected[i].size()), expected[i]) << "step " << i;
  }
}

}  // namespace
