// settlement_report: a day's settlement explained entry by entry, checked
// against the server's settlement files and the card log, as text, csv or
// an HTML page; and the listing of every day that has a terminal log or
// settlement files. A day with settlement files but no log is the day
// without tags that the server settled; one on or after the clock's date
// is open, not yet due.
//
// Where things are: the program's arguments (Arguments), the day's
// settlement under the report's watch (Settle_Day) and what it keeps of the
// day (Day_Collector), the checks against the files (Reconciliation), one
// day's report (Day_Report) in its formats (Day_Text, Day_Csv,
// Day_Html), the listing of days (Days_Listing), a period's statement
// (Statement) in its formats (Statement_Text, Statement_Csv,
// Statement_Html), the traffic per terminal and hour (Traffic), the state
// of a day's settlement files (Day_State), and where the output
// goes (Sink, Buffered, Decimal); the words the formats share (Wording).
#include "Report.h"

#include <sys/stat.h>

#include <cstdio>

#include "Arguments.h"
#include "Day_Report.h"
#include "Days_Listing.h"
#include "Program_Arguments.h"
#include "Statement.h"
#include "System_Calls.h"

namespace report {

int run(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  Options options;
  bool help = false;
  bool version = false;
  std::string problem = parse_Arguments(arguments, options, help, version);
  if (help || version) {
    std::fputs(help ? kUsage : transit::version_Line(kProgram).c_str(), out);
    return std::fflush(out) == 0 && std::ferror(out) == 0 ? kExit_Done : kExit_Failed;
  }
  if (!problem.empty()) {
    std::fprintf(err, "%s: %s (see --help)\n", kProgram, problem.c_str());
    return kExit_Bad_Usage;
  }
  struct stat dir_Status {};
  if (!transit::os::path_Status(options.dir.c_str(), dir_Status).ok() || !S_ISDIR(dir_Status.st_mode)) {
    std::fprintf(err, "%s: not a directory: %s\n", kProgram, options.dir.c_str());
    return kExit_Bad_Usage;
  }
  if (options.statement()) return report_Statement(options, out, err);
  return options.days ? list_Days(options, out, err) : report_Day(options, out, err);
}

}  // namespace report
