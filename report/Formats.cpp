// The table of the report's formats (see Formats.h).
#include "Formats.h"

#include <iterator>

#include "Csv_Rows.h"
#include "Html_Page.h"
#include "Text_Report.h"

namespace report {

namespace {

constexpr Format_Row kFormat_Rows[] = {
    {Format::Text, "text", {write_Text, nullptr, false}, text_Statement},
    {Format::Csv, "csv", {nullptr, write_Csv, false}, csv_Statement},
    {Format::Html, "html", {write_Html, nullptr, true}, html_Statement},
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
