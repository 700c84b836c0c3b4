// The listing of days (--days): every day of the directory that has a
// terminal log or a settlement file, with its figures and whether its
// settlement files are there and agree with the recomputation. A day with
// files but no log is one the server settled without tags; a day without
// files on or after the clock's date is open, its midnight still to come.
#pragma once

#include <cstdio>

#include "Arguments.h"

namespace report {

// Lists the days of `options.dir` to `out` (or the --output file), as text
// or, with --format csv, one row per day in the statement's columns
// (kStatement_Csv_Header); a message that ends the run goes to `err`.
// Returns the exit status (Report.h): 1 when a day needs a look
// (needs_Look).
int list_Days(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace report
