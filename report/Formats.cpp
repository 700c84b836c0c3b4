// The table of the report's formats (see Formats.h).
#include "Formats.h"

#include <iterator>

#include "Day_Csv.h"
#include "Day_Html.h"
#include "Day_Text.h"

namespace report {

namespace {

using Settled_Writer = void(Buffered& out, const Day_Report& report);
using Settling_Writer = Log_State(const Options& options, std::FILE* file, Settled_Fee& sf);
using Statement_Maker = std::unique_ptr<Statement_Writer>(Buffered& out);

// A row is made only from writers that exist: they are taken by reference,
// so that a row cannot leave one out or name none.
constexpr Format_Row settled_Row(Format format, const char* name, Settled_Writer& day, bool hours_And_Places,
                                 Statement_Maker& statement) {
  return {format, name, {&day, nullptr, hours_And_Places}, &statement};
}
constexpr Format_Row settling_Row(Format format, const char* name, Settling_Writer& day, Statement_Maker& statement) {
  return {format, name, {nullptr, &day, false}, &statement};
}

constexpr Format_Row kFormat_Rows[] = {
    settled_Row(Format::Text, "text", write_Day_Text, false, statement_Text_Writer),
    settling_Row(Format::Csv, "csv", write_Day_Csv, statement_Csv_Writer),
    settled_Row(Format::Html, "html", write_Day_Html, true, statement_Html_Writer),
};

// One row per format, each at its format's index: a format without its
// row does not compile.
constexpr bool rows_At_Their_Index() {
  for (std::size_t i = 0; i < std::size(kFormat_Rows); ++i) {
    if (static_cast<std::size_t>(kFormat_Rows[i].format) != i) return false;
  }
  return true;
}
static_assert(std::size(kFormat_Rows) == kFormats, "one row per format");
static_assert(rows_At_Their_Index(), "each row at its format's index");

}  // namespace

const Format_Row& format_Row(Format format) { return kFormat_Rows[static_cast<std::size_t>(format)]; }

}  // namespace report
