// A report of one day (see Day_Report.h).
#include "Day_Report.h"

#include <cstdint>
#include <optional>

#include "Buffered.h"
#include "Day_State.h"
#include "File_IO.h"
#include "Formats.h"
#include "Report.h"
#include "Settle_Day.h"
#include "Sink.h"
#include "Text.h"
#include "Trip_Log.h"

namespace report {

int report_Day(const Options& options, std::FILE* out, std::FILE* err) {
  const std::string& date = options.date;
  std::string log_Name = transit::daily_Log_Name(date);
  std::string card_Path = in_Dir(options, transit::kCard_Log);
  const Day_Writer& writer = format_Row(options.format).day;
  bool streamed = writer.settling != nullptr;
  Wants wants;
  wants.table = !streamed;
  wants.hours = writer.hours_And_Places;
  wants.twins = !streamed && transit::can_Read(card_Path.c_str());
  wants.places = writer.hours_And_Places;
  Sink sink;
  if (!sink.open(options.output, out, err)) return kExit_Failed;
  Day_Collector day(wants);
  Day_Report report{date, {}, &day, {}, {}, {}};
  Log_State state =
      streamed ? writer.settling(options, sink.file(), report.sf) : settle_Day(options, date, day, report.sf);
  std::optional<std::int32_t> clock = clock_Date(options);
  // A streamed day shows no files, but its exit status tells of them as the
  // other formats' does.
  if (state != Log_State::Unreadable) report.files = check_Settlement(options, date, report.sf, clock);
  bool look = needs_Look(day_State(state, report.files, is_Due(transit::to_Int32(date), clock)));
  // The server settles a missing log as a day without tags: with its files
  // there, that is the day reported (a streamed day has no files to show).
  report.log_Missing = !streamed && state == Log_State::Missing && report.files.settled();
  if (state == Log_State::Missing && !report.log_Missing) {
    std::string message = "no log for " + date + ": " + in_Dir(options, log_Name) + " is missing\n";
    if (options.format == Format::Text && options.output.empty()) {
      std::fputs(message.c_str(), out);
    } else {
      std::fprintf(err, "%s: %s", kProgram, message.c_str());
    }
    return exit_For(look);
  }
  if (state == Log_State::Unreadable) {
    std::fprintf(err, "%s: cannot settle %s: %s cannot be read\n", kProgram, date.c_str(),
                 in_Dir(options, log_Name).c_str());
    return kExit_Failed;
  }
  if (!streamed) {
    if (wants.twins) report.card = check_Card(options, date, day.day_Lines);
    report.money = {report.card.compared(),
                    report.card.charged,
                    day.receipts,
                    report.sf.settled_Bus_Fee + report.sf.settled_Metro_Fee,
                    day.lost,
                    day.nobody};
    Buffered text(sink.file());
    writer.settled(text, report);
    look = look || report.card.needs_Look() || !report.money.adds_Up();
  }
  if (!sink.finish()) return kExit_Failed;
  return exit_For(look);
}

}  // namespace report
