// The listing of days (see Days_Listing.h).
#include "Days_Listing.h"

#include <dirent.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Buffered.h"
#include "Calendar.h"
#include "Day_Collector.h"
#include "Day_State.h"
#include "Reconciliation.h"
#include "Report.h"
#include "Settle_Day.h"
#include "Sink.h"
#include "Statement.h"
#include "Text.h"
#include "Trip_Log.h"
#include "Wording.h"

namespace report {

namespace {

// A day the listing shows: it has a log, or settlement files only (a day
// without tags, which the server settles with no log).
struct Listed_Day {
  // Stays false for a day found through settlement files alone; list_Days needs this to tell a day
  // without a log from one whose log vanished after the listing.
  bool logged = false;
};

// The days of `dir` that have a Terminal_Data_<date>.txt or a settlement
// file, by date (in order). Returns false when `dir` cannot be listed.
bool listed_Days(const std::string& dir, std::map<std::string, Listed_Day>& days) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return false;
  std::string_view suffix = transit::kLog_Suffix;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    for (std::string_view prefix :
         {transit::kDaily_Log_Prefix, transit::kBus_Settlement_Prefix, transit::kMetro_Settlement_Prefix}) {
      // The length is compared first, which keeps both substr positions in range.
      // Terminal_Data_YYYYMMDD.txt passes with 14 + 8 + 4 = 26 characters; a longer or shorter
      // name is passed over.
      if (name.size() != prefix.size() + 8 + suffix.size() || name.substr(0, prefix.size()) != prefix ||
          name.substr(prefix.size() + 8) != suffix)
        continue;
      std::string_view date = name.substr(prefix.size(), 8);
      // Eight characters in the right place may still be no date; such a file adds no day.
      if (!transit::is_Valid_Date_Text(date)) continue;
      // The first file of a date creates its entry and later ones find it again, so a log and two
      // settlement files make one day. logged is only ever set, so the order in which the
      // directory yields names doesn't matter. The key is a copy because the view points into the
      // directory entry.
      Listed_Day& day = days[std::string(date)];
      if (prefix == transit::kDaily_Log_Prefix) day.logged = true;
    }
  }
  ::closedir(listing);
  return true;
}

}  // namespace

// Settles each listed day anew and checks its files against the result, one row per day. The map's
// text order is also date order, since the keys are all YYYYMMDD.
int list_Days(const Options& options, std::FILE* out, std::FILE* err) {
  std::map<std::string, Listed_Day> days;
  // Done before the sink is opened, so a directory that can't be listed ends the run without
  // touching the output file.
  if (!listed_Days(options.dir, days)) {
    std::fprintf(err, "%s: cannot list the directory %s\n", kProgram, options.dir.c_str());
    return kExit_Bad_Usage;
  }
  Sink sink;
  if (!sink.open(options.output, out, err)) return kExit_Failed;
  bool csv = options.format == Format::Csv;
  bool look = false;
  std::vector<std::string> unsettled;
  {
    // The enclosing block ends this buffer's life before sink.finish() is called; moving it out
    // would turn that order around.
    Buffered text(sink.file());
    char line[200];
    if (csv) {
      text << kStatement_Csv_Header;
    } else {
      std::snprintf(line, sizeof line, "%-8s %6s %10s %10s %10s  %s\n", "Date", "Tags", "Receipts", "Bus", "Metro",
                    "Settlement files");
      text << line;
    }
    // Read once, so that every row is judged against the same date.
    std::optional<std::int32_t> clock = clock_Date(options);
    for (const auto& [date, listed] : days) {
      // A fresh collector and fee record for each day keep one day's figures out of the next.
      Day_Collector day(Wants{});
      Settled_Fee sf{};
      Log_State state = settle_Day(options, date, day, sf);
      // A log listed and then gone cannot be read either.
      if (state == Log_State::Missing && listed.logged) state = Log_State::Unreadable;
      Settlement_Check files;
      // An unreadable log gives no figures to compare with, so files stays at its defaults.
      if (state != Log_State::Unreadable) files = check_Settlement(options, date, sf, clock);
      Day_State day_At = day_State(state, files, is_Due(transit::to_Int32(date), clock));
      look = look || needs_Look(day_At);
      if (csv) {
        text << date << ',' << day_State_Name(day_At) << ',';
        if (day_At == Day_State::Unreadable) {
          // Seven commas make eight empty fields, one for each value the other branch writes, so
          // the row keeps its column count.
          text << ",,,,,,,\n";
        } else {
          text << day.kept << ',' << day.receipts << ',' << sf.settled_Bus_Fee << ',' << sf.settled_Metro_Fee << ','
               << day.lost << ',' << day.nobody << ',' << files.bus.verdict() << ',' << files.metro.verdict() << '\n';
        }
        // CSV rows end here; the verdict wording and the unsettled list below serve the text form
        // alone.
        continue;
      }
      if (day_At == Day_State::Unreadable) {
        std::snprintf(line, sizeof line, "%-8s %6s %10s %10s %10s  %s\n", date.c_str(), "-", "-", "-", "-",
                      "LOG CANNOT BE READ");
        text << line;
        continue;
      }
      std::string verdict;
      // The order of these tests matters: an open day is caught before the unsettled test and so
      // stays out of the advice at the end, and a missing file is named before any difference is.
      if (files.open) {
        verdict = "open (not yet due)";
      } else if (!files.settled()) {
        verdict = "NOT SETTLED";
        unsettled.push_back(date);
      } else if (files.matches()) {
        verdict = "match";
      } else if (!files.bus.present || !files.metro.present) {
        verdict = files.bus.present ? "METRO FILE MISSING" : "BUS FILE MISSING";
      } else {
        // Both files are present by now, so the verdict names those that disagree: "DIFFER: metro"
        // for one, "DIFFER: bus metro" for both.
        verdict = "DIFFER:";
        if (!files.bus.matches()) verdict += " bus";
        if (!files.metro.matches()) verdict += " metro";
      }
      // The server settles a missing log as a day without tags.
      if (state == Log_State::Missing) verdict += " (no log)";
      std::snprintf(line, sizeof line, "%-8s %6s %10s %10s %10s  %s\n", date.c_str(), number(day.kept).c_str(),
                    number(day.receipts).c_str(), number(sf.settled_Bus_Fee).c_str(),
                    number(sf.settled_Metro_Fee).c_str(), verdict.c_str());
      text << line;
    }
    if (!csv) {
      if (days.empty()) text << "No Terminal_Data_YYYYMMDD.txt or settlement file in " << options.dir << "\n";
      // The advice waits until after the table so that it doesn't break up the rows.
      for (const std::string& date : unsettled) {
        text << "Not settled: " << date << " (" << how_To_Settle(date) << ")\n";
      }
    }
  }
  // A failed finish outranks the result of the listing: the run then returns kExit_Failed even if
  // a day needs a look.
  if (!sink.finish()) return kExit_Failed;
  return exit_For(look);
}

}  // namespace report
