// The reconciliation of a day (see Reconciliation.h).
#include "Reconciliation.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Calendar.h"
#include "Fares.h"
#include "System_Calls.h"
#include "Text.h"
#include "TimeChecker.h"
#include "Trip_Log.h"
#include "Trip_Log_Readers.h"

namespace report {

namespace {

// Holds a recomputed day against the files in the directory. The date from clock_Date is passed by
// the caller to check_Settlement, which has check_File compare each company's file and then
// decides whether the day is open. check_Card works apart from these: it reads the card log once
// from its start, marks the day's lines that find a twin and carries the balance along. Failures
// to open or read are kept in the results.
File_Check check_File(const Options& options, std::string name, std::int64_t total, const char* last_Tag, char letter) {
  File_Check check;
  check.name = std::move(name);
  check.expected = number(total) + "," + last_Tag + "," + letter;
  std::string path = in_Dir(options, check.name);
  int fd = -1;
  transit::Open_Status status = transit::open_Regular(path.c_str(), fd);
  // The opening serves only to learn the file's state; the content is read by path below.
  if (fd >= 0) transit::os::close(fd);
  check.present = status != transit::Open_Status::Missing;
  check.readable =
      status == transit::Open_Status::Opened && transit::read_Prefix(path.c_str(), 256, false, check.content);
  return check;
}

}  // namespace

std::optional<std::int32_t> clock_Date(const Options& options) {
  std::string clock;
  if (!transit::read_Prefix(in_Dir(options, transit::kClock_File).c_str(), 13, true, clock)) return std::nullopt;
  std::string_view time = std::string_view(clock).substr(0, 12);
  if (!transit::timestamp_Minutes(time)) return std::nullopt;
  return transit::to_Int32(time.substr(0, 8));
}

Settlement_Check check_Settlement(const Options& options, std::string_view date, const Settled_Fee& sf,
                                  std::optional<std::int32_t> clock) {
  Settlement_Check check{check_File(options, transit::dated_File_Name(transit::kBus_Settlement_Prefix, date),
                                    sf.settled_Bus_Fee, sf.time_Bus, 'B'),
                         check_File(options, transit::dated_File_Name(transit::kMetro_Settlement_Prefix, date),
                                    sf.settled_Metro_Fee, sf.time_Metro, 'M'),
                         "", false};
  if (clock) {
    char clock_Text[16];
    std::snprintf(clock_Text, sizeof clock_Text, "%08d", static_cast<int>(*clock));
    check.clock_Date = clock_Text;
    // Dates as YYYYMMDD numbers sort like days. With the clock at 20150302, that day without files
    // is open, and 20150301 is not.
    check.open = !check.settled() && transit::to_Int32(date) >= *clock;
  }
  return check;
}

Card_Check check_Card(const Options& options, std::string_view date, std::vector<Day_Line>& day_Lines) {
  Card_Check check;
  std::string path = in_Dir(options, transit::kCard_Log);
  transit::Line_Reader reader;
  check.status = reader.open(path.c_str());
  if (check.status != transit::Open_Status::Opened) return check;
  std::sort(day_Lines.begin(), day_Lines.end(), key_Less);
  std::string_view line;
  std::int64_t line_Number = 0;
  std::int64_t previous_Balance = transit::kNew_Card_Balance;
  Converted_Data record;
  while (reader.next(line)) {
    ++line_Number;
    // The line's first piece, when it comes in pieces, is longer than 8.
    bool of_The_Day = line.substr(0, 8) == date;
    if (!transit::parse_Read_Line(reader, line, record)) {
      if (of_The_Day) check.unreadable_Lines.add(line_Number);
      continue;
    }
    if (std::string_view(record.time).substr(0, 8) != date) {
      // Lines of other days are not checked, but their balance is where the day's first line
      // starts from.
      previous_Balance = record.fee;
      continue;
    }
    Day_Line wanted{};
    twin_Key(record, wanted.key);
    wanted.line = 0;
    auto twin = std::lower_bound(day_Lines.begin(), day_Lines.end(), wanted, key_Less);
    // Equal lines pair off one to one: the search finds the first, and those already taken are
    // passed over, so a third card line against two equal day lines stands alone.
    while (twin != day_Lines.end() && twin->matched && std::memcmp(twin->key, wanted.key, sizeof wanted.key) == 0)
      ++twin;
    if (twin == day_Lines.end() || std::memcmp(twin->key, wanted.key, sizeof wanted.key) != 0) {
      check.card_Lines_Alone.add(line_Number);
    } else {
      twin->matched = true;
      // From 5000 a fee of 200 should leave 4800; a balance of 4700 is a break, and 300 is
      // charged.
      std::int64_t expected = previous_Balance - twin->fee;
      if (record.fee != expected) {
        if (check.breaks.size() < kListed_Lines)
          check.breaks.push_back({line_Number, record.fee, expected});
        else
          ++check.more_Breaks;
      }
    }
    check.charged += previous_Balance - record.fee;
    // Going on from the balance shown, not the expected one, keeps one break from repeating on
    // every later line.
    previous_Balance = record.fee;
  }
  check.read_Failed = reader.failed();
  std::vector<std::int64_t> alone;
  for (const Day_Line& day_Line : day_Lines)
    if (!day_Line.matched) alone.push_back(day_Line.line);
  // `day_Lines` is in key order by now, so the line numbers are put back in ascending order before
  // they are listed.
  std::sort(alone.begin(), alone.end());
  for (std::int64_t alone_Line : alone) check.day_Lines_Alone.add(alone_Line);
  return check;
}

}  // namespace report
