// The state of a day (see Day_State.h).
#include "Day_State.h"

#include <string_view>

#include "Calendar.h"
#include "File_IO.h"
#include "Text.h"
#include "Trip_Log.h"

namespace report {

// Turns what was found of a day's log and settlement files into one state, then gives that state
// its name and says whether it wants a look. is_Due supplies the `due` that day_State uses when
// neither file is there.
const char* day_State_Name(Day_State state) {
  switch (state) {
    case Day_State::Match:
      return "match";
    case Day_State::Differ:
      return "differ";
    case Day_State::Missing:
      return "missing";
    case Day_State::Quiet:
      return "quiet day";
    case Day_State::Not_Settled:
      return "not settled";
    case Day_State::Open:
      return "open";
    case Day_State::No_Log:
      return "no log";
    case Day_State::Unreadable:
      return "log cannot be read";
  }
  return "?";
}

Day_State day_State(Log_State log, const Settlement_Check& files, bool due) {
  // Comes first: without a full reading there is no settlement to compare the files with.
  if (log == Log_State::Unreadable) return Day_State::Unreadable;
  bool logged = log == Log_State::Read;
  if (!files.bus.present && !files.metro.present) {
    if (!due) return Day_State::Open;
    return logged ? Day_State::Not_Settled : Day_State::No_Log;
  }
  if (files.matches()) return logged ? Day_State::Match : Day_State::Quiet;
  // A difference outranks a gap: a wrong bus file with no metro file gives Differ, a right one
  // gives Missing.
  bool one_Differs = (files.bus.present && !files.bus.matches()) || (files.metro.present && !files.metro.matches());
  return one_Differs ? Day_State::Differ : Day_State::Missing;
}

bool needs_Look(Day_State state) {
  switch (state) {
    case Day_State::Match:
    case Day_State::Quiet:
    case Day_State::Open:
      return false;
    case Day_State::Differ:
    case Day_State::Missing:
    case Day_State::Not_Settled:
    case Day_State::No_Log:
    case Day_State::Unreadable:
      return true;
  }
  // Reached only by a value outside the enum, which is taken as wanting a look.
  return true;
}

// Strictly before: with the clock at 20141212, 20141211 is due and 20141212 is not.
bool is_Due(std::int32_t date, std::optional<std::int32_t> clock) { return !clock || date < *clock; }

}  // namespace report
