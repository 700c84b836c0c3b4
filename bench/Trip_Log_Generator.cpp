// The benchmark's trip logs (see Trip_Log_Generator.h): journeys drawn
// from a fixed seed and written in the terminal's line format.
#include "Trip_Log_Generator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Network.h"

namespace bench {

namespace {

constexpr int kStandard_Fare = 1050;
constexpr int kFull_Balance = 1000000;
constexpr int kTop_Up_Below = 20000;

// splitmix64: small, fast and the same on every machine.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  // A number from 0 to `bound` - 1.
  int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }

 private:
  std::uint64_t state_;
};

// One tag as the terminal logs it; `fee` is the fee charged.
struct Tag {
  char transportation;
  int on_Board;
  int fee;
  int terminal;
};

int station(Random& random) { return 1 + random.below(transit::kMetro_Stations); }

// The steps round the loop between two stations (transit::loop_Steps).
int steps(int from, int to) { return static_cast<int>(transit::loop_Steps(from > to ? from - to : to - from)); }

// The tag-off supplements of the terminal's fare rules, between stations.
int metro_Standard_Supplement(int steps) { return steps > 1 ? 200 * (steps - 1) : 0; }
int metro_Transfer_Supplement(int steps) { return std::min(300 * steps, 600); }
int bus_Supplement(Random& random) { return random.below(4) == 0 ? 100 * (1 + random.below(6)) : 0; }

// The tags of one journey of the card, in the order they happen.
std::vector<Tag> journey(Random& random) {
  int from = station(random);
  int to = station(random);
  int kind = random.below(100);
  if (kind < 34) return {{'B', 1, kStandard_Fare, 0}, {'B', 0, 0, 0}};
  if (kind < 64) return {{'M', 1, kStandard_Fare, from}, {'M', 0, metro_Standard_Supplement(steps(from, to)), to}};
  if (kind < 76) {
    return {{'B', 1, kStandard_Fare, 0},
            {'B', 0, 0, 0},
            {'M', 1, 0, from},
            {'M', 0, metro_Transfer_Supplement(steps(from, to)), to}};
  }
  if (kind < 88) {
    return {{'M', 1, kStandard_Fare, from},
            {'M', 0, metro_Standard_Supplement(steps(from, to)), to},
            {'B', 1, 0, 0},
            {'B', 0, bus_Supplement(random), 0}};
  }
  // A missed tag-off: the next boarding is made while still on board.
  if (kind < 94)
    return {{'M', 1, kStandard_Fare, from}, {'B', 1, random.below(2) == 0 ? 1650 : 1250, 0}, {'B', 0, 0, 0}};
  return {{'B', 1, kStandard_Fare, 0}, {'M', 1, 1750, from}, {'M', 0, metro_Standard_Supplement(steps(from, to)), to}};
}

// Writes trip-log lines to a file through a large buffer.
class Log_Writer {
 public:
  explicit Log_Writer(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) throw std::runtime_error("cannot write " + path);
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  }
  ~Log_Writer() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Log_Writer(const Log_Writer&) = delete;
  Log_Writer& operator=(const Log_Writer&) = delete;

  // One line in the terminal's format "%s%c%s%c%d%c%d%c%c%c%d \r\n".
  void line(const char* time, const Tag& tag, int amount, int count) {
    const char letter[2] = {tag.transportation, '\0'};
    int written = std::fprintf(file_, "%s%c%s%c%d%c%d%c%c%c%d \r\n", time, ',', letter, ',', tag.on_Board, ',', amount,
                               ',', transit::terminal_Digit(static_cast<std::size_t>(tag.terminal)), '_', count);
    if (written < 0) throw std::runtime_error("cannot write " + path_);
    size_ += written;
  }

  std::int64_t close() {
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path_);
    return size_;
  }

 private:
  std::string path_;
  std::FILE* file_;
  std::int64_t size_ = 0;
};

// A time text "YYYYMMDDHHMM" for the date text and the minute of the day.
void format_Time(char (&time)[13], const char* date, int minute_Of_Day) {
  unsigned minute = static_cast<unsigned>(minute_Of_Day);
  std::snprintf(time, sizeof time, "%.8s%02u%02u", date, minute / 60 % 24, minute % 60);
}

// Dates of the card's history: days numbered on a calendar of twelve
// 28-day months, so that every number is a real date.
void format_Day(char (&date)[9], int day_Number) {
  unsigned number = static_cast<unsigned>(day_Number);
  std::snprintf(date, sizeof date, "%04u%02u%02u", number / 336 % 10000, number % 336 / 28 % 12 + 1, number % 28 + 1);
}

int day_Number_Of(const char* time) {
  int year = (time[0] - '0') * 1000 + (time[1] - '0') * 100 + (time[2] - '0') * 10 + (time[3] - '0');
  int month = (time[4] - '0') * 10 + (time[5] - '0');
  int day = (time[6] - '0') * 10 + (time[7] - '0');
  if (day > 28) day = 28;
  return year * 336 + (month - 1) * 28 + (day - 1);
}

}  // namespace

std::int64_t write_Daily_Log(const std::string& path, const char* date, std::int64_t lines, int first_Minute,
                             int last_Minute, std::uint64_t seed) {
  Random random(seed);
  Log_Writer writer(path);
  std::array<int, transit::kTerminals> counts{};
  std::int64_t span = last_Minute - first_Minute + 1;
  std::int64_t written = 0;
  char time[13];
  while (written < lines) {
    for (const Tag& tag : journey(random)) {
      if (written == lines) break;
      format_Time(time, date, static_cast<int>(first_Minute + written * span / lines));
      writer.line(time, tag, tag.fee, ++counts[static_cast<std::size_t>(tag.terminal)]);
      ++written;
    }
  }
  return writer.close();
}

std::int64_t write_Card_Log(const std::string& path, std::int64_t lines, const char* last_Time, std::uint64_t seed) {
  Random random(seed);
  Log_Writer writer(path);
  std::int64_t history = lines - 1;
  // About five tags a day; the history ends the day before the last line.
  int last_Day = day_Number_Of(last_Time) - 1;
  int day = last_Day - static_cast<int>(history / 5);
  int balance = kFull_Balance;
  std::int64_t written = 0;
  char date[9];
  char time[13];
  while (written < history) {
    format_Day(date, day);
    std::array<int, transit::kTerminals> counts{};
    int journeys = 1 + random.below(3);
    int minute = 7 * 60 + random.below(60);
    for (int j = 0; j < journeys && written < history; ++j) {
      if (balance < kTop_Up_Below) balance = kFull_Balance;  // topped up elsewhere
      for (const Tag& tag : journey(random)) {
        if (written == history) break;
        balance -= tag.fee;
        format_Time(time, date, minute < 1439 ? minute : 1439);
        writer.line(time, tag, balance, ++counts[static_cast<std::size_t>(tag.terminal)]);
        minute += 5 + random.below(40);
        ++written;
      }
      minute += 120 + random.below(240);
    }
    if (day < last_Day) ++day;
  }
  if (lines > 0) writer.line(last_Time, Tag{'M', 1, kStandard_Fare, 1}, balance - kStandard_Fare, 1);
  return writer.close();
}

}  // namespace bench
