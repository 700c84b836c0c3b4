// The settlement as one would first write it, for comparison: the log read
// with fgets into a 100-byte buffer and cut with strtok, one malloc per
// record and per stack node, the same apportioning arithmetic and the same
// two files. It handles the lines the terminal writes; it is not hardened.
#pragma once

#include <cstdint>
#include <cstdio>

namespace bench {

struct Plain_Totals {
  std::int64_t bus = 0;
  std::int64_t metro = 0;
  char time_Bus[13] = {};
  char time_Metro[13] = {};
};

// Settles the log at `log_Path` and writes "<total>,<last tag>,<letter>" to
// `bus_Path` and `metro_Path`; the console lines go to `out`. A missing log
// settles an empty day.
Plain_Totals straightforward_Settlement(const char* log_Path, const char* bus_Path, const char* metro_Path,
                                        std::FILE* out);

}  // namespace bench
