// Faults of the machine and of the directory, end to end on the real
// terminal: a clock rewritten in place while the terminal tags, a file size
// limit and a full disk (a small tmpfs) during either log's write, several
// terminals appending to the same logs at once, a read error (EIO, from a
// preloaded injector) and special files at the names of the terminal's
// files. Whatever happens, a tag is recorded whole in both logs, under the
// date of its own clock reading, or not at all; nothing hangs, nothing is
// written outside the directory, and the terminal ends with status 0 at the
// end of its input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Console_Texts.h"
#include "Test_Support.h"

namespace {

using namespace std::chrono_literals;
using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;
using Files = std::map<std::string, std::string>;

using console_text::kClock_Error;
using console_text::kFirst_Menu;
using console_text::kPass_End;
using console_text::kStation_Menu;
using console_text::kWarning_Box;

const std::string kClock = "201412121030";
const std::string kDay = "Terminal_Data_20141212.txt";

// ---------------------------------------------------------------------------
// Console texts

std::string clock_Echo(const std::string& clock) { return "<CLOCK: " + clock + " >> \n"; }

std::string trace(const std::string& rule) { return "\n TYPE: <<" + rule + ">> \n"; }

std::string shown(int fee, long long balance) {
  return "FEE : " + std::to_string(fee) + "\r\nCARD BALANCE : " + std::to_string(balance) + "\r\n";
}

std::string error_Line(const std::string& name) { return name + " Error... \r\n"; }

// How often `word` occurs in `text`.
int count_Of(const std::string& text, const std::string& word) {
  int found = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++found;
  return found;
}

// The menu input of a tag at `place`: 0 the bus, 1 to 5 a station.
std::string menu_Input(int place) { return place == 0 ? "2\n" : "1\n" + std::to_string(place) + "\n"; }

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// ---------------------------------------------------------------------------
// Trip-log lines

using test_support::Logged_Line;
using test_support::same_Tag;
using test_support::whole_Lines;

// Each terminal's lines of a day's log carry the counts 1, 2, 3 ... in
// order; gives how many lines each terminal has.
std::map<char, long long> expect_Counts_Run_On(const std::vector<Logged_Line>& day, const std::string& what) {
  std::map<char, long long> counts;
  for (const Logged_Line& line : day) {
    EXPECT_EQ(line.count, ++counts[line.terminal]) << what << ": terminal " << line.terminal;
  }
  return counts;
}

// A trip-log line: `middle` is the letter, flag, amount and terminal.
std::string line(const std::string& time, const std::string& middle, int count) {
  return time + "," + middle + "_" + std::to_string(count) + " \r\n";
}

// ---------------------------------------------------------------------------
// Files

// Every entry of `dir` but `skip`, by name: a regular file's bytes, or what
// the entry is (never opened, so a FIFO cannot stall the test).
Files entries_In(const std::string& dir, const std::string& skip = "") {
  Files files;
  for (const std::string& name : test_support::list_Dir(dir)) {
    if (name == skip) continue;
    std::string path = dir + "/" + name;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
      files[name] = "<gone>";
    } else if (S_ISLNK(info.st_mode)) {
      char target[4096];
      ssize_t length = ::readlink(path.c_str(), target, sizeof target);
      files[name] = "<link to " + std::string(target, length > 0 ? static_cast<std::size_t>(length) : 0) + ">";
    } else if (S_ISDIR(info.st_mode)) {
      files[name] = "<directory>";
    } else if (S_ISFIFO(info.st_mode)) {
      files[name] = "<fifo>";
    } else {
      files[name] = read_File(path);
    }
  }
  return files;
}

// A script in `tools` that runs the terminal under a file size limit of
// `blocks` blocks of 512 bytes, as `ulimit -f` in the shell sets it. With
// `quiet` the terminal's console goes to /dev/null, which no limit touches,
// and SIGXFSZ is ignored before the terminal starts, so that only the locks
// decide how its failing writes meet another terminal's.
std::string limited_Terminal(const Temp_Dir& tools, int blocks, bool quiet) {
  std::string script = tools.file(quiet ? "quiet_limited_terminal" : "limited_terminal");
  std::string body = "#!/bin/sh\nulimit -f " + std::to_string(blocks) + "\n";
  if (quiet) body += "trap '' XFSZ\n";
  body += "exec '" + std::string(TERMINAL_BIN) + "'" + (quiet ? " >/dev/null" : "") + "\n";
  write_File(script, body);
  EXPECT_EQ(::chmod(script.c_str(), 0755), 0);
  return script;
}

// A small tmpfs mounted on `dir` for a full disk, unmounted when the object
// goes. Mounting needs root (CAP_SYS_ADMIN); mounted() tells whether it
// worked and why_Not() why it did not.
class Small_Disk {
 public:
  Small_Disk(const std::string& dir, std::size_t bytes) : dir_(dir) {
    std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted_) why_Not_ = std::strerror(errno);
  }
  ~Small_Disk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  Small_Disk(const Small_Disk&) = delete;
  Small_Disk& operator=(const Small_Disk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_Not() const { return why_Not_; }

  // Fills the disk with the file `path`, then gives back `free_Pages`
  // pages of it: tmpfs hands out whole pages, so a file grows into a new
  // page only while one is free.
  void fill(const std::string& path, int free_Pages) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    const std::string page(4096, 'f');
    off_t size = 0;
    for (ssize_t written; (written = ::write(fd, page.data(), page.size())) > 0;) size += written;
    ASSERT_EQ(errno, ENOSPC);
    ASSERT_GE(size, static_cast<off_t>(free_Pages) * 4096) << "the disk is too small";
    ASSERT_EQ(::ftruncate(fd, size - static_cast<off_t>(free_Pages) * 4096), 0);
    ::close(fd);
  }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string why_Not_;
};

constexpr const char* kFiller = "filler";

// ---------------------------------------------------------------------------
// The clock rewritten in place

// docs/running.md's way of moving the clock by hand, `printf ... > Clock.txt`,
// truncates the clock and writes it again; a tag may read it in between.
// Here the clock flips between the last minute of 12 December and the
// first of the 13th, in place, as fast as it can, while one terminal tags
// at the bus. Every tag is either a clock error or recorded in both logs
// under the date it read: no log of an empty date, no 23:59 tag in the
// next day's log.
TEST(Terminal_Clock, RewrittenInPlaceWhileTaggingGivesEachTagTheDateItRead) {
  Temp_Dir work;
  Temp_Dir consoles;
  const std::string first = line("201412122300", "B,0,2000000000,0", 1);
  write_File(work.file("OK.txt"), "");
  write_File(work.file("Clock.txt"), "201412122359");
  write_File(work.file("Card_Data.txt"), first);
  // Rounds of 500 tags, each a fresh terminal, until 300 tags were
  // recorded: how many readings catch the clock empty depends on the
  // machine's load.
  constexpr int kRound = 500;
  constexpr int kEnough = 300;
  constexpr int kMost_Rounds = 40;

  std::atomic<bool> stop{false};
  std::thread rewriter([&] {
    const char* const times[] = {"201412122359", "201412130000"};
    for (int i = 0; !stop; ++i) {
      int fd = ::open(work.file("Clock.txt").c_str(), O_WRONLY | O_TRUNC);
      if (fd >= 0) {
        EXPECT_EQ(::write(fd, times[i % 2], 12), 12);
        ::close(fd);
      }
      std::this_thread::sleep_for(100us);
    }
  });
  int tags = 0;
  int recorded = 0;
  int clock_Errors = 0;
  for (int round = 0; round < kMost_Rounds && recorded < kEnough; ++round) {
    std::string console_File = consoles.file("console_" + std::to_string(round));
    int status = -1;
    {
      test_support::Background_Process terminal(TERMINAL_BIN, work.path(), console_File);
      terminal.send(repeated("2\n", kRound));
      terminal.close_Input();
      status = terminal.wait_Exit(120s);
    }
    EXPECT_EQ(status, 0) << "round " << round;
    std::string console = read_File(console_File);
    EXPECT_EQ(count_Of(console, kPass_End), kRound) << "round " << round;
    int shown_Here = count_Of(console, "FEE : ");
    int errors_Here = count_Of(console, kClock_Error);
    EXPECT_EQ(shown_Here + errors_Here, kRound) << "round " << round;
    EXPECT_EQ(count_Of(console, " Error... "), errors_Here) << "only the clock may fail, round " << round;
    tags += kRound;
    recorded += shown_Here;
    clock_Errors += errors_Here;
  }
  stop = true;
  rewriter.join();
  ASSERT_GT(recorded, 100) << "too few tags to say anything: " << clock_Errors << " clock errors of " << tags;

  const std::vector<std::string> names = {"Terminal_Data_20141212.txt", "Terminal_Data_20141213.txt"};
  std::map<std::string, std::vector<Logged_Line>> days;
  for (const auto& [name, bytes] : entries_In(work.path())) {
    if (name == "Clock.txt" || name == "OK.txt" || name == "Card_Data.txt") continue;
    if (name == "Card_Data.journal") {
      EXPECT_EQ(bytes, "") << "the journal of the last tag is emptied";
      continue;
    }
    ASSERT_TRUE(name == names[0] || name == names[1]) << "a file that no settlement reads: " << name;
    days[name] = whole_Lines(bytes, name);
    for (const Logged_Line& day_Line : days[name]) EXPECT_EQ(day_Line.time.substr(0, 8), name.substr(14, 8)) << name;
    expect_Counts_Run_On(days[name], name);
  }
  std::vector<Logged_Line> card = whole_Lines(read_File(work.file("Card_Data.txt")), "card log");
  ASSERT_EQ(card.size(), static_cast<std::size_t>(recorded) + 1);
  std::map<std::string, std::size_t> next;
  for (std::size_t i = 1; i < card.size(); ++i) {
    std::string name = "Terminal_Data_" + card[i].time.substr(0, 8) + ".txt";
    std::vector<Logged_Line>& day = days[name];
    ASSERT_LT(next[name], day.size()) << "card line " << i << " has no line in " << name;
    EXPECT_TRUE(same_Tag(card[i], day[next[name]++])) << "card line " << i;
  }
  for (const auto& [name, day] : days) EXPECT_EQ(next[name], day.size()) << name << ": lines without a card line";
}

// ---------------------------------------------------------------------------
// A write cut short: a file size limit, a full disk

enum class Fault { File_Size_Limit, Full_Disk };
enum class Cut_Log { Card, Day };

struct Cut_Short {
  const char* name;
  Fault fault;
  Cut_Log log;
};

void PrintTo(const Cut_Short& c, std::ostream* out) { *out << c.name; }

// 146 lines of 28 bytes: 4088 bytes, 8 short of 4 KiB, where both the
// limit of 8 blocks and the first page of a tmpfs file end.
std::string near_4_KiB(const std::string& one_Line) { return repeated(one_Line, 146); }

class Write_Cut_Short : public ::testing::TestWithParam<Cut_Short> {};

// Two bus tags of a card that alighted the bus at 07:00 with 5000: each a
// standard boarding of 1050, shown, then the log whose write is cut short
// reports it, and neither log keeps any part of the tag. The terminal goes
// on and ends with status 0.
TEST_P(Write_Cut_Short, LeavesBothLogsAsTheyWereAndTheTerminalGoesOn) {
  const Cut_Short& c = GetParam();
  Temp_Dir work;
  Temp_Dir tools;
  std::string dir = work.path();
  std::unique_ptr<Small_Disk> disk;
  if (c.fault == Fault::Full_Disk) {
    dir = work.file("disk");
    ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
    disk = std::make_unique<Small_Disk>(dir, 64 * 1024);
    if (!disk->mounted()) GTEST_SKIP() << "cannot mount a tmpfs for a full disk: " << disk->why_Not();
  }
  const std::string alighted = "201412120700,B,0,5000,0_1 \r\n";
  Files before = {{"Clock.txt", kClock}, {"OK.txt", ""}};
  before["Card_Data.txt"] = c.log == Cut_Log::Card ? near_4_KiB(alighted) : alighted;
  before[kDay] = c.log == Cut_Log::Day ? near_4_KiB("201412120700,M,1,1050,1_1 \r\n") : "";
  for (const auto& [name, bytes] : before) write_File(dir + "/" + name, bytes);
  // One page stays free: the tag's journal, which comes and goes before
  // the logs are written, takes it, so the fault falls on the log.
  if (disk) disk->fill(dir + "/" + kFiller, 1);

  test_support::Run_Options options;
  options.dir = dir;
  options.input = "2\n2\n";
  options.timeout = 20s;
  std::string program = c.fault == Fault::File_Size_Limit ? limited_Terminal(tools, 8, false) : TERMINAL_BIN;
  test_support::Run_Result run = test_support::run_Program(program, options);

  std::string reported = c.log == Cut_Log::Card ? error_Line("Card_Data.txt") : kDay + error_Line(kDay);
  std::string pass =
      kFirst_Menu + clock_Echo(kClock) + trace("Calculate_Bus_On_Standard") + shown(1050, 3950) + reported + kPass_End;
  EXPECT_FALSE(run.timed_Out);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_Status, 0);
  EXPECT_EQ(run.out, pass + pass + kFirst_Menu);
  EXPECT_EQ(run.err, "");
  // The journal stays, emptied: both tags were taken back whole.
  Files after = before;
  after["Card_Data.journal"] = "";
  EXPECT_EQ(entries_In(dir, kFiller), after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Write_Cut_Short,
    ::testing::Values(Cut_Short{"FileSizeLimitInTheCardLog", Fault::File_Size_Limit, Cut_Log::Card},
                      Cut_Short{"FileSizeLimitInTheDayLog", Fault::File_Size_Limit, Cut_Log::Day},
                      Cut_Short{"FullDiskInTheCardLog", Fault::Full_Disk, Cut_Log::Card},
                      Cut_Short{"FullDiskInTheDayLog", Fault::Full_Disk, Cut_Log::Day}),
    [](const ::testing::TestParamInfo<Cut_Short>& param) { return std::string(param.param.name); });

// A new card tagged 400 times at random terminals on a disk with four
// pages free (a page for each log, one for the tag's journal, which comes
// and goes before the logs are written, and one to grow into): both logs
// fill up as they go. Every tag is shown; those whose
// line could not be written whole are taken back from both logs, so the
// two logs hold the same tags, the card's balance follows the day's fees
// line by line, and what the card was charged is what the day's log holds.
TEST(Terminal_Full_Disk, KeepsBothLogsTagForTagWhileTheyFillUp) {
  Temp_Dir work;
  std::string dir = work.file("disk");
  ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
  Small_Disk disk(dir, 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs for a full disk: " << disk.why_Not();
  write_File(dir + "/Clock.txt", kClock);
  write_File(dir + "/OK.txt", "");
  disk.fill(dir + "/" + kFiller, 4);

  constexpr int kTags = 400;
  std::mt19937 random(20141212);
  std::string input;
  for (int i = 0; i < kTags; ++i) input += menu_Input(std::uniform_int_distribution<int>(0, 5)(random));
  test_support::Run_Options options;
  options.dir = dir;
  options.input = input;
  options.timeout = 60s;
  test_support::Run_Result run = test_support::run_Program(TERMINAL_BIN, options);
  EXPECT_FALSE(run.timed_Out);
  EXPECT_EQ(run.exit_Status, 0);
  EXPECT_EQ(count_Of(run.out, kPass_End), kTags);
  EXPECT_EQ(count_Of(run.out, "FEE : "), kTags);
  EXPECT_GT(count_Of(run.out, error_Line(kDay)), 0) << "the disk never filled";

  std::vector<Logged_Line> card = whole_Lines(read_File(dir + "/Card_Data.txt"), "card log");
  std::vector<Logged_Line> day = whole_Lines(read_File(dir + "/" + kDay), kDay);
  expect_Counts_Run_On(day, kDay);
  ASSERT_EQ(card.size(), day.size()) << "the logs drifted apart";
  ASSERT_GT(card.size(), 100u);
  long long balance = 1000000;
  long long fees = 0;
  for (std::size_t i = 0; i < card.size(); ++i) {
    EXPECT_TRUE(same_Tag(card[i], day[i])) << "line " << i;
    EXPECT_EQ(card[i].amount, balance - day[i].amount) << "line " << i << ": the balance does not follow";
    balance = card[i].amount;
    fees += day[i].amount;
  }
  EXPECT_EQ(1000000 - balance, fees);
  std::string end = kPass_End + kFirst_Menu;
  EXPECT_EQ(run.out.compare(run.out.size() - end.size(), end.size(), end), 0)
      << "the console does not end as it should";
}

// ---------------------------------------------------------------------------
// Several terminals in one directory

// The six terminals of the system, one process each, tag at once: the bus
// and the five stations share one day's log and, the card being one, the
// card log. No line is empty or torn in either log, each terminal's counts
// run 1 to n, each card line has its line in the day's log at the same
// place, and the card's balance follows the day's fees line by line.
TEST(Terminal_Concurrent, SixTerminalsAtOnceLeaveOnlyWholeLinesAndCountsOneToN) {
  Temp_Dir work;
  Temp_Dir consoles;
  const std::string first = line("201412120000", "B,0,2000000000,0", 1);
  write_File(work.file("OK.txt"), "");
  write_File(work.file("Clock.txt"), kClock);
  write_File(work.file("Card_Data.txt"), first);
  constexpr int kTags = 1000;  // per terminal
  std::vector<std::unique_ptr<test_support::Background_Process>> terminals;
  for (int place = 0; place <= 5; ++place) {
    terminals.push_back(std::make_unique<test_support::Background_Process>(
        TERMINAL_BIN, work.path(), consoles.file("console_" + std::to_string(place))));
  }
  for (int place = 0; place <= 5; ++place) {
    terminals[static_cast<std::size_t>(place)]->send(repeated(menu_Input(place), kTags));
    terminals[static_cast<std::size_t>(place)]->close_Input();
  }
  for (int place = 0; place <= 5; ++place) {
    EXPECT_EQ(terminals[static_cast<std::size_t>(place)]->wait_Exit(180s), 0) << "terminal " << place;
    std::string console = read_File(consoles.file("console_" + std::to_string(place)));
    EXPECT_EQ(count_Of(console, "FEE : "), kTags) << "terminal " << place;
    EXPECT_EQ(count_Of(console, " Error... "), 0) << "terminal " << place;
  }

  std::string card_Bytes = read_File(work.file("Card_Data.txt"));
  ASSERT_EQ(card_Bytes.compare(0, first.size(), first), 0);
  std::vector<Logged_Line> card = whole_Lines(card_Bytes.substr(first.size()), "card log");
  std::vector<Logged_Line> day = whole_Lines(read_File(work.file(kDay)), kDay);
  std::map<char, long long> counts = expect_Counts_Run_On(day, kDay);
  for (char terminal = '0'; terminal <= '5'; ++terminal) EXPECT_EQ(counts[terminal], kTags) << terminal;
  ASSERT_EQ(card.size(), day.size());
  // One tag at a time: each tag is priced from the card as every tag before
  // it left it, so the logs hold the tags in one order, and the balance
  // after each is the one before less its fee.
  long long balance = 2000000000;
  for (std::size_t i = 0; i < card.size(); ++i) {
    ASSERT_TRUE(same_Tag(card[i], day[i])) << "line " << i << ": the logs hold the tags in different orders";
    EXPECT_EQ(card[i].amount, balance - day[i].amount) << "card line " << i << ": the balance chain breaks";
    balance = card[i].amount;
  }
}

// One terminal whose every card-log write fails (the card log is past its
// file size limit) tags at station 1 while another tags at the bus. Undoing
// a failed write must never take away what the other terminal appended
// meanwhile: the bus's every tag is in both logs, its balance running on
// line by line, and the failing terminal records nothing in either log.
TEST(Terminal_Concurrent, AFailingWriteNeverTakesBackAnotherTerminalsLine) {
  Temp_Dir work;
  Temp_Dir tools;
  Temp_Dir consoles;
  // 130 lines of 35 bytes, past the limit of 4 KiB.
  const std::string history = repeated(line("201412120700", "B,0,2000000000,0", 1), 130);
  write_File(work.file("OK.txt"), "");
  write_File(work.file("Clock.txt"), kClock);
  write_File(work.file("Card_Data.txt"), history);
  constexpr int kTags = 1500;
  test_support::Background_Process limited(limited_Terminal(tools, 8, true), work.path(), consoles.file("limited"));
  test_support::Background_Process bus(TERMINAL_BIN, work.path(), consoles.file("bus"));
  limited.send(repeated(menu_Input(1), kTags));
  bus.send(repeated(menu_Input(0), kTags));
  limited.close_Input();
  bus.close_Input();
  EXPECT_EQ(bus.wait_Exit(120s), 0);
  EXPECT_EQ(limited.wait_Exit(120s), 0);
  std::string console = read_File(consoles.file("bus"));
  EXPECT_EQ(count_Of(console, "FEE : "), kTags);
  EXPECT_EQ(count_Of(console, " Error... "), 0);

  std::string card_Bytes = read_File(work.file("Card_Data.txt"));
  ASSERT_EQ(card_Bytes.compare(0, history.size(), history), 0) << "the card's history changed";
  std::vector<Logged_Line> card = whole_Lines(card_Bytes.substr(history.size()), "card log");
  std::vector<Logged_Line> day = whole_Lines(read_File(work.file(kDay)), kDay);
  std::map<char, long long> counts = expect_Counts_Run_On(day, kDay);
  EXPECT_EQ(counts['0'], kTags);
  EXPECT_EQ(counts['1'], 0) << "the failing terminal wrote day lines";
  ASSERT_EQ(card.size(), day.size());
  long long balance = 2000000000;
  for (std::size_t i = 0; i < card.size(); ++i) {
    EXPECT_TRUE(same_Tag(card[i], day[i])) << "line " << i;
    EXPECT_EQ(card[i].amount, balance - day[i].amount) << "line " << i;
    balance = card[i].amount;
  }
}

// ---------------------------------------------------------------------------
// Special files and read errors at the terminal's names

struct Special_Input {
  const char* name;
  // Lays out the directory `dir`; `outside` is a directory the terminal
  // must never write.
  std::function<void(const std::string& dir, const std::string& outside)> lay_Out;
  std::string console;                                     // the whole console of one bus tag
  std::function<Files(const std::string& outside)> after;  // every entry afterwards
  bool eio = false;                                        // reads of eio_File fail from eio_Offset on
  std::string eio_File{};
  long long eio_Offset = 0;
  bool unprivileged = false;  // run as the unprivileged user
};

void PrintTo(const Special_Input& c, std::ostream* out) { *out << c.name; }

const std::string kCard_Log = line("201412120700", "B,0,500,0", 1) + line("201412120800", "B,0,800000,0", 2);

std::string clock_Error_Run() { return kFirst_Menu + kClock_Error + kPass_End + kFirst_Menu; }

// The tag stops after the clock echo with the error line of `log`.
std::string log_Error_Run(const std::string& log) {
  return kFirst_Menu + clock_Echo(kClock) + error_Line(log) + kPass_End + kFirst_Menu;
}

// A journal that cannot be used: its error line at the start and in place
// of each tag, before the clock is read; nothing charged, nothing written.
std::string journal_Error_Run() {
  return error_Line("Card_Data.journal") + kFirst_Menu + error_Line("Card_Data.journal") + kPass_End + kFirst_Menu;
}

// A new card's bus tag whose gate finds no marker: the box, and the end.
std::string no_Marker_Run() {
  return kFirst_Menu + clock_Echo(kClock) + trace("Calculate_Bus_On_Standard") + kWarning_Box;
}

void make_Fifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }
void make_Dir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0777), 0); }
void make_Link(const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
}

// The usual directory: the clock, the marker, a card of 800000 whose last
// tag alighted the bus.
void usual(const std::string& dir, bool clock = true, bool marker = true, bool card = true) {
  if (clock) write_File(dir + "/Clock.txt", kClock);
  if (marker) write_File(dir + "/OK.txt", "");
  if (card) write_File(dir + "/Card_Data.txt", kCard_Log);
}

Files usual_After(Files extra) {
  Files files = {{"Clock.txt", kClock}, {"OK.txt", ""}, {"Card_Data.txt", kCard_Log}};
  for (auto& [name, bytes] : extra) files[name] = bytes;
  return files;
}

std::vector<Special_Input> special_Inputs() {
  using Dirs = const std::string&;
  auto nothing_Outside = [](Files files) { return [files](Dirs) { return files; }; };
  const std::string day_Log = line("201412120900", "M,1,1050,1", 1);
  return {
      {"ClockIsAFifo",
       [](Dirs dir, Dirs) {
         usual(dir, false);
         make_Fifo(dir + "/Clock.txt");
       },
       clock_Error_Run(), nothing_Outside(usual_After({{"Clock.txt", "<fifo>"}}))},
      {"ClockIsADirectory",
       [](Dirs dir, Dirs) {
         usual(dir, false);
         make_Dir(dir + "/Clock.txt");
       },
       clock_Error_Run(), nothing_Outside(usual_After({{"Clock.txt", "<directory>"}}))},
      {"ClockIsALinkToDevZero",
       [](Dirs dir, Dirs) {
         usual(dir, false);
         make_Link("/dev/zero", dir + "/Clock.txt");
       },
       clock_Error_Run(), nothing_Outside(usual_After({{"Clock.txt", "<link to /dev/zero>"}}))},
      // The marker must be a file: otherwise settlement is not ready. The
      // loader has created the day's log by then, empty.
      {"MarkerIsAFifo",
       [](Dirs dir, Dirs) {
         usual(dir, true, false, false);
         make_Fifo(dir + "/OK.txt");
       },
       no_Marker_Run(), nothing_Outside({{"Clock.txt", kClock}, {"OK.txt", "<fifo>"}, {kDay, ""}})},
      {"MarkerIsADirectory",
       [](Dirs dir, Dirs) {
         usual(dir, true, false, false);
         make_Dir(dir + "/OK.txt");
       },
       no_Marker_Run(), nothing_Outside({{"Clock.txt", kClock}, {"OK.txt", "<directory>"}, {kDay, ""}})},
      // A card log that is there but is no regular file is no new card.
      {"CardLogIsADirectory",
       [](Dirs dir, Dirs) {
         usual(dir, true, true, false);
         make_Dir(dir + "/Card_Data.txt");
       },
       log_Error_Run("Card_Data.txt"), nothing_Outside(usual_After({{"Card_Data.txt", "<directory>"}}))},
      {"CardLogIsAFifo",
       [](Dirs dir, Dirs) {
         usual(dir, true, true, false);
         make_Fifo(dir + "/Card_Data.txt");
       },
       log_Error_Run("Card_Data.txt"), nothing_Outside(usual_After({{"Card_Data.txt", "<fifo>"}}))},
      {"CardLogIsALinkToDevZero",
       [](Dirs dir, Dirs) {
         usual(dir, true, true, false);
         make_Link("/dev/zero", dir + "/Card_Data.txt");
       },
       log_Error_Run("Card_Data.txt"), nothing_Outside(usual_After({{"Card_Data.txt", "<link to /dev/zero>"}}))},
      // Nothing is created where the link points.
      {"CardLogIsADanglingLink",
       [](Dirs dir, Dirs outside) {
         usual(dir, true, true, false);
         make_Link(outside + "/stolen", dir + "/Card_Data.txt");
       },
       log_Error_Run("Card_Data.txt"),
       [](Dirs outside) {
         return usual_After({{"Card_Data.txt", "<link to " + outside + "/stolen>"}});
       }},
      // A link is not the log, even to a file in the same directory.
      {"CardLogIsALinkToAFile",
       [](Dirs dir, Dirs) {
         usual(dir, true, true, false);
         write_File(dir + "/card_copy", kCard_Log);
         make_Link("card_copy", dir + "/Card_Data.txt");
       },
       log_Error_Run("Card_Data.txt"),
       nothing_Outside(usual_After({{"Card_Data.txt", "<link to card_copy>"}, {"card_copy", kCard_Log}}))},
      // The tag's journal is read, and written, only as a regular file of
      // this directory: never through a link, never blocking on a FIFO.
      {"JournalIsADirectory",
       [](Dirs dir, Dirs) {
         usual(dir);
         make_Dir(dir + "/Card_Data.journal");
       },
       journal_Error_Run(), nothing_Outside(usual_After({{"Card_Data.journal", "<directory>"}}))},
      {"JournalIsAFifo",
       [](Dirs dir, Dirs) {
         usual(dir);
         make_Fifo(dir + "/Card_Data.journal");
       },
       journal_Error_Run(), nothing_Outside(usual_After({{"Card_Data.journal", "<fifo>"}}))},
      {"JournalIsALinkToAFile",
       [](Dirs dir, Dirs) {
         usual(dir);
         write_File(dir + "/journal_copy", "TAG 201412121030\n");
         make_Link("journal_copy", dir + "/Card_Data.journal");
       },
       journal_Error_Run(),
       nothing_Outside(
           usual_After({{"Card_Data.journal", "<link to journal_copy>"}, {"journal_copy", "TAG 201412121030\n"}}))},
      {"DayLogIsADirectory",
       [](Dirs dir, Dirs) {
         usual(dir);
         make_Dir(dir + "/" + kDay);
       },
       log_Error_Run(kDay), nothing_Outside(usual_After({{kDay, "<directory>"}}))},
      {"DayLogIsAFifo",
       [](Dirs dir, Dirs) {
         usual(dir);
         make_Fifo(dir + "/" + kDay);
       },
       log_Error_Run(kDay), nothing_Outside(usual_After({{kDay, "<fifo>"}}))},
      {"DayLogIsALinkToDevZero",
       [](Dirs dir, Dirs) {
         usual(dir);
         make_Link("/dev/zero", dir + "/" + kDay);
       },
       log_Error_Run(kDay), nothing_Outside(usual_After({{kDay, "<link to /dev/zero>"}}))},
      {"DayLogIsADanglingLink",
       [](Dirs dir, Dirs outside) {
         usual(dir);
         make_Link(outside + "/stolen", dir + "/" + kDay);
       },
       log_Error_Run(kDay),
       [](Dirs outside) {
         return usual_After({{kDay, "<link to " + outside + "/stolen>"}});
       }},
      // Root reads any file: these two run as the unprivileged user.
      {"CardLogWithoutReadPermission",
       [](Dirs dir, Dirs) {
         usual(dir);
         ASSERT_EQ(::chmod((dir + "/Card_Data.txt").c_str(), 0), 0);
       },
       log_Error_Run("Card_Data.txt"), nothing_Outside(usual_After({})), false, "", 0, true},
      {"DayLogWithoutReadPermission",
       [day_Log](Dirs dir, Dirs) {
         usual(dir);
         write_File(dir + "/" + kDay, day_Log);
         ASSERT_EQ(::chmod((dir + "/" + kDay).c_str(), 0), 0);
       },
       log_Error_Run(kDay), nothing_Outside(usual_After({{kDay, day_Log}})), false, "", 0, true},
      // A read error in the card's last line: its history is unknown, so
      // the card of 800000 is neither refused nor charged.
      {"CardLogReadError", [](Dirs dir, Dirs) { usual(dir); }, log_Error_Run("Card_Data.txt"),
       nothing_Outside(usual_After({})), true, "Card_Data.txt", static_cast<long long>(kCard_Log.size()) - 5},
      {"CardLogReadErrorAtTheStart", [](Dirs dir, Dirs) { usual(dir); }, log_Error_Run("Card_Data.txt"),
       nothing_Outside(usual_After({})), true, "Card_Data.txt", 0},
      {"DayLogReadError",
       [day_Log](Dirs dir, Dirs) {
         usual(dir);
         write_File(dir + "/" + kDay, day_Log);
       },
       log_Error_Run(kDay), nothing_Outside(usual_After({{kDay, day_Log}})), true, kDay,
       static_cast<long long>(day_Log.size()) - 5},
  };
}

class Special_Inputs : public ::testing::TestWithParam<Special_Input> {};

// One bus tag; the whole console, the exit status and every entry of the
// directory afterwards, and nothing written outside it.
TEST_P(Special_Inputs, RefuseTheTagWithTheFilesErrorLineAndNeverHang) {
  const Special_Input& c = GetParam();
  Temp_Dir work;
  Temp_Dir outside;
  c.lay_Out(work.path(), outside.path());
  test_support::Run_Options options;
  options.dir = work.path();
  options.input = "2\n";
  options.timeout = 10s;
  if (c.unprivileged) {
    options.uid = test_support::unprivileged_Uid();
    options.gid = test_support::unprivileged_Gid();
  }
  if (c.eio) {
    options.env = test_support::eio_Environment(FAULT_INJECT_LIB, c.eio_File, c.eio_Offset);
    // The sanitizers' runtime must otherwise come first among the libraries.
    options.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  test_support::Run_Result run = test_support::run_Program(TERMINAL_BIN, options);
  EXPECT_FALSE(run.timed_Out) << "the terminal hung";
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_Status, 0);
  EXPECT_EQ(run.out, c.console);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(entries_In(work.path()), c.after(outside.path()));
  EXPECT_EQ(entries_In(outside.path()), Files{}) << "written outside the directory";
}

INSTANTIATE_TEST_SUITE_P(Cases, Special_Inputs, ::testing::ValuesIn(special_Inputs()),
                         [](const ::testing::TestParamInfo<Special_Input>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
