// The benchmark: one whole settlement of previous-day logs of 10k to 20M
// lines, beside the straightforward implementation; one tag with card and
// daily logs of 1k to 5M lines; the csv report of a day and the statement
// of a month beside the server's settlements of the same days. Every cost stands beside the floor of its
// files, counting their lines in 64 KiB reads that stay in the CPU's cache
// as wc -l does, and beside wc -l's own CPU time on the same files, run as
// a process of its own in the same run; every ratio printed is against the
// floor. It makes its own inputs in a scratch directory, prints one table
// per section and the targets, and removes the directory. Every settlement
// runs in a child process of its own, so that its peak resident memory is
// its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Calculator_Selector.h"
#include "Calendar.h"
#include "Controller.h"
#include "Report.h"
#include "Straightforward_Settlement.h"
#include "TimeChecker.h"
#include "Trip_Log_Generator.h"

namespace {

constexpr const char* kSettled_Date = "20141212";   // the day settled
constexpr const char* kSettling_Date = "20141213";  // the date at its midnight
constexpr const char* kTag_Time = "201412120830";
constexpr const char* kTag_Input = "1\n3\n";         // a tag at metro station 3
constexpr double kSettlement_Floor_Target = 5.0;     // settlement / floor at 5M
constexpr double kSettlement_Straight_Target = 0.1;  // ours / straightforward at 5M
constexpr double kPeak_Target_MiB = 32;              // settlement's peak resident memory at 5M and 20M
constexpr double kGrowth_Target = 22.0;              // settlement CPU 20M / 1M
constexpr double kTag_Target = 1.5;                  // tag / floor at 1M and 1M
constexpr double kCard_Size_Target = 1.5;            // tag at 5M and 1k / tag at 1k and 1k
constexpr std::size_t kFloor_Block = 64 * 1024;

double cpu_Seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  if (values.size() % 2 != 0) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

// The median of the runs' ratios, each run of `tops` over the run of
// `bottoms` beside it (as many of each), so that a slow spell of the
// machine falls on both sides of a ratio.
double median_Ratio(const std::vector<double>& tops, const std::vector<double>& bottoms) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < tops.size() && i < bottoms.size(); ++i) ratios.push_back(tops[i] / bottoms[i]);
  return median(ratios);
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

std::FILE* dev_Null() {
  static std::FILE* null = std::fopen("/dev/null", "w");
  if (null == nullptr) fail("cannot open /dev/null");
  return null;
}

// The process's peak resident set in KiB (VmHWM), or ru_maxrss when
// /proc is not there.
long peak_Resident_KiB() {
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    if (kib >= 0) return kib;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Lets the peak resident set start again from the current one, so that a
// child measures its own work and not what it inherited.
void reset_Peak_Resident() {
  int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (::write(fd, "5", 1) < 0) {
  }
  ::close(fd);
}

// The floor of any reader of `path`: one pass over the file in 64 KiB
// blocks, which stay in the CPU's cache between the kernel's copy and the
// count, counting its line feeds as wc -l does.
std::int64_t count_Lines(const std::string& path) {
  static std::vector<char> buffer(kFloor_Block);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot read " + path);
  std::int64_t lines = 0;
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // In runs of at most 255 bytes, each counted in one byte, which the
    // compiler turns into compares of many bytes at once.
    const char* data = buffer.data();
    for (ssize_t at = 0; at < got;) {
      ssize_t run = std::min<ssize_t>(got - at, 255);
      unsigned char feeds = 0;
      for (ssize_t i = 0; i < run; ++i) feeds = static_cast<unsigned char>(feeds + (data[at + i] == '\n'));
      lines += feeds;
      at += run;
    }
  }
  ::close(fd);
  return lines;
}

// CPU seconds (user and system) of one run of `wc -l` on `paths`, as a
// process of its own with its output discarded.
double wc_Seconds(const std::vector<std::string>& paths) {
  std::vector<char*> argv;
  std::string wc = "wc";
  std::string option = "-l";
  argv.push_back(wc.data());
  argv.push_back(option.data());
  std::vector<std::string> names(paths);
  for (std::string& name : names) argv.push_back(name.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) fail("fork failed");
  if (child == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 1) < 0) ::_exit(126);
    ::execvp("wc", argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("wc -l failed");
  }
  auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Median CPU seconds of `repetitions` runs of `work`.
double median_Cpu(int repetitions, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < repetitions; ++i) {
    double start = cpu_Seconds();
    work();
    times.push_back(cpu_Seconds() - start);
  }
  return median(times);
}

// What a settlement child reports through its pipe.
struct Child_Report {
  double cpu_Seconds = 0;
  long peak_KiB = 0;
};

// Makes every page of this program's own file mappings (its code and
// constants) resident, so that a child's peak counts what its work takes
// and not how much of the benchmark's binary it happens to run: the kernel
// maps code around each page touched (64 KiB at a time), and this binary
// links all three programs and the benchmark together.
void make_Code_Resident() {
  char exe[4096];
  ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (length <= 0 || maps == nullptr) fail("cannot read /proc/self/maps");
  exe[length] = '\0';
  char line[4096 + 128];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long from = 0;
    unsigned long to = 0;
    char path[4096] = {};
    if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %4095s", &from, &to, path) != 3 || std::strcmp(path, exe) != 0)
      continue;
    for (unsigned long page = from; page < to; page += 4096) {
      [[maybe_unused]] volatile char byte = *reinterpret_cast<const volatile char*>(page);
    }
  }
  std::fclose(maps);
}

// Runs `work` in a fresh child process and returns its CPU time and the
// peak resident memory of the child from the start of `work` on; with
// `code_Resident` the program's code is made resident first
// (make_Code_Resident), outside the peak.
Child_Report in_Child(const std::function<void()>& work, bool code_Resident = false) {
  int pipe_Ends[2];
  if (::pipe(pipe_Ends) != 0) fail("pipe failed");
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) fail("fork failed");
  if (child == 0) {
    ::close(pipe_Ends[0]);
    if (code_Resident) make_Code_Resident();
    reset_Peak_Resident();
    Child_Report report;
    double start = cpu_Seconds();
    work();
    report.cpu_Seconds = cpu_Seconds() - start;
    report.peak_KiB = peak_Resident_KiB();
    if (::write(pipe_Ends[1], &report, sizeof report) != static_cast<ssize_t>(sizeof report)) ::_exit(3);
    ::_exit(0);
  }
  ::close(pipe_Ends[1]);
  Child_Report report;
  ssize_t got = ::read(pipe_Ends[0], &report, sizeof report);
  ::close(pipe_Ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (got != static_cast<ssize_t>(sizeof report) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("a measured child failed");
  }
  return report;
}

std::string read_Whole(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "<missing>";
  std::string bytes;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

// One target of the benchmark: a measured ratio and its limit.
struct Target {
  std::string what;
  double value;
  double limit;
};

// What the sections hand to the closing list of targets.
using Targets = std::vector<Target>;

// Settlement

struct Settlement_Row {
  std::int64_t lines;
  std::int64_t bytes;
  Child_Report ours;
  Child_Report plain;
  double floor;
  double ours_Per_Floor;  // the median of each run's ratio to the floor run just before it
  double wc;
  bool agree;
};

// One whole settlement of the log in the current directory, as the clock
// loop's midnight pass does it: loader, apportioning, both files written.
void our_Settlement() {
  std::snprintf(time_txt, sizeof time_txt, "%s", kSettling_Date);
  auto no_Sleep = [](int) {};
  std::unique_ptr<Settled_Fee> sf = Settlement_Starting_Process(dev_Null(), no_Sleep);
  Bus_Company_Interface(sf->settled_Bus_Fee, sf->time_Bus, 0, dev_Null());
  Metro_Company_Interface(sf->settled_Metro_Fee, sf->time_Metro, 0, dev_Null());
}

void plain_Settlement() {
  std::string day(kSettled_Date);
  bench::straightforward_Settlement(("Terminal_Data_" + day + ".txt").c_str(),
                                    ("Plain_Bus_Fee_" + day + ".txt").c_str(),
                                    ("Plain_Metro_Fee_" + day + ".txt").c_str(), dev_Null());
}

// A size of day to settle: its lines, how many times ours, the floor and
// wc -l run on it, and how many of those times the straightforward
// settlement runs too (it is the slowest by far).
struct Settlement_Size {
  std::int64_t lines;
  int repetitions;
  int plain_Repetitions;
};

Settlement_Row measure_Settlement(const std::filesystem::path& dir, Settlement_Size size) {
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  std::string day(kSettled_Date);
  std::string log = "Terminal_Data_" + day + ".txt";
  Settlement_Row row{};
  row.lines = size.lines;
  row.bytes = bench::write_Daily_Log(log, kSettled_Date, size.lines, 5 * 60, 23 * 60 + 59,
                                     0x5E771E5u + static_cast<std::uint64_t>(size.lines));
  // The floors and the settlements take turns, so that a slow spell of the
  // machine falls on all of them alike.
  std::vector<double> floors;
  std::vector<double> wcs;
  std::vector<double> ours;
  std::vector<double> plains;
  for (int i = 0; i < size.repetitions; ++i) {
    floors.push_back(median_Cpu(1, [&] {
      if (count_Lines(log) != size.lines) fail("the floor miscounted " + log);
    }));
    wcs.push_back(wc_Seconds({log}));
    Child_Report our_Run = in_Child(our_Settlement);
    ours.push_back(our_Run.cpu_Seconds);
    row.ours.peak_KiB = std::max(row.ours.peak_KiB, our_Run.peak_KiB);
    if (i >= size.plain_Repetitions) continue;
    Child_Report plain_Run = in_Child(plain_Settlement);
    plains.push_back(plain_Run.cpu_Seconds);
    row.plain.peak_KiB = std::max(row.plain.peak_KiB, plain_Run.peak_KiB);
  }
  row.floor = median(floors);
  row.ours_Per_Floor = median_Ratio(ours, floors);
  row.wc = median(wcs);
  row.ours.cpu_Seconds = median(ours);
  row.plain.cpu_Seconds = median(plains);
  row.agree = read_Whole("Settled_Bus_Fee_" + day + ".txt") == read_Whole("Plain_Bus_Fee_" + day + ".txt") &&
              read_Whole("Settled_Metro_Fee_" + day + ".txt") == read_Whole("Plain_Metro_Fee_" + day + ".txt");
  std::filesystem::current_path(dir.parent_path());
  std::filesystem::remove_all(dir);
  return row;
}

double peak_MiB(const Child_Report& report) { return static_cast<double>(report.peak_KiB) / 1024; }

void print_Settlements(const std::vector<Settlement_Row>& rows, const Settlement_Row& from, const Settlement_Row& to,
                       long idle_Peak_KiB) {
  std::printf("Settlement: one whole settlement of a previous-day log (loader, apportioning, both files written)\n");
  std::printf("  ours, straight: CPU s of our settlement and of the straightforward one; floor: counting the log's\n");
  std::printf(
      "  lines in 64 KiB reads; wc -l: its CPU time on the log, as a process; every /floor is a ratio to the\n");
  std::printf("  floor (ours: the median of each run's ratio to the floor run beside it, so that a slow spell of\n");
  std::printf("  the machine falls on both); peak: the child's whole resident set (a child that does nothing\n");
  std::printf("  peaks at %.1f MiB)\n", static_cast<double>(idle_Peak_KiB) / 1024);
  std::printf("%9s %8s | %9s %6s %9s | %9s | %9s %6s | %10s %6s %9s | %9s | %s\n", "lines", "file MiB", "ours s",
              "/floor", "peak MiB", "floor s", "wc -l s", "/floor", "straight s", "/floor", "peak MiB", "ours/str",
              "same files");
  for (const Settlement_Row& row : rows) {
    std::printf("%9" PRId64 " %8.1f | %9.4f %6.2f %9.1f | %9.4f | %9.4f %6.2f | %10.4f %6.1f %9.1f | %9.3f | %s\n",
                row.lines, mib(static_cast<double>(row.bytes)), row.ours.cpu_Seconds, row.ours_Per_Floor,
                peak_MiB(row.ours), row.floor, row.wc, row.wc / row.floor, row.plain.cpu_Seconds,
                row.plain.cpu_Seconds / row.floor, peak_MiB(row.plain), row.ours.cpu_Seconds / row.plain.cpu_Seconds,
                row.agree ? "yes" : "NO");
  }
  // How each column grows from the first size to the last: x20 for lines
  // means a cost that grows as the day does.
  auto grew = [](double later, double earlier) { return later / earlier; };
  std::string label = "x " + std::to_string(from.lines / 1000000) + "M-" + std::to_string(to.lines / 1000000) + "M";
  std::printf("%9s %8.2f | %9.2f %6s %9.2f | %9.2f | %9.2f %6s | %10.2f %6s %9.2f | %9s |\n", label.c_str(),
              grew(static_cast<double>(to.bytes), static_cast<double>(from.bytes)),
              grew(to.ours.cpu_Seconds, from.ours.cpu_Seconds), "", grew(peak_MiB(to.ours), peak_MiB(from.ours)),
              grew(to.floor, from.floor), grew(to.wc, from.wc), "", grew(to.plain.cpu_Seconds, from.plain.cpu_Seconds),
              "", grew(peak_MiB(to.plain), peak_MiB(from.plain)), "");
  std::printf("  %s: how each column grows from %" PRId64 " to %" PRId64 " lines (the lines x%.0f)\n", label.c_str(),
              from.lines, to.lines, static_cast<double>(to.lines) / static_cast<double>(from.lines));
}

// Settlements of 10k to 20M lines: the table with the growth from 1M to
// 20M, and the settlement's targets.
void settlement_Section(const std::filesystem::path& scratch, Targets& targets) {
  constexpr Settlement_Size kSizes[] = {
      {10000, 15, 15}, {100000, 9, 9}, {1000000, 7, 5}, {5000000, 7, 3}, {20000000, 3, 1},
  };
  long idle_Peak_KiB = in_Child([] {}).peak_KiB;
  std::vector<Settlement_Row> rows;
  for (Settlement_Size size : kSizes) {
    rows.push_back(measure_Settlement(scratch / ("settle-" + std::to_string(size.lines)), size));
  }
  auto row_Of = [&rows](std::int64_t lines) -> const Settlement_Row& {
    return *std::find_if(rows.begin(), rows.end(), [lines](const Settlement_Row& row) { return row.lines == lines; });
  };
  const Settlement_Row& million = row_Of(1000000);
  const Settlement_Row& five = row_Of(5000000);
  const Settlement_Row& largest = rows.back();
  print_Settlements(rows, million, largest, idle_Peak_KiB);
  std::string five_Size = std::to_string(five.lines);
  targets.push_back({"settlement " + five_Size + " CPU / floor", five.ours_Per_Floor, kSettlement_Floor_Target});
  targets.push_back({"settlement " + five_Size + " CPU ours/straightforward",
                     five.ours.cpu_Seconds / five.plain.cpu_Seconds, kSettlement_Straight_Target});
  for (const Settlement_Row* row : {&five, &largest}) {
    targets.push_back(
        {"settlement " + std::to_string(row->lines) + " peak resident MiB", peak_MiB(row->ours), kPeak_Target_MiB});
  }
  targets.push_back({"growth settlement CPU " + std::to_string(largest.lines) + " / " + std::to_string(million.lines),
                     largest.ours.cpu_Seconds / million.ours.cpu_Seconds, kGrowth_Target});
}

// ---------------------------------------------------------------------------
// Tag

struct Tag_Row {
  std::int64_t card_Lines;
  std::int64_t daily_Lines;
  std::int64_t card_Bytes;
  std::int64_t daily_Bytes;
  double tag;
  double floor;  // both files
  double wc;     // both files, one wc -l process
};

// One tag from the menu choice to both log lines written.
void one_Tag() {
  char input[8];
  std::snprintf(input, sizeof input, "%s", kTag_Input);
  std::FILE* in = fmemopen(input, std::strlen(input), "r");
  if (in == nullptr) fail("fmemopen failed");
  Selection selection = calculator_Selector(in, dev_Null());
  std::fclose(in);
  if (selection.outcome != Selector_Outcome::Tag) fail("the tag was not processed");
  Controller(selection.result, dev_Null());
}

// A tag's directory: its logs, the clock and the marker, and its row.
struct Tag_Setup {
  std::filesystem::path dir;
  int repetitions;
  Tag_Row row;
  std::vector<double> tags;
};

const std::string kTag_Daily_Log = "Terminal_Data_" + std::string(kSettled_Date) + ".txt";
const std::string kTag_Card_Log = "Card_Data.txt";

// Writes the logs of `setup` in its directory, then measures their floor
// and wc -l, taking turns.
void prepare_Tag(Tag_Setup& setup) {
  std::filesystem::create_directories(setup.dir);
  std::filesystem::current_path(setup.dir);
  Tag_Row& row = setup.row;
  row.card_Bytes = bench::write_Card_Log(kTag_Card_Log, row.card_Lines, kTag_Time,
                                         0xCA4Du + static_cast<std::uint64_t>(row.card_Lines));
  row.daily_Bytes = bench::write_Daily_Log(kTag_Daily_Log, kSettled_Date, row.daily_Lines, 5 * 60, 8 * 60 + 29,
                                           0xDA11u + static_cast<std::uint64_t>(row.daily_Lines));
  std::FILE* clock = std::fopen("Clock.txt", "w");
  std::FILE* marker = std::fopen("OK.txt", "w");
  if (clock == nullptr || marker == nullptr) fail("cannot write the clock or the marker");
  std::fputs(kTag_Time, clock);
  std::fclose(clock);
  std::fclose(marker);
  std::vector<double> floors;
  std::vector<double> wcs;
  for (int i = 0; i < setup.repetitions; ++i) {
    floors.push_back(median_Cpu(1, [&] {
      if (count_Lines(kTag_Card_Log) != row.card_Lines || count_Lines(kTag_Daily_Log) != row.daily_Lines) {
        fail("the floor miscounted the tag's logs");
      }
    }));
    wcs.push_back(wc_Seconds({kTag_Card_Log, kTag_Daily_Log}));
  }
  row.floor = median(floors);
  row.wc = median(wcs);
}

// One tag in the directory of `setup`, its CPU time returned. The tag
// appends one line to each log; both are cut back to their length after
// it, so that every tag sees the same files.
double timed_Tag(const Tag_Setup& setup) {
  std::filesystem::current_path(setup.dir);
  double start = cpu_Seconds();
  one_Tag();
  double seconds = cpu_Seconds() - start;
  const Tag_Row& row = setup.row;
  if (static_cast<std::int64_t>(std::filesystem::file_size(kTag_Card_Log)) <= row.card_Bytes ||
      static_cast<std::int64_t>(std::filesystem::file_size(kTag_Daily_Log)) <= row.daily_Bytes) {
    fail("the tag was refused or not recorded");
  }
  std::filesystem::resize_file(kTag_Card_Log, static_cast<std::uintmax_t>(row.card_Bytes));
  std::filesystem::resize_file(kTag_Daily_Log, static_cast<std::uintmax_t>(row.daily_Bytes));
  return seconds;
}

// The tags of every setup, once its floors are in: the rows take turns,
// round after round, so that a slow spell of the machine falls on all of
// them alike. In every turn a first tag, not counted, brings the row's
// files back into the caches that the row before used, and a second is
// measured, so that each row is measured in the same state.
void measure_Tags(std::vector<Tag_Setup>& setups) {
  int rounds = 0;
  for (const Tag_Setup& setup : setups) rounds = std::max(rounds, setup.repetitions);
  for (int round = 0; round < rounds; ++round) {
    for (Tag_Setup& setup : setups) {
      if (round >= setup.repetitions) continue;
      timed_Tag(setup);
      setup.tags.push_back(timed_Tag(setup));
    }
  }
  for (Tag_Setup& setup : setups) setup.row.tag = median(setup.tags);
}

void print_Tags(const std::vector<Tag_Row>& rows) {
  std::printf("\nTag: one tag, menu choice to both log lines written\n");
  std::printf("  floor: counting both logs' lines in 64 KiB reads; wc -l: its CPU time on both, as one process\n");
  std::printf("%9s %9s %9s %9s | %9s %7s | %9s | %9s %7s\n", "card", "daily", "card MiB", "daily MiB", "tag ms",
              "/floor", "floor ms", "wc -l ms", "/floor");
  for (const Tag_Row& row : rows) {
    std::printf("%9" PRId64 " %9" PRId64 " %9.2f %9.2f | %9.3f %7.2f | %9.3f | %9.3f %7.2f\n", row.card_Lines,
                row.daily_Lines, mib(static_cast<double>(row.card_Bytes)), mib(static_cast<double>(row.daily_Bytes)),
                row.tag * 1e3, row.tag / row.floor, row.floor * 1e3, row.wc * 1e3, row.wc / row.floor);
  }
}

// Tags with card and daily logs of 1k to 1M lines each, and with a 5M-line
// card log beside a 1k-line daily log, all side by side: the table and the
// tag's targets.
void tag_Section(const std::filesystem::path& scratch, Targets& targets) {
  struct Size {
    std::int64_t card_Lines;
    std::int64_t daily_Lines;
    int repetitions;
  };
  std::vector<Tag_Setup> setups;
  for (Size size :
       {Size{1000, 1000, 41}, Size{100000, 100000, 15}, Size{1000000, 1000000, 9}, Size{5000000, 1000, 41}}) {
    std::string name = "tag-" + std::to_string(size.card_Lines) + "-" + std::to_string(size.daily_Lines);
    Tag_Setup setup{scratch / name, size.repetitions, {}, {}};
    setup.row.card_Lines = size.card_Lines;
    setup.row.daily_Lines = size.daily_Lines;
    setups.push_back(setup);
    prepare_Tag(setups.back());
  }
  // The floors' passes over large files all come before the tags, so that
  // no tag finds the caches emptied by a floor over a file it does not read.
  measure_Tags(setups);
  std::vector<Tag_Row> rows;
  for (const Tag_Setup& setup : setups) {
    rows.push_back(setup.row);
    std::filesystem::current_path(scratch);
    std::filesystem::remove_all(setup.dir);
  }
  print_Tags(rows);
  const Tag_Row& small = rows[0];
  const Tag_Row& both_Large = rows[2];
  const Tag_Row& long_Card = rows[3];
  targets.push_back(
      {"tag " + std::to_string(both_Large.card_Lines) + "/" + std::to_string(both_Large.daily_Lines) + " CPU / floor",
       both_Large.tag / both_Large.floor, kTag_Target});
  targets.push_back({"tag " + std::to_string(long_Card.card_Lines) + "/" + std::to_string(long_Card.daily_Lines) +
                         " / tag " + std::to_string(small.card_Lines) + "/" + std::to_string(small.daily_Lines),
                     long_Card.tag / small.tag, kCard_Size_Target});
}

// ---------------------------------------------------------------------------
// Report: the csv report of a day beside the server's settlement of it, both
// in children of their own on the same log

constexpr double kReport_Cpu_Target = 2.0;     // report csv CPU / settlement CPU
constexpr double kReport_Memory_Target = 1.1;  // report csv peak / settlement peak

struct Report_Row {
  std::int64_t lines;
  std::int64_t bytes;
  Child_Report settlement;
  Child_Report report;
  double report_Per_Settlement;  // the median of each report's ratio to the settlement run just before it
};

// The report of the day in the current directory as csv, to /dev/null.
void csv_Report() {
  if (report::run({"--format", "csv", kSettled_Date}, dev_Null(), stderr) != report::kExit_Done) ::_exit(2);
}

Report_Row measure_Report(const std::filesystem::path& dir, std::int64_t lines, int repetitions) {
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  std::string log = "Terminal_Data_" + std::string(kSettled_Date) + ".txt";
  Report_Row row{};
  row.lines = lines;
  row.bytes = bench::write_Daily_Log(log, kSettled_Date, lines, 5 * 60, 23 * 60 + 59,
                                     0x5E771E5u + static_cast<std::uint64_t>(lines));
  // Interleaved, so that both see the machine alike.
  std::vector<double> settlements;
  std::vector<double> reports;
  for (int i = 0; i < repetitions; ++i) {
    Child_Report settlement = in_Child(our_Settlement);
    Child_Report report = in_Child(csv_Report);
    settlements.push_back(settlement.cpu_Seconds);
    reports.push_back(report.cpu_Seconds);
    row.settlement.peak_KiB = std::max(row.settlement.peak_KiB, settlement.peak_KiB);
    row.report.peak_KiB = std::max(row.report.peak_KiB, report.peak_KiB);
  }
  row.settlement.cpu_Seconds = median(settlements);
  row.report.cpu_Seconds = median(reports);
  row.report_Per_Settlement = median_Ratio(reports, settlements);
  std::filesystem::current_path(dir.parent_path());
  std::filesystem::remove_all(dir);
  return row;
}

// The report's section: a 5M-line day, its table and the report's targets.
void report_Section(const std::filesystem::path& scratch, Targets& targets) {
  Report_Row row = measure_Report(scratch / "report", 5000000, 7);
  double cpu = row.report_Per_Settlement;
  double memory = static_cast<double>(row.report.peak_KiB) / static_cast<double>(row.settlement.peak_KiB);
  std::printf("\nReport: settlement_report --format csv of a %" PRId64 "-line day (%.1f MiB) beside the server's\n",
              row.lines, mib(static_cast<double>(row.bytes)));
  std::printf("settlement of it (loader, apportioning, both files written); the ratio is the median of each\n");
  std::printf("report run's ratio to the settlement run just before it\n");
  std::printf("%12s | %9s %9s | %s\n", "", "CPU s", "peak MiB", "ratio");
  std::printf("%12s | %9.4f %9.1f |\n", "settlement", row.settlement.cpu_Seconds,
              mib(static_cast<double>(row.settlement.peak_KiB) * 1024));
  std::printf("%12s | %9.4f %9.1f | %5.3f\n", "report csv", row.report.cpu_Seconds,
              mib(static_cast<double>(row.report.peak_KiB) * 1024), cpu);
  targets.push_back({"report csv " + std::to_string(row.lines) + " CPU / settlement CPU", cpu, kReport_Cpu_Target});
  targets.push_back(
      {"report csv " + std::to_string(row.lines) + " peak / settlement peak", memory, kReport_Memory_Target});
}

// ---------------------------------------------------------------------------
// Long line: each program on logs whose last line is 1.5 GB of zero bytes
// without a line feed (sparse files, the zero-filled tail a crash leaves)

constexpr off_t kLong_Line = 1500000000;
constexpr double kLong_Line_Tag_Target = 3.0;  // tag with the long line / tag without
const std::string kBoard_Line = "201412120800,B,1,1050,0_1 \r\n";
const std::string kAlight_Line = "201412120820,B,0,0,0_2 \r\n";
const std::string kCard_Lines = "201412120800,B,1,998950,0_1 \r\n201412120820,B,0,998950,0_2 \r\n";

// Writes `head` followed by kLong_Line zero bytes, left as a hole, as the
// whole of `path`; gives its size.
std::int64_t write_Long_Line_Log(const std::string& path, const std::string& head) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size()) ||
      ::ftruncate(fd, static_cast<off_t>(head.size()) + kLong_Line) != 0) {
    fail("cannot write " + path);
  }
  ::close(fd);
  return static_cast<std::int64_t>(head.size()) + kLong_Line;
}

void write_Small(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) fail("cannot write " + path);
  std::fclose(file);
}

struct Long_Line_Row {
  const char* what;
  Child_Report run;  // the median CPU time and the largest peak of the runs
};

// `work` in a child `repetitions` times, in the current directory.
Long_Line_Row measure_Long_Line(const char* what, int repetitions, const std::function<void()>& work) {
  Long_Line_Row row{what, {}};
  std::vector<double> times;
  for (int i = 0; i < repetitions; ++i) {
    Child_Report run = in_Child(work);
    times.push_back(run.cpu_Seconds);
    row.run.peak_KiB = std::max(row.run.peak_KiB, run.peak_KiB);
  }
  row.run.cpu_Seconds = median(times);
  return row;
}

// A tag, then both logs cut back to `card_Bytes` and `daily_Bytes`.
void tag_Cut_Back(std::int64_t card_Bytes, std::int64_t daily_Bytes) {
  one_Tag();
  std::filesystem::resize_file(kTag_Card_Log, static_cast<std::uintmax_t>(card_Bytes));
  std::filesystem::resize_file(kTag_Daily_Log, static_cast<std::uintmax_t>(daily_Bytes));
}

void long_Line_Section(const std::filesystem::path& scratch, Targets& targets) {
  std::filesystem::path dir = scratch / "long-line";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  std::string day(kSettled_Date);
  std::vector<Long_Line_Row> rows;
  // The settlement and the report: the day log's line 3 is the long one,
  // and the report's card log ends in one too.
  write_Long_Line_Log(kTag_Daily_Log, kBoard_Line + kAlight_Line);
  rows.push_back(measure_Long_Line("settlement", 3, our_Settlement));
  if (read_Whole("Settled_Bus_Fee_" + day + ".txt") != "1050,201412120820,B") fail("the long line was not skipped");
  write_Long_Line_Log(kTag_Card_Log, kCard_Lines);
  rows.push_back(measure_Long_Line("report", 3, [] {
    if (report::run({kSettled_Date}, dev_Null(), stderr) != report::kExit_Done) ::_exit(2);
  }));
  std::filesystem::remove("Settled_Bus_Fee_" + day + ".txt");
  std::filesystem::remove("Settled_Metro_Fee_" + day + ".txt");
  // Tags at metro station 3: with the card log ending in the long line (the
  // card then has no balance: refused, nothing written), with the daily
  // log ending in it, and with neither, side by side.
  write_Small("Clock.txt", kTag_Time);
  write_Small("OK.txt", "");
  const auto card_Bytes = static_cast<std::int64_t>(kCard_Lines.size());
  const auto daily_Bytes = static_cast<std::int64_t>(kBoard_Line.size() + kAlight_Line.size());
  auto card_Tag = [&] { tag_Cut_Back(card_Bytes + kLong_Line, 0); };
  auto daily_Tag = [&] { tag_Cut_Back(card_Bytes, daily_Bytes + kLong_Line); };
  auto plain_Tag = [&] { tag_Cut_Back(card_Bytes, daily_Bytes); };
  std::vector<double> card_Times;
  std::vector<double> daily_Times;
  std::vector<double> plain_Times;
  long card_Peak = 0;
  long daily_Peak = 0;
  for (int i = 0; i < 15; ++i) {
    write_Long_Line_Log(kTag_Card_Log, kCard_Lines);
    write_Small(kTag_Daily_Log, "");
    Child_Report card = in_Child(card_Tag);
    write_Small(kTag_Card_Log, kCard_Lines);
    write_Long_Line_Log(kTag_Daily_Log, kBoard_Line + kAlight_Line);
    Child_Report daily = in_Child(daily_Tag);
    write_Small(kTag_Daily_Log, kBoard_Line + kAlight_Line);
    Child_Report plain = in_Child(plain_Tag);
    card_Times.push_back(card.cpu_Seconds);
    daily_Times.push_back(daily.cpu_Seconds);
    plain_Times.push_back(plain.cpu_Seconds);
    card_Peak = std::max(card_Peak, card.peak_KiB);
    daily_Peak = std::max(daily_Peak, daily.peak_KiB);
  }
  rows.push_back({"tag, card log long", {median(card_Times), card_Peak}});
  rows.push_back({"tag, daily log long", {median(daily_Times), daily_Peak}});
  double plain_Tag_Seconds = median(plain_Times);
  std::filesystem::current_path(scratch);
  std::filesystem::remove_all(dir);
  std::printf("\nLong line: logs whose last line is 1.5 GB of zero bytes without a line feed (sparse files):\n");
  std::printf("  the settlement of a daily log ending in one, the text report of it and of a card log ending in\n");
  std::printf("  one, tags with the card log or the daily log ending in one (a tag with neither takes %.3f ms);\n",
              plain_Tag_Seconds * 1e3);
  std::printf("  CPU: the median of the runs; peak: the child's whole resident set, the largest of the runs\n");
  std::printf("%20s | %9s %9s\n", "", "CPU ms", "peak MiB");
  for (const Long_Line_Row& row : rows) {
    std::printf("%20s | %9.3f %9.1f\n", row.what, row.run.cpu_Seconds * 1e3, peak_MiB(row.run));
    targets.push_back({std::string("long line: ") + row.what + " peak MiB", peak_MiB(row.run), kPeak_Target_MiB});
  }
  targets.push_back(
      {"long line: tag, card log long / neither", median_Ratio(card_Times, plain_Times), kLong_Line_Tag_Target});
}

// ---------------------------------------------------------------------------
// Statement: settlement_report --from --to over a month of days, beside the
// server's settlement of each of those days, each in a child of its own

constexpr double kStatement_Cpu_Target = 1.3;     // statement CPU / sum of the days' settlement CPU
constexpr double kStatement_Memory_Target = 1.2;  // statement peak / one settlement's peak
constexpr int kStatement_Days = 31;
constexpr std::int64_t kStatement_Lines = 200000;
constexpr std::int32_t kStatement_First = 20150101;

// The server's midnight settlement of `date` (YYYYMMDD) in the current
// directory: loader, apportioning, both files written.
void settle_Date(std::int32_t date) {
  std::snprintf(time_txt, sizeof time_txt, "%d", static_cast<int>(transit::next_Date(date).value_or(0)));
  auto no_Sleep = [](int) {};
  std::unique_ptr<Settled_Fee> sf = Settlement_Starting_Process(dev_Null(), no_Sleep);
  Bus_Company_Interface(sf->settled_Bus_Fee, sf->time_Bus, 0, dev_Null());
  Metro_Company_Interface(sf->settled_Metro_Fee, sf->time_Metro, 0, dev_Null());
}

// The statement of the month in the current directory in `format`, to
// /dev/null.
void statement_Report(const char* format) {
  std::string from = std::to_string(kStatement_First);
  std::string to = std::to_string(kStatement_First + kStatement_Days - 1);
  if (report::run({"--format", format, "--from", from, "--to", to}, dev_Null(), stderr) != report::kExit_Done)
    ::_exit(2);
}

void statement_Section(const std::filesystem::path& scratch, Targets& targets) {
  std::filesystem::path dir = scratch / "statement";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  std::int64_t bytes = 0;
  for (int day = 0; day < kStatement_Days; ++day) {
    std::int32_t date = kStatement_First + day;
    std::string log = "Terminal_Data_" + std::to_string(date) + ".txt";
    bytes += bench::write_Daily_Log(log, std::to_string(date).c_str(), kStatement_Lines, 5 * 60, 23 * 60 + 59,
                                    0x57A7Eu + static_cast<std::uint64_t>(day));
  }
  // Each round: every day settled by the server in a child of its own (the
  // files the statement then finds), then the statement as text and as a
  // page, each in a child; the CPU ratio is taken within the round. The
  // same runs once more with the program's code resident from the start
  // give the peaks of the work itself.
  constexpr int kRounds = 5;
  struct Peaks {
    long settlement = 0;
    long text = 0;
    long page = 0;
  };
  std::vector<double> settlements;
  std::vector<double> texts;
  std::vector<double> pages;
  Peaks whole;
  Peaks work;
  for (int round = 0; round < kRounds; ++round) {
    for (bool code_Resident : {false, true}) {
      Peaks& peaks = code_Resident ? work : whole;
      double sum = 0;
      for (int day = 0; day < kStatement_Days; ++day) {
        std::int32_t date = kStatement_First + day;
        Child_Report settled = in_Child([date] { settle_Date(date); }, code_Resident);
        sum += settled.cpu_Seconds;
        peaks.settlement = std::max(peaks.settlement, settled.peak_KiB);
      }
      Child_Report text = in_Child([] { statement_Report("text"); }, code_Resident);
      Child_Report page = in_Child([] { statement_Report("html"); }, code_Resident);
      peaks.text = std::max(peaks.text, text.peak_KiB);
      peaks.page = std::max(peaks.page, page.peak_KiB);
      if (code_Resident) continue;
      settlements.push_back(sum);
      texts.push_back(text.cpu_Seconds);
      pages.push_back(page.cpu_Seconds);
    }
  }
  std::filesystem::current_path(scratch);
  std::filesystem::remove_all(dir);
  double text_Ratio = median_Ratio(texts, settlements);
  double page_Ratio = median_Ratio(pages, settlements);
  auto peak_Mib = [](long kib) { return static_cast<double>(kib) / 1024; };
  std::printf("\nStatement: settlement_report --from %d --to %d, %d days of %" PRId64 " lines (%.1f MiB in all),\n",
              static_cast<int>(kStatement_First), static_cast<int>(kStatement_First + kStatement_Days - 1),
              kStatement_Days, kStatement_Lines, mib(static_cast<double>(bytes)));
  std::printf("beside the server's settlement of each of those days, each in a child of its own; the ratio is the\n");
  std::printf("median of each round's statement over that round's sum of the %d settlements; peak: the child's\n",
              kStatement_Days);
  std::printf("whole resident set; work peak: the same with the program's code resident from the start, in both\n");
  std::printf("%16s | %9s %9s %9s | %s\n", "", "CPU s", "peak MiB", "work MiB", "ratio");
  std::printf("%16s | %9.4f %9.1f %9.1f |\n", "settlements, sum", median(settlements), peak_Mib(whole.settlement),
              peak_Mib(work.settlement));
  std::printf("%16s | %9.4f %9.1f %9.1f | %5.3f\n", "statement text", median(texts), peak_Mib(whole.text),
              peak_Mib(work.text), text_Ratio);
  std::printf("%16s | %9.4f %9.1f %9.1f | %5.3f\n", "statement html", median(pages), peak_Mib(whole.page),
              peak_Mib(work.page), page_Ratio);
  auto ratio = [](long top, long bottom) { return static_cast<double>(top) / static_cast<double>(bottom); };
  std::string what = "statement " + std::to_string(kStatement_Days) + "x" + std::to_string(kStatement_Lines);
  targets.push_back({what + " CPU / settlements' CPU", text_Ratio, kStatement_Cpu_Target});
  targets.push_back({what + " work peak / settlement's", ratio(work.text, work.settlement), kStatement_Memory_Target});
  targets.push_back({what + " html work peak / sett.'s", ratio(work.page, work.settlement), kStatement_Memory_Target});
}

// ---------------------------------------------------------------------------
// Table

void print_Targets(const Targets& targets) {
  std::printf("\nTargets\n");
  for (const Target& target : targets) {
    std::printf("  %-46s %7.3f  <= %5.2f  %s\n", target.what.c_str(), target.value, target.limit,
                target.value <= target.limit ? "holds" : "MISSED");
  }
}

// The sections in the order they run and print; each measures in its own
// directories under the scratch directory and adds its targets.
using Section = void (*)(const std::filesystem::path& scratch, Targets& targets);
constexpr Section kSections[] = {settlement_Section, tag_Section, report_Section, statement_Section,
                                  long_Line_Section};

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "transit-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch directory");
  std::filesystem::path scratch(pattern);
  std::printf(
      "Scratch directory %s; CPU times are medians of interleaved runs, peak memory the largest of the runs.\n\n",
      scratch.c_str());
  std::fflush(stdout);
  try {
    Targets targets;
    for (Section section : kSections) {
      section(scratch, targets);
      std::fflush(stdout);
    }
    print_Targets(targets);
  } catch (const std::exception& error) {
    std::filesystem::current_path("/");
    std::filesystem::remove_all(scratch);
    fail(error.what());
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(scratch);
  return 0;
}
