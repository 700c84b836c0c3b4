// The benchmark's report section: the csv report of a day beside the server's
// settlement of it.
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Bench_Support.h"
#include "Report.h"
#include "Trip_Log_Generator.h"

namespace bench {

namespace {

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

}  // namespace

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

}  // namespace bench
