// A statement over a period (see Statement.h).
#include "Statement.h"

#include <cstdio>

#include "Calendar.h"
#include "Formats.h"
#include "Report.h"
#include "Settle_Day.h"
#include "Sink.h"
#include "Text.h"
#include "Wording.h"

namespace report {

// Zero padding keeps a date at 8 characters even when its year has fewer than four digits: 9991231
// becomes 09991231. make_Statement also hands this text to settle_Day and check_Settlement as the
// day's date, so it is more than display text.
std::string date_Text(std::int32_t date) {
  char text[16];
  std::snprintf(text, sizeof text, "%08d", static_cast<int>(date));
  return text;
}

std::string state_Text(const Day_Figures& day) {
  std::string text = day_State_Name(day.state);
  if (day.state != Day_State::Differ && day.state != Day_State::Missing) return text;
  // The companies whose file made the state: the ones that differ, or
  // the one that is missing.
  auto made_It = [&](const std::string& verdict) {
    // On a Missing day only the verdict "missing" counts; on a Differ day any verdict but "match"
    // and "missing" does. With the bus file missing and the metro file different, a Differ day
    // therefore names metro alone.
    return day.state == Day_State::Missing ? verdict == "missing" : verdict != "match" && verdict != "missing";
  };
  std::string which;
  if (made_It(day.bus_File)) which = "bus";
  if (made_It(day.metro_File)) which += which.empty() ? "metro" : ", metro";
  return which.empty() ? text : text + ": " + which;
}

void Day_List::add(std::int32_t date) {
  ++count_;
  if (!runs_.empty()) {
    // The calendar decides whether two days touch, not the numbers: 20150301 extends a run that
    // ends at 20150228, though the two are 73 apart. After a last day that has no successor, a new
    // run is started.
    std::optional<std::int32_t> after = transit::next_Date(runs_.back().second);
    if (after && *after == date) {
      runs_.back().second = date;
      return;
    }
  }
  // A run of one day has the same date at both ends, which text() prints once.
  runs_.emplace_back(date, date);
}

std::string Day_List::text() const {
  if (runs_.empty()) return "none";
  std::string text;
  for (const auto& [first, last] : runs_) {
    if (!text.empty()) text += ", ";
    text += date_Text(first);
    if (last != first) text.append("-").append(date_Text(last));
  }
  return text;
}

namespace {

// What a statement keeps of a day while it settles: its figures and its
// traffic, nothing per line or per journey. The same sums as the day's
// collector (Day_Collector.h), made with less per line, since a statement
// settles every day of its period.
class Day_Tally final : public Settlement_Observer {
 public:
  void kept_Line(std::int64_t, const Converted_Data& record) override {
    ++tags;
    receipts += record.fee;
    traffic.add(record);
  }
  void ignored_Tag(std::int64_t, const Extracted_Data& tag) override { nobody += tag.fee; }
  void direct_Credit(std::int64_t, const Extracted_Data& tag) override { credit(tag.transportation, tag.fee); }
  void entry(const Settlement_Entry& e) override { credit(e.letter, e.share); }
  void closing_End(std::int64_t, std::int64_t, std::int64_t loss) override { lost += loss; }

  std::int64_t tags = 0;
  std::int64_t receipts = 0;
  std::int64_t lost = 0;
  std::int64_t nobody = 0;  // ignored tags, and credits of other letters than B and M
  Traffic traffic;

 private:
  // Amounts for B and M are dropped here on purpose: make_Statement takes the companies' totals
  // from the Settled_Fee, so adding them here too would only duplicate that sum.
  void credit(char letter, std::int64_t amount) {
    if (letter != 'B' && letter != 'M') nobody += amount;
  }
};

// Books the company's side of a counted day.
void book_Company(Company_Period& company, std::int64_t total, const char* last_Tag, const File_Check& file,
                  std::int32_t date, bool due) {
  company.total += total;
  // An empty last tag means that the company had no tag that day. The test is on the tag and not
  // on the total, so a day whose tags bring the company 0 still counts.
  if (last_Tag[0] != '\0') ++company.days;
  // A missing file is listed only once the day is due, a present one that does not match is listed
  // at once. The two conditions exclude each other, so a day enters at most one of the company's
  // lists.
  if (!file.present && due) company.not_Settled.add(date);
  if (file.present && !file.matches()) company.differ.add(date);
}

}  // namespace

Period make_Statement(const Options& options, Statement_Writer& writer) {
  Period period;
  period.from = transit::to_Int32(options.from);
  period.to = transit::to_Int32(options.to);
  std::optional<std::int32_t> clock = clock_Date(options);
  writer.begin(period);
  // Day after day up to `to`, or to 9999-12-31, which has no day after it.
  for (std::optional<std::int32_t> day_Date = period.from; day_Date && *day_Date <= period.to;
       day_Date = transit::next_Date(*day_Date)) {
    std::int32_t at = *day_Date;
    std::string date = date_Text(at);
    Day_Tally collected;
    Settled_Fee sf{};
    Log_State log = settle_Day(options, date, collected, sf);
    Settlement_Check files;
    bool due = is_Due(at, clock);
    if (log != Log_State::Unreadable) files = check_Settlement(options, date, sf);
    Day_Figures day;
    day.date = at;
    day.state = day_State(log, files, due);
    ++period.days;
    if (needs_Look(day.state)) ++period.looks;
    if (day.counted()) {
      day.bus_File = files.bus.verdict();
      day.metro_File = files.metro.verdict();
      day.tags = collected.tags;
      day.receipts = collected.receipts;
      day.bus = sf.settled_Bus_Fee;
      day.metro = sf.settled_Metro_Fee;
      day.lost = collected.lost;
      day.nobody = collected.nobody;
      period.tags += day.tags;
      period.receipts += day.receipts;
      period.lost += day.lost;
      period.nobody += day.nobody;
      book_Company(period.bus, sf.settled_Bus_Fee, sf.time_Bus, files.bus, at, due);
      book_Company(period.metro, sf.settled_Metro_Fee, sf.time_Metro, files.metro, at, due);
      period.traffic.add(collected.traffic);
    } else {
      period.unreadable.add(at);
    }
    writer.day(day, files);
  }
  writer.end(period);
  return period;
}

int report_Statement(const Options& options, std::FILE* out, std::FILE* err) {
  Sink sink;
  if (!sink.open(options.output, out, err)) return kExit_Failed;
  Period period;
  {
    Buffered text(sink.file());
    std::unique_ptr<Statement_Writer> writer = format_Row(options.format).statement(text);
    period = make_Statement(options, *writer);
  }
  if (!sink.finish()) return kExit_Failed;
  if (period.unreadable.size() == 0) return exit_For(period.looks > 0);
  bool one = period.unreadable.size() == 1;
  std::fprintf(err, "%s: the %s of %s cannot be read: the statement leaves %s out of its totals\n", kProgram,
               one ? "log" : "logs", period.unreadable.text().c_str(), one ? "that day" : "those days");
  return kExit_Look;
}

}  // namespace report
