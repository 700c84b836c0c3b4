// A day settled for the report (see Settle_Day.h).
#include "Settle_Day.h"

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "TimeChecker.h"
#include "Trip_Log.h"

namespace report {

namespace {

// A stream that discards what it is given, for the server's console
// lines. Needs no file, so it cannot fail to open but for want of memory.
std::FILE* quiet() {
  static std::FILE* discard = [] {
    cookie_io_functions_t functions{};
    functions.write = [](void*, const char*, std::size_t size) -> ssize_t { return static_cast<ssize_t>(size); };
    std::FILE* stream = ::fopencookie(nullptr, "w", functions);
    if (stream == nullptr) throw std::bad_alloc();
    return stream;
  }();
  return discard;
}

}  // namespace

Log_State settle_Day(const Options& options, std::string_view date, Settlement_Observer& watcher, Settled_Fee& sf) {
  std::string log = in_Dir(options, transit::daily_Log_Name(date));
  Log_Status status = Log_Status::Read;
  std::unique_ptr<Settled_Fee> settled = settle_Log(
      log.c_str(), quiet(), [](int) {}, &watcher, &status);
  sf = *settled;
  if (status == Log_Status::Missing) return Log_State::Missing;
  return status == Log_Status::Read ? Log_State::Read : Log_State::Unreadable;
}

}  // namespace report
