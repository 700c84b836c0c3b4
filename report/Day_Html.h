// The day's report in HTML: one self-contained page of the day, with its
// figures, a chart of its journeys on a value axis in currency units with each
// journey's rounding loss marked and numbered, the day's split between the
// companies, the reconciliation and the entries of its first journeys with the
// times and places of their tags. Times are clock times of the page's day,
// dates in words.
#pragma once

#include "Buffered.h"
#include "Day_Report.h"

namespace report {

void write_Day_Html(Buffered& out, const Day_Report& report);

}  // namespace report
