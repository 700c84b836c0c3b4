// The table of the report's formats (see Formats.h).
#include "Formats.h"

#include <iterator>

#include "Day_Csv.h"
#include "Day_Html.h"
#include "Day_Text.h"

namespace report {

namespace {

constexpr Format_Row kFormat_Rows[] = {
    {Format::Text, "text", {write_Day_Text, nullptr, false}, statement_Text_Writer},
    {Format::Csv, "csv", {nullptr, write_Day_Csv, false}, statement_Csv_Writer},
    {Format::Html, "html", {write_Day_Html, nullptr, true}, statement_Html_Writer},
};

// Each row at its format's index, with one day writer and a statement
// writer: a format whose row is missing or short does not compile.
constexpr bool rows_Complete() {
  for (std::size_t i = 0; i < std::size(kFormat_Rows); ++i) {
    const Format_Row& row = kFormat_Rows[i];
    if (static_cast<std::size_t>(row.format) != i || row.name == nullptr || row.statement == nullptr) return false;
    if ((row.day.settled == nullptr) == (row.day.settling == nullptr)) return false;
  }
  return true;
}
static_assert(std::size(kFormat_Rows) == kFormats, "one row per format");
static_assert(rows_Complete(), "each row at its format's index, naming its day writer and its statement writer");

}  // namespace

const Format_Row& format_Row(Format format) { return kFormat_Rows[static_cast<std::size_t>(format)]; }

}  // namespace report
