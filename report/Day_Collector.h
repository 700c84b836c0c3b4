// What the settlement of a day told the report, kept while the day settles:
// the day's figures, the rows of its first journeys, the chart's bars and,
// for the card log's check, every kept line. The text, the page and the
// listing of days are written from it; the csv rows need none of it (see
// Day_Csv.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "Enum_Count.h"
#include "Settlement_Observer.h"
#include "Traffic.h"
#include "Wording.h"

namespace report {

// Journeys whose entries the text and HTML tables show; csv shows all.
inline constexpr std::int64_t kTable_Journeys = 200;
// Journeys drawn one bar each; past that the chart shows hours.
inline constexpr std::size_t kChart_Journeys = 400;

// A row of the entry table: an entry, a direct credit, or a journey's total.
struct Row {
  enum Kind : int { Pair, Single, Direct, Total } kind;
  std::int64_t journey;
  Closing_Kind closing;
  char letter;
  std::int64_t first_Line;
  std::int64_t last_Line;
  std::int64_t weight;  // y for a total
  std::int64_t paid;    // z for a total
  std::int64_t share;   // the shares for a total
  std::int64_t loss;    // a total's only
};

// Whether `kind` is a row kind: one case per kind, no default, so that a
// kind added to Row::Kind and not here stops the build (see
// Enum_Count.h).
constexpr bool is_Row_Kind(Row::Kind kind) {
  switch (kind) {
    case Row::Pair:
    case Row::Single:
    case Row::Direct:
    case Row::Total:
      return true;
  }
  return false;
}
inline constexpr std::size_t kRow_Kinds = transit::count_Kinds<Row::Kind>(is_Row_Kind);

// The names every format gives the kinds of rows, one per Row::Kind, in
// its order (a total's row is written without its name).
inline constexpr const char* kKind_Names[] = {"pair", "single", "direct", "total"};
static_assert(std::size(kKind_Names) == kRow_Kinds, "one name per row kind");

// One journey as the chart draws it.
struct Journey_Bar {
  std::int64_t journey;
  std::int64_t bus = 0;
  std::int64_t metro = 0;
  std::int64_t nobody = 0;  // shares and direct credits of other letters
  std::int64_t loss = 0;
  int hour = 24;  // hour of its earliest tag, 24 when unknown
};

// A kept line as its twin in the card log must look, and its fee.
struct Day_Line {
  char key[24];  // time, letter, terminal, flag, count
  std::int64_t line;
  std::int32_t fee;
  bool matched;
};

// The key of `record`'s twin in the card log: its time, letter, terminal,
// on-board flag and count.
void twin_Key(const Converted_Data& record, char (&key)[24]);

// Orders day lines by key, then by line.
bool key_Less(const Day_Line& a, const Day_Line& b);

// A kept line of the table's journeys as the page shows it: its time and
// its terminal.
struct Line_Place {
  std::int64_t line;
  char time[12];  // as the log has it, not necessarily digits
  char terminal[2];
};

// What the report needs to keep while the day settles.
struct Wants {
  bool table = false;   // rows of the first journeys, and the chart
  bool hours = false;   // the hour of every line, for the chart
  bool twins = false;   // every kept line, for the card log
  bool places = false;  // the time and terminal of the table's lines
};

class Day_Collector final : public Settlement_Observer {
 public:
  explicit Day_Collector(Wants wants) : wants_(wants) {}

  void kept_Line(std::int64_t line, const Converted_Data& record) override;
  void skipped_Line(std::int64_t line) override { skipped.add(line); }
  void ignored_Tag(std::int64_t line, const Extracted_Data& tag) override;
  void closing_Begin(Closing_Kind kind) override;
  void direct_Credit(std::int64_t line, const Extracted_Data& tag) override;
  void entry(const Settlement_Entry& e) override;
  void closing_End(std::int64_t z, std::int64_t y, std::int64_t loss) override;

  // The day's figures.
  std::int64_t kept = 0;
  std::int64_t receipts = 0;
  std::int64_t journeys = 0;
  std::int64_t lost = 0;
  std::int64_t nobody = 0;  // ignored tags, and credits of other letters
  Line_List skipped;
  Line_List ignored;
  // The first kTable_Journeys journeys' rows, and the chart's bars.
  std::vector<Row> rows;
  std::vector<Journey_Bar> bars;  // up to kChart_Journeys + 1
  Journey_Bar hours[25] = {};     // journey: the number of journeys
  std::vector<std::uint8_t> line_Hours;
  std::vector<Day_Line> day_Lines;
  std::vector<Line_Place> places;  // in line order

  // The time and terminal of the table's line `line`; null for a line not
  // kept for the table.
  const Line_Place* place_Of(std::int64_t line) const;

  Traffic traffic;  // every kept line

 private:
  void note_Hour(std::int64_t line, const Converted_Data& record);
  void note_Line(std::int64_t line) {
    if (earliest_ == 0 || line < earliest_) earliest_ = line;
  }
  void credit_Bar(char letter, std::int64_t amount);
  void add_Row(const Row& row) {
    if (wants_.table && row.journey <= kTable_Journeys) rows.push_back(row);
  }
  Wants wants_;
  Closing_Kind closing_ = Closing_Kind::End_Of_Day;
  Journey_Bar bar_;
  std::int64_t earliest_ = 0;
  std::int64_t shares_ = 0;
};

}  // namespace report
