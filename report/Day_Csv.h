// The day's report in csv: a header line, then one row per entry and per direct
// credit of every journey of the day, written as the day settles, so that the
// report holds no more of the day than the server does.
#pragma once

#include <cstdio>

#include "Arguments.h"
#include "Settle_Day.h"

namespace report {

// A csv row's columns, the header line.
inline constexpr const char* kDay_Csv_Header = "journey,closing,kind,company,first_line,last_line,weight,paid,share\n";

// Settles `options.date`'s log into `sf` and writes its csv (the header
// line and every row) to `file`; says how far the log could be read. The
// rows of a log that cannot be read whole stop where its reading did.
Log_State write_Day_Csv(const Options& options, std::FILE* file, Settled_Fee& sf);

}  // namespace report
