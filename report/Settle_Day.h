// A day of the report's directory settled with the server's own walk
// (Settlement_Walk.h), under the watch of one of the report's watchers:
// the day's collector (Day_Collector.h) or the csv rows (Csv_Rows.cpp).
// The server's console lines go nowhere: the report tells in its own
// words what they would have said.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "Arguments.h"
#include "Settlement_Walk.h"
#include "TimeChecker.h"
#include "Trip_Log.h"

namespace report {

// How far the day's log could be read.
enum class Log_State { Read, Missing, Unreadable };

// A stream that discards what it is given. Needs no file, so it cannot
// fail to open but for want of memory (std::bad_alloc).
std::FILE* quiet();

// Settles `date`'s log in `options.dir` under `watcher`'s watch into `sf`
// and says how far the log could be read. A final watcher's calls are
// direct, and those the compiler can see are taken into the walk.
template <typename Watcher>
Log_State settle_Day(const Options& options, std::string_view date, Watcher& watcher, Settled_Fee& sf) {
  std::string log = in_Dir(options, transit::daily_Log_Name(date));
  Log_Status status = Log_Status::Read;
  std::unique_ptr<Settled_Fee> settled = settlement_walk::settle_Watched(
      log.c_str(), quiet(), [](int) {}, watcher, &status);
  sf = *settled;
  if (status == Log_Status::Missing) return Log_State::Missing;
  return status == Log_Status::Read ? Log_State::Read : Log_State::Unreadable;
}

}  // namespace report
