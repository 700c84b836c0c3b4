// A statement for the console: one line per day as it is settled, then the
// period's totals, each company's, and the traffic.
#include <cstdio>
#include <string>

#include "Statement.h"
#include "Traffic.h"
#include "Wording.h"

namespace report {

namespace {

// Prints the statement as fixed-width console lines while the days arrive, keeping nothing between
// calls but the output it writes to. The heading, the days and the total all pass through row and
// share this format, so their columns line up; the last column has no width because its text
// varies. The closing totals come ready-made from the period.
constexpr const char* kDay_Row = "%-8s %8s %11s %11s %11s %7s %7s  %s\n";

class Statement_Text final : public Statement_Writer {
 public:
  explicit Statement_Text(Buffered& out) : out_(out) {}

  void begin(const Period& period) override {
    out_ << "Statement of " << date_Text(period.from) << " to " << date_Text(period.to) << "\n";
    row("Date", "Tags", "Receipts", "Bus", "Metro", "Lost", "Nobody", "Settlement files");
  }

  void day(const Day_Figures& day, const Settlement_Check&) override {
    // Dashes keep an unreadable day apart from a day without a log, whose figures are printed as
    // 0.
    if (!day.counted()) {
      row(date_Text(day.date), "-", "-", "-", "-", "-", "-", state_Text(day));
      return;
    }
    row(date_Text(day.date), number(day.tags), number(day.receipts), number(day.bus), number(day.metro),
        number(day.lost), number(day.nobody), state_Text(day));
  }

  void end(const Period& period) override {
    // The day count includes unreadable days, though their figures are not in the sums: 3 days
    // with one unreadable show "3 days" and the totals of two.
    row("Total", number(period.tags), number(period.receipts), number(period.bus.total), number(period.metro.total),
        number(period.lost), number(period.nobody), number(period.days) + (period.days == 1 ? " day" : " days"));
    out_ << "\n";
    company("Bus company", period.bus);
    company("Metro company", period.metro);
    if (period.unreadable.size() > 0)
      out_ << "Logs that cannot be read, left out of the totals: " << period.unreadable.text() << "\n";
    out_ << "\n";
    write_Traffic_Text(out_, period.traffic);
  }

 private:
  // Widths are minimums: tags of 1234 are padded to 8 characters, while a longer number is printed
  // whole and shifts the rest of its line.
  void row(const std::string& date, const std::string& tags, const std::string& receipts, const std::string& bus,
           const std::string& metro, const std::string& lost, const std::string& nobody, const std::string& state) {
    char line[300];
    std::snprintf(line, sizeof line, kDay_Row, date.c_str(), tags.c_str(), receipts.c_str(), bus.c_str(), metro.c_str(),
                  lost.c_str(), nobody.c_str(), state.c_str());
    out_ << line;
  }

  void company(const char* name, const Company_Period& company) {
    char line[200];
    std::snprintf(line, sizeof line, "%-14s%12s  tags on %s\n", name, number(company.total).c_str(),
                  (number(company.days) + (company.days == 1 ? " day" : " days")).c_str());
    out_ << line;
    // The day lists grow with the period, so they go straight to the output and not through the
    // fixed buffer. An empty list reads "none".
    out_ << "  not settled: " << company.not_Settled.text() << "\n";
    out_ << "  differ: " << company.differ.text() << "\n";
  }

  Buffered& out_;
};

}  // namespace

std::unique_ptr<Statement_Writer> statement_Text_Writer(Buffered& out) { return std::make_unique<Statement_Text>(out); }

}  // namespace report
