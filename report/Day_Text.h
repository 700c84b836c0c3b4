// The day's report in text, for the console: the day's figures, the entries of
// its first journeys in a table, and the reconciliation.
#pragma once

#include "Buffered.h"
#include "Day_Report.h"

namespace report {

void write_Day_Text(Buffered& out, const Day_Report& report);

}  // namespace report
