// The benchmark: one whole settlement of previous-day logs of 10k to 20M
// lines, beside the straightforward implementation; one tag with card and
// daily logs of 1k to 5M lines; the csv report of a day and the statement
// of a month beside the server's settlements of the same days; each
// program on logs with a line of 1.5 GB. Every cost stands beside the
// floor of its files, counting their lines in 64 KiB reads that stay in the
// CPU's cache as wc -l does, and beside wc -l's own CPU time on the same
// files, run as a process of its own in the same run; every ratio printed
// is against the floor. It makes its own inputs in a scratch directory,
// prints one table per section and the targets, and removes the directory.
// Every settlement runs in a child process of its own, so that its peak
// resident memory is its own. This file holds main and the closing list of
// targets; each section is a file of its own (Bench_Support.h).
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "Bench_Support.h"

namespace {

using namespace bench;

void print_Targets(const Targets& targets) {
  std::printf("\nTargets\n");
  for (const Target& target : targets) {
    std::printf("  %-46s %7.3f  <= %5.2f  %s\n", target.what.c_str(), target.value, target.limit,
                target.value <= target.limit ? "holds" : "MISSED");
  }
}

// The sections in the order they run and print (Bench_Support.h).
using Section = void (*)(const std::filesystem::path& scratch, Targets& targets);
constexpr Section kSections[] = {settlement_Section, tag_Section, report_Section, statement_Section, long_Line_Section};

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
