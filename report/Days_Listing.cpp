// The listing of days (see Days_Listing.h).
#include "Days_Listing.h"

#include <dirent.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "Buffered.h"
#include "Calendar.h"
#include "Day_Collector.h"
#include "Reconciliation.h"
#include "Report.h"
#include "Settle_Day.h"
#include "Sink.h"
#include "Trip_Log.h"
#include "Wording.h"

namespace report {

namespace {

// The dates of the Terminal_Data_<date>.txt files in `dir`, in order.
// Returns false when `dir` cannot be listed.
bool logged_Dates(const std::string& dir, std::vector<std::string>& dates) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return false;
  std::string_view prefix = transit::kDaily_Log_Prefix;
  std::string_view suffix = transit::kLog_Suffix;
  // Entries come in no set order and may include anything in the directory, so each name is tested
  // and the dates are sorted afterwards.
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    // The length is tested first, so the cuts at fixed places below stay inside the name; the 8 is
    // the length of YYYYMMDD.
    if (name.size() != prefix.size() + 8 + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(prefix.size() + 8) != suffix)
      continue;
    std::string_view date = name.substr(prefix.size(), 8);
    // The date is copied into a string, since the entry's name may be overwritten by the next
    // readdir.
    if (transit::is_Valid_Date_Text(date)) dates.emplace_back(date);
  }
  ::closedir(listing);
  // For dates written YYYYMMDD, text order is calendar order.
  std::sort(dates.begin(), dates.end());
  return true;
}

}  // namespace

// Settles each logged day afresh, one after the other, and writes a line for each with its figures
// and the verdict on its files. The directory is read before the output is opened, so a failed
// listing leaves the output alone.
int list_Days(const Options& options, std::FILE* out, std::FILE* err) {
  std::vector<std::string> dates;
  if (!logged_Dates(options.dir, dates)) {
    std::fprintf(err, "%s: cannot list the directory %s\n", kProgram, options.dir.c_str());
    return kExit_Bad_Usage;
  }
  Sink sink;
  if (!sink.open(options.output, out, err)) return kExit_Failed;
  std::vector<std::string> unsettled;
  {
    Buffered text(sink.file());
    char line[200];
    std::snprintf(line, sizeof line, "%-8s %6s %10s %10s %10s  %s\n", "Date", "Tags", "Receipts", "Bus", "Metro",
                  "Settlement files");
    text << line;
    for (const std::string& date : dates) {
      // With nothing wanted, the collector keeps the figures but no rows, hours or twins; a new
      // one per day starts the sums at zero.
      Day_Collector day(Wants{});
      Settled_Fee sf{};
      Options of_Day = options;
      Log_State state = settle_Day(of_Day, date, day, sf);
      // Such a day gets dashes for figures, and the listing goes on with the next.
      if (state != Log_State::Read) {
        std::snprintf(line, sizeof line, "%-8s %6s %10s %10s %10s  %s\n", date.c_str(), "-", "-", "-", "-",
                      "LOG CANNOT BE READ");
        text << line;
        continue;
      }
      Settlement_Check files = check_Settlement(options, date, sf);
      std::string verdict;
      if (!files.bus.present && !files.metro.present) {
        verdict = "NOT SETTLED";
        // Held back until the table is done, so that the hints on settling stand together below
        // it.
        unsettled.push_back(date);
      } else if (files.matches()) {
        verdict = "match";
      } else if (!files.bus.present || !files.metro.present) {
        verdict = files.bus.present ? "METRO FILE MISSING" : "BUS FILE MISSING";
      } else {
        // Both files are there and at least one disagrees: if only the metro file does, the
        // verdict reads "DIFFER: metro".
        verdict = "DIFFER:";
        if (!files.bus.matches()) verdict += " bus";
        if (!files.metro.matches()) verdict += " metro";
      }
      // The strings made by number() last until this statement ends, so their c_str() pointers
      // hold for the call.
      std::snprintf(line, sizeof line, "%-8s %6s %10s %10s %10s  %s\n", date.c_str(), number(day.kept).c_str(),
                    number(day.receipts).c_str(), number(sf.settled_Bus_Fee).c_str(),
                    number(sf.settled_Metro_Fee).c_str(), verdict.c_str());
      text << line;
    }
    if (dates.empty()) text << "No Terminal_Data_YYYYMMDD.txt in " << options.dir << "\n";
    for (const std::string& date : unsettled) {
      text << "Not settled: " << date << " (" << how_To_Settle(date) << ")\n";
    }
  }
  return sink.finish() ? kExit_Done : kExit_Failed;
}

}  // namespace report
