// The report's formats in one table: for each Format (Arguments.h) its
// value for --format, the writer of a day's report and the maker of a
// statement's writer. A format added to the enum does not compile until
// its row, in Formats.cpp, names both writers.
#pragma once

#include <cstdio>
#include <memory>

#include "Arguments.h"
#include "Buffered.h"
#include "Day_Report.h"
#include "Settle_Day.h"
#include "Statement.h"

namespace report {

// How a format writes one day: exactly one of `settled` and `settling` is
// set.
struct Day_Writer {
  // Writes the day once it is settled and checked.
  void (*settled)(Buffered& out, const Day_Report& report);
  // Settles the day itself and writes it as it goes, so that the report
  // holds no more of the day than the server does; says how far the log
  // could be read.
  Log_State (*settling)(const Options& options, std::FILE* file, Settled_Fee& sf);
  // The day wants the hour of every line and the places of its tags.
  bool hours_And_Places;
};

struct Format_Row {
  Format format;     // the row's own format, checked at compile time
  const char* name;  // as --format takes it
  Day_Writer day;
  std::unique_ptr<Statement_Writer> (*statement)(Buffered& out);
};

const Format_Row& format_Row(Format format);

}  // namespace report
