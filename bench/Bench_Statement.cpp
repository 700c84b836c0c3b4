// The benchmark's statement section: the statement of a month beside the
// server's settlements of its days.
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Bench_Support.h"
#include "Calendar.h"
#include "Report.h"
#include "TimeChecker.h"
#include "Trip_Log_Generator.h"

namespace bench {

namespace {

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

}  // namespace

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

}  // namespace bench
