// The reconciliation of a day: the settlement files against the report's
// recomputation, and the card log against the day's log (each kept line's
// twin, the chain of balances, what the card was charged), and the day's
// money side by side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Arguments.h"
#include "Day_Collector.h"
#include "File_IO.h"
#include "Settlement_Records.h"
#include "Wording.h"

namespace report {

// One settlement file against the recomputation.
struct File_Check {
  std::string name;
  std::string expected;  // "<total>,<last tag>,<letter>"
  bool present = false;
  bool readable = false;
  std::string content;
  bool matches() const { return present && readable && content == expected; }
  std::string verdict() const {
    if (!present) return "missing";
    if (!readable) return "cannot be read";
    if (content == expected) return "match";
    return "differs";
  }
};

// The two settlement files of a day.
struct Settlement_Check {
  File_Check bus;
  File_Check metro;
  // The date YYYYMMDD the directory's clock showed (clock_Date; empty
  // without one), and whether the day is open: without settlement files,
  // and on or after that date, so that its midnight has not come yet and
  // nothing is missing.
  std::string clock_Date;
  bool open = false;
  bool settled() const { return bus.present || metro.present; }
  bool matches() const { return bus.matches() && metro.matches(); }
};

// The date that Clock.txt in `options.dir` shows (its first 12 characters
// a real time), or nothing when it cannot be read or shows none; then no
// day is open.
std::optional<std::int32_t> clock_Date(const Options& options);

// The settlement files of `date` in `options.dir` against `sf`, with the
// clock's date `clock` (clock_Date, read once by the caller) telling
// whether the day is open.
Settlement_Check check_Settlement(const Options& options, std::string_view date, const Settled_Fee& sf,
                                  std::optional<std::int32_t> clock = std::nullopt);

// A card line whose balance does not follow from the one before it.
struct Balance_Break {
  std::int64_t line;
  std::int64_t balance;
  std::int64_t expected;
};

// The card log against the day's log.
struct Card_Check {
  transit::Open_Status status = transit::Open_Status::Missing;
  bool read_Failed = false;
  Line_List day_Lines_Alone;   // day-log lines without a twin
  Line_List card_Lines_Alone;  // card lines of the day without a twin
  Line_List unreadable_Lines;  // card lines of the day that do not parse
  std::vector<Balance_Break> breaks;
  std::int64_t more_Breaks = 0;
  std::int64_t charged = 0;  // what the day's card lines took off the balance
  bool compared() const { return status == transit::Open_Status::Opened && !read_Failed; }
  // Whether the card log wants a look: it is there but cannot be read, or
  // it and the day's log disagree. A card log that is not there is not
  // compared, and wants none.
  bool needs_Look() const {
    if (status == transit::Open_Status::Missing) return false;
    return !compared() || day_Lines_Alone.size() > 0 || card_Lines_Alone.size() > 0 || unreadable_Lines.size() > 0 ||
           !breaks.empty();
  }
};

// Walks the card log of `options.dir`: twins of the day's lines, the
// balance chain through the day's card lines, and what they charged.
// `day_Lines` is sorted here and its lines marked as matched.
Card_Check check_Card(const Options& options, std::string_view date, std::vector<Day_Line>& day_Lines);

// The day's money, side by side.
struct Money {
  bool card_Compared;
  std::int64_t charged;
  std::int64_t fees;
  std::int64_t settled;
  std::int64_t lost;
  std::int64_t nobody;
  bool adds_Up() const { return (!card_Compared || charged == fees) && fees == settled + lost + nobody; }
};

}  // namespace report
