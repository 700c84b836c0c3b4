// A report of one day: everything it shows (Day_Report), and the making of
// it: the day settled under the report's watch, checked against the
// settlement files and the card log, and written in the format asked for.
#pragma once

#include <cstdio>
#include <string>

#include "Arguments.h"
#include "Day_Collector.h"
#include "Reconciliation.h"
#include "Settlement_Records.h"

namespace report {

// Everything a report of one day shows.
struct Day_Report {
  std::string date;
  Settled_Fee sf{};
  Day_Collector* day;
  Settlement_Check files;
  Card_Check card;
  Money money;
  // No log, but settlement files: the day the server settled without tags
  // (it settles a missing log as an empty day), reported as such.
  bool log_Missing = false;
};

// Reports the day `options.date` in `options.format` to `out` (or the
// --output file); a message that ends the run goes to `err`. Returns the
// exit status (Report.h).
int report_Day(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace report
