// The benchmark's long line section: each program on logs whose last line is
// 1.5 GB of zero bytes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Bench_Support.h"
#include "Report.h"

namespace bench {

namespace {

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

}  // namespace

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

}  // namespace bench
