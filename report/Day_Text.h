// The text format, for the console: the day's figures, the entries of its
// first journeys in a table, and the reconciliation.
#pragma once

#include "Buffered.h"
#include "Day_Report.h"

namespace report {

// Writes the text report of `report` to `out`.
void write_Day_Text(Buffered& out, const Day_Report& report);

}  // namespace report
