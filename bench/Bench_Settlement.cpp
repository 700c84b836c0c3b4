// The benchmark's settlement section: days of 10k to 20M lines settled by the
// server's own code and by the straightforward one, beside the floor.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Bench_Support.h"
#include "Straightforward_Settlement.h"
#include "Trip_Log_Generator.h"

namespace bench {

namespace {

constexpr double kSettlement_Floor_Target = 5.0;     // settlement / floor at 5M
constexpr double kSettlement_Straight_Target = 0.1;  // ours / straightforward at 5M
constexpr double kGrowth_Target = 22.0;              // settlement CPU 20M / 1M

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

}  // namespace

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

}  // namespace bench
