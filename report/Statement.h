// A statement over a period: each day of it settled with the server's own
// loader and walk, one day after the other, checked against its
// settlement files, and handed to a writer (text, csv or a page) as soon
// as it is done; the period's totals per company and its traffic added up
// on the way. Nothing of a day is kept once it is handed on: memory does
// not grow with the days' logs, and the text and csv do not keep the days
// either (the page keeps a few numbers a day for its chart).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Arguments.h"
#include "Buffered.h"
#include "Day_State.h"
#include "Reconciliation.h"
#include "Traffic.h"

namespace report {

// One day of the period as a statement shows it.
struct Day_Figures {
  std::int32_t date;
  Day_State state;
  // Each settlement file's verdict (File_Check::verdict); empty when the
  // log cannot be read and nothing was compared.
  std::string bus_File;
  std::string metro_File;
  // The day's settlement; all 0 for a day without a log, not counted for
  // one whose log cannot be read.
  std::int64_t tags = 0;
  std::int64_t receipts = 0;
  std::int64_t bus = 0;
  std::int64_t metro = 0;
  std::int64_t lost = 0;
  std::int64_t nobody = 0;
  bool counted() const { return state != Day_State::Unreadable; }
};

// `date` as its 8 digits YYYYMMDD, leading zeros included.
std::string date_Text(std::int32_t date);

// The state of `day` with what it is about: "differ: bus", "missing:
// metro" (the file that is not there), or the state's name alone.
std::string state_Text(const Day_Figures& day);

// Days listed as runs of consecutive days: "20150203, 20150210-20150212".
class Day_List {
 public:
  // Adds `date`, later than every date added before.
  void add(std::int32_t date);
  std::int64_t size() const { return count_; }
  // "none", or the runs.
  std::string text() const;

 private:
  std::vector<std::pair<std::int32_t, std::int32_t>> runs_;
  std::int64_t count_ = 0;
};

// One company over the period.
struct Company_Period {
  std::int64_t total = 0;
  std::int64_t days = 0;  // days with a tag of the company
  Day_List not_Settled;   // due days without the company's file
  Day_List differ;        // days whose file of the company differs or cannot be read
};

// The period's totals, as far as its days have come.
struct Period {
  std::int32_t from;
  std::int32_t to;
  std::int64_t days = 0;
  std::int64_t tags = 0;
  std::int64_t receipts = 0;
  std::int64_t lost = 0;
  std::int64_t nobody = 0;
  Company_Period bus;
  Company_Period metro;
  Traffic traffic;
  Day_List unreadable;     // days whose log cannot be read, left out of the totals
  std::int64_t looks = 0;  // days that need a look (needs_Look), those included
};

// Where the days of a statement go: begin once, day for each day in
// order, end once with the whole period.
class Statement_Writer {
 public:
  virtual ~Statement_Writer() = default;
  virtual void begin(const Period& period) = 0;
  // `files` are the day's settlement files as checked (not for a day whose
  // log cannot be read).
  virtual void day(const Day_Figures& day, const Settlement_Check& files) = 0;
  virtual void end(const Period& period) = 0;
};

// The writers of each format, to `out`.
std::unique_ptr<Statement_Writer> statement_Text_Writer(Buffered& out);
std::unique_ptr<Statement_Writer> statement_Csv_Writer(Buffered& out);
std::unique_ptr<Statement_Writer> statement_Html_Writer(Buffered& out);

inline constexpr const char* kStatement_Csv_Header =
    "date,state,tags,receipts,bus,metro,lost,nobody,bus_file,metro_file\n";

// Settles each day from `options.from` to `options.to` in `options.dir`
// and hands it to `writer`; returns the period.
Period make_Statement(const Options& options, Statement_Writer& writer);

// Writes the statement of `options` in `options.format` to `out` (or the
// --output file); a message that ends the run goes to `err`. Returns the
// exit status (Report.h): 1 when a day needs a look (needs_Look), a day
// whose log cannot be read among them (the statement says which and leaves
// it out of the totals, with a line to `err`).
int report_Statement(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace report
