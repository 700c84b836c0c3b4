// The benchmark's tag section: one tag with card and daily logs of 1k to 5M
// lines.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Bench_Support.h"
#include "Trip_Log_Generator.h"

namespace bench {

namespace {

constexpr double kTag_Target = 1.5;        // tag / floor at 1M and 1M
constexpr double kCard_Size_Target = 1.5;  // tag at 5M and 1k / tag at 1k and 1k

struct Tag_Row {
  std::int64_t card_Lines;
  std::int64_t daily_Lines;
  std::int64_t card_Bytes;
  std::int64_t daily_Bytes;
  double tag;
  double floor;  // both files
  double wc;     // both files, one wc -l process
};

// A tag's directory: its logs, the clock and the marker, and its row.
struct Tag_Setup {
  std::filesystem::path dir;
  int repetitions;
  Tag_Row row;
  std::vector<double> tags;
};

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

}  // namespace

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

}  // namespace bench
