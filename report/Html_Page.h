// The HTML format: one self-contained page of the day, with its figures,
// a chart of its journeys, the day's split between the companies, the
// reconciliation and the entries of its first journeys.
#pragma once

#include "Buffered.h"
#include "Day_Report.h"

namespace report {

// Writes the page of `report` to `out`.
void write_Html(Buffered& out, const Day_Report& report);

}  // namespace report
