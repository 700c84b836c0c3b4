// What the benchmark's sections share: the day they settle and the tag they
// make, CPU time and peak memory measured in a child process of its own,
// the floor of a file (its lines counted in 64 KiB reads) and wc -l's CPU
// time on it, medians, and the targets each section adds to the closing
// list. Each section is one file (Bench_Settlement.cpp, Bench_Tag.cpp,
// Bench_Report.cpp, Bench_Long_Line.cpp, Bench_Statement.cpp); main, in
// Bench_Main.cpp, runs them in order and prints the targets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline constexpr const char* kSettled_Date = "20141212";   // the day settled
inline constexpr const char* kSettling_Date = "20141213";  // the date at its midnight
inline constexpr const char* kTag_Time = "201412120830";
inline constexpr const char* kTag_Input = "1\n3\n";  // a tag at metro station 3
inline constexpr double kPeak_Target_MiB = 32;       // a settlement's peak resident memory, a program's on a long line
inline constexpr std::size_t kFloor_Block = 64 * 1024;

// The logs of a tag's directory.
extern const std::string kTag_Daily_Log;
extern const std::string kTag_Card_Log;

// The process's CPU time (user and system) so far, in seconds.
double cpu_Seconds();

double median(std::vector<double> values);

// The median of the runs' ratios, each run of `tops` over the run of
// `bottoms` beside it (as many of each), so that a slow spell of the
// machine falls on both sides of a ratio.
double median_Ratio(const std::vector<double>& tops, const std::vector<double>& bottoms);

// Says what failed on standard error and ends the benchmark with status 1.
[[noreturn]] void fail(const std::string& what);

// /dev/null, open for writing, for the programs' consoles.
std::FILE* dev_Null();

// The process's peak resident set in KiB (VmHWM), or ru_maxrss when
// /proc is not there.
long peak_Resident_KiB();

// Lets the peak resident set start again from the current one, so that a
// child measures its own work and not what it inherited.
void reset_Peak_Resident();

// The floor of any reader of `path`: one pass over the file in 64 KiB
// blocks, which stay in the CPU's cache between the kernel's copy and the
// count, counting its line feeds as wc -l does.
std::int64_t count_Lines(const std::string& path);

// CPU seconds (user and system) of one run of `wc -l` on `paths`, as a
// process of its own with its output discarded.
double wc_Seconds(const std::vector<std::string>& paths);

// Median CPU seconds of `repetitions` runs of `work`.
double median_Cpu(int repetitions, const std::function<void()>& work);

// What a measured child reports through its pipe.
struct Child_Report {
  double cpu_Seconds = 0;
  long peak_KiB = 0;
};

// Runs `work` in a fresh child process and returns its CPU time and the
// peak resident memory of the child from the start of `work` on; with
// `code_Resident` the program's own code and constants are made resident
// first, outside the peak (the kernel maps code around each page touched,
// 64 KiB at a time, and this binary links all three programs and the
// benchmark together).
Child_Report in_Child(const std::function<void()>& work, bool code_Resident = false);

double peak_MiB(const Child_Report& report);

// The whole content of `path`, or "<missing>".
std::string read_Whole(const std::string& path);

double mib(double bytes);

// One whole settlement of the log in the current directory, as the clock
// loop's midnight pass does it: loader, apportioning, both files written.
void our_Settlement();

// One tag (kTag_Input) from the menu choice to both log lines written.
void one_Tag();

// One target of the benchmark: a measured ratio and its limit.
struct Target {
  std::string what;
  double value;
  double limit;
};

// What the sections hand to the closing list of targets.
using Targets = std::vector<Target>;

// The sections, in the order they run and print; each measures in its own
// directories under `scratch`, prints its table and adds its targets.
void settlement_Section(const std::filesystem::path& scratch, Targets& targets);
void tag_Section(const std::filesystem::path& scratch, Targets& targets);
void report_Section(const std::filesystem::path& scratch, Targets& targets);
void statement_Section(const std::filesystem::path& scratch, Targets& targets);
void long_Line_Section(const std::filesystem::path& scratch, Targets& targets);

}  // namespace bench
