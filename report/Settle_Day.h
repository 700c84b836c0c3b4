// A day of the report's directory settled by the server's own settlement
// (settle_Log, TimeChecker.h), told to one of the report's watchers: the
// day's collector (Day_Collector.h) or the csv rows (Day_Csv.cpp). The
// server's console lines go nowhere: the report tells in its own words
// what they would have said.
#pragma once

#include <string_view>

#include "Arguments.h"
#include "Settlement_Observer.h"
#include "Settlement_Records.h"

namespace report {

// How far the day's log could be read.
enum class Log_State { Read, Missing, Unreadable };

// Settles `date`'s log in `options.dir` into `sf`, told to `watcher`, and
// says how far the log could be read.
Log_State settle_Day(const Options& options, std::string_view date, Settlement_Observer& watcher, Settled_Fee& sf);

}  // namespace report
