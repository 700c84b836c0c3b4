// The state of a day as the report names it, from its log and its
// settlement files: every format and listing takes the names from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Arguments.h"
#include "Reconciliation.h"
#include "Settle_Day.h"

namespace report {

enum class Day_State {
  Match,        // both settlement files say what the day's log gives
  Differ,       // a settlement file there says something else, or cannot be read
  Missing,      // one settlement file is there and agrees, the other is not there
  Quiet,        // no log, and both files say a day without tags (0,,B, 0,,M)
  Not_Settled,  // a log and no settlement file, the day being due
  Open,         // no settlement file, and the day is not due yet
  No_Log,       // no log and no settlement file, the day being due
  Unreadable,   // the log cannot be read: the day cannot be settled
};

// The name of `state` in every format: "match", "differ", "missing",
// "quiet day", "not settled", "open", "no log", "log cannot be read".
const char* day_State_Name(Day_State state);

// The state of a day whose log was found as `log` and whose settlement
// files, checked against that day's settlement (check_Settlement; a day
// without a log settles as one without tags), are `files`; `due` tells
// whether the server should have settled it by now (is_Due). Files that
// are there are always compared, due or not.
Day_State day_State(Log_State log, const Settlement_Check& files, bool due);

// Whether a day in `state` wants a look: its files differ, one or both
// are missing although it is due, or its log is gone or unreadable.
bool needs_Look(Day_State state);

// The date that Clock.txt shows: clock_Date, in Reconciliation.h.

// Whether the day `date` is due to be settled: the server settles a day at
// 00:00 of the next, so a day before the clock's date is due, one on or
// after it is not. With no clock every day is taken as due.
bool is_Due(std::int32_t date, std::optional<std::int32_t> clock);

}  // namespace report
