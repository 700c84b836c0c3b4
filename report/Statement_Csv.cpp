// A statement as csv: one row per day as it is settled (columns in
// kStatement_Csv_Header); the period's totals are the columns' sums.
#include "Statement.h"
#include "Wording.h"

namespace report {

namespace {

class Statement_Csv final : public Statement_Writer {
 public:
  explicit Statement_Csv(Buffered& out) : out_(out) {}

  void begin(const Period&) override { out_ << kStatement_Csv_Header; }

  // A day whose log cannot be read has its state and empty figures.
  void day(const Day_Figures& day, const Settlement_Check&) override {
    out_ << date_Text(day.date) << ',' << day_State_Name(day.state) << ',';
    if (day.counted()) {
      out_ << day.tags << ',' << day.receipts << ',' << day.bus << ',' << day.metro << ',' << day.lost << ','
           << day.nobody << ',' << day.bus_File << ',' << day.metro_File << '\n';
    } else {
      out_ << ",,,,,,,\n";
    }
  }

  void end(const Period&) override {}

 private:
  Buffered& out_;
};

}  // namespace

std::unique_ptr<Statement_Writer> statement_Csv_Writer(Buffered& out) { return std::make_unique<Statement_Csv>(out); }

}  // namespace report
