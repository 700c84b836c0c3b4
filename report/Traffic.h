// The traffic behind the money: the tags and the fees charged at each
// terminal (the bus and the metro stations of Network.h) and the tags of
// each hour of the day, counted from the columns of the day logs' lines,
// and their tables in text and on a page. A day's report and a period's
// statement show the same tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Buffered.h"
#include "Network.h"
#include "Trip_Log.h"

namespace report {

// Terminals by their number: 0 the bus, then the metro stations.
inline constexpr std::size_t kTerminals = transit::kTerminals;
// The slot of a line whose terminal column is no terminal's digit.
inline constexpr std::size_t kOther_Terminal = kTerminals;
// The slot of a line whose time has no hour 00 to 23.
inline constexpr std::size_t kNo_Hour = 24;

// The slot of each first character of the terminal column.
struct Terminal_Slots {
  unsigned char of[256] = {};
  constexpr Terminal_Slots() {
    for (unsigned char& slot : of) slot = kOther_Terminal;
    for (std::size_t terminal = 0; terminal < kTerminals; ++terminal)
      of[static_cast<unsigned char>(transit::terminal_Digit(terminal))] = static_cast<unsigned char>(terminal);
  }
};
inline constexpr Terminal_Slots kTerminal_Slots;

// Tags and fees per terminal and tags per hour of every line counted.
struct Traffic {
  std::int64_t tags[kTerminals + 1] = {};  // by terminal, then the other terminals
  std::int64_t fees[kTerminals + 1] = {};
  std::int64_t hours[kNo_Hour + 1] = {};  // by hour, then the lines without one

  // Counts the line of `record` (its terminal column, its fee column and
  // the hour of its time column). Taken into the loader's loop: no branch
  // on what the columns hold.
  [[gnu::always_inline]] void add(const Converted_Data& record) {
    std::size_t terminal = kTerminal_Slots.of[static_cast<unsigned char>(record.Terminal_ID[0])];
    ++tags[terminal];
    fees[terminal] += record.fee;
    unsigned tens = static_cast<unsigned char>(record.time[8]) - unsigned{'0'};
    unsigned ones = static_cast<unsigned char>(record.time[9]) - unsigned{'0'};
    unsigned hour = tens * 10 + ones;
    bool known = (tens < 10) & (ones < 10) & (hour < 24);
    ++hours[known ? hour : kNo_Hour];
  }

  void add(const Traffic& other);

  // Every line counted.
  std::int64_t total_Tags() const;
};

// "bus", "station 1" and on, "other" for the slot `terminal`.
const char* terminal_Name(std::size_t terminal);

// The text tables: tags and fees per terminal, then tags per hour, six
// hours a line. The other terminals and the lines without an hour are
// shown only when there are any.
void write_Traffic_Text(Buffered& out, const Traffic& traffic);

// The page's section (its own heading included): the tags per terminal and
// per hour as bar charts with a value axis, and the table of tags and fees
// per terminal. Needs no style sheet of the page.
void write_Traffic_Html(Buffered& out, const Traffic& traffic);

}  // namespace report
