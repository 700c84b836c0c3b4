// The traffic per terminal and per hour (see Traffic.h).
#include "Traffic.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "Html_Common.h"
#include "Svg_Chart.h"
#include "Wording.h"

namespace report {

// Both loops run up to and including the last slot, the one for other terminals or for lines
// without an hour, so the merged counts lose no line.
void Traffic::add(const Traffic& other) {
  for (std::size_t i = 0; i <= kTerminals; ++i) {
    tags[i] += other.tags[i];
    fees[i] += other.fees[i];
  }
  for (std::size_t i = 0; i <= kNo_Hour; ++i) hours[i] += other.hours[i];
}

// Includes the other terminals. Counting a record adds one to a single terminal slot and one to a
// single hour slot, so this is also the sum of `hours`.
std::int64_t Traffic::total_Tags() const {
  std::int64_t total = 0;
  for (std::int64_t count : tags) total += count;
  return total;
}

namespace {

using Terminal_Name = transit::Built_Text<16>;

// The name of each slot: the bus, each station, the other terminals.
constexpr std::array<Terminal_Name, kTerminals + 1> terminal_Names() {
  std::array<Terminal_Name, kTerminals + 1> names{};
  names[0] << "bus";
  for (std::size_t station = 1; station < kTerminals; ++station)
    names[station] << "station " << transit::terminal_Digit(station);
  names[kOther_Terminal] << "other";
  return names;
}
// Built at compile time and kept for the whole run, so the pointers terminal_Name returns stay
// valid.
constexpr std::array<Terminal_Name, kTerminals + 1> kTerminal_Names = terminal_Names();

}  // namespace

// A number past the last slot is clamped to "other" instead of reading outside the table.
const char* terminal_Name(std::size_t terminal) { return kTerminal_Names[std::min(terminal, kOther_Terminal)].c_str(); }

namespace {

// The slots shown: every terminal, and the other ones when they have
// a line.
std::size_t shown_Terminals(const Traffic& traffic) {
  // The tags alone decide: a record's fee is added together with its tag, so a slot without tags
  // has no fees either, and leaving it out keeps the rows shown equal to the "all" row.
  return traffic.tags[kOther_Terminal] != 0 ? kTerminals + 1 : kTerminals;
}

std::int64_t total_Fees(const Traffic& traffic) {
  std::int64_t total = 0;
  for (std::int64_t fee : traffic.fees) total += fee;
  return total;
}

}  // namespace

void write_Traffic_Text(Buffered& out, const Traffic& traffic) {
  char line[200];
  std::snprintf(line, sizeof line, "%-12s%12s%14s\n", "Traffic", "Tags", "Fees");
  out << line;
  for (std::size_t terminal = 0; terminal < shown_Terminals(traffic); ++terminal) {
    // The strings made by number live until the end of this statement, so their c_str() pointers
    // hold during the call.
    std::snprintf(line, sizeof line, "  %-10s%12s%14s\n", terminal_Name(terminal),
                  number(traffic.tags[terminal]).c_str(), number(traffic.fees[terminal]).c_str());
    out << line;
  }
  std::snprintf(line, sizeof line, "  %-10s%12s%14s\n", "all", number(traffic.total_Tags()).c_str(),
                number(total_Fees(traffic)).c_str());
  out << line;
  // As wide as the largest count of an hour, at least 4: six hours a
  // line fit 80 columns up to 7 digits, four hours beyond.
  std::size_t width = 4;
  // Each hour takes 6 characters and the width: six of 7 digits make 78 columns, while six of 8
  // would make 84. So a count of 12345678 in one hour puts the whole table at four hours a line.
  for (std::size_t hour = 0; hour < kNo_Hour; ++hour) width = std::max(width, number(traffic.hours[hour]).size());
  std::size_t per_Line = width > 7 ? 4 : 6;
  out << "Tags by hour\n";
  for (std::size_t hour = 0; hour < kNo_Hour; ++hour) {
    std::snprintf(line, sizeof line, "  %02zu: %*s", hour, static_cast<int>(width),
                  number(traffic.hours[hour]).c_str());
    out << line;
    // 24 divides by both 4 and 6, so hour 23 ends its line in either layout and what follows
    // starts on a new one.
    if (hour % per_Line == per_Line - 1) out << "\n";
  }
  if (traffic.hours[kNo_Hour] != 0) out << "  no hour: " << traffic.hours[kNo_Hour] << "\n";
}

namespace {

// One bar chart of `count` bars with a value axis: bar i is `values[i]`
// high, named `names[i]` below it and `titles[i]` on hover, in a group of
// class `kind`; `label_Every` names every so many bars.
struct Bar_Chart {
  const char* label;  // the chart's name for those who cannot see it
  // `label` and `kind` go into attributes as they stand, so they must be text that needs no
  // escaping; the unit, names and titles are escaped when written.
  const char* kind;
  const char* unit;
  std::size_t count;
  // Borrowed, not copied: at least `count` values that outlive the call, in the same order as the
  // bar numbers given to `name` and `title`.
  const std::int64_t* values;
  // A plain function pointer, so a lambda given here cannot capture anything.
  std::string (*name)(std::size_t bar);
  std::string (*title)(const Traffic& traffic, std::size_t bar);
  // Must not be 0, since the bar number is taken modulo this.
  std::size_t label_Every;
};

void svg_Bars(Buffered& out, const Bar_Chart& chart, const Traffic& traffic) {
  constexpr std::int64_t kLeft = 56;
  constexpr std::int64_t kTop = 18;
  constexpr std::int64_t kHeight = 140;
  std::int64_t largest = 0;
  // Starting from 0, a chart without bars or with zeros alone gets value_Axis's axis from 0 to 1.
  for (std::size_t i = 0; i < chart.count; ++i) largest = std::max(largest, chart.values[i]);
  Value_Axis axis = value_Axis(largest);
  std::int64_t count = static_cast<std::int64_t>(chart.count);
  // Shares about 880 pixels between the bars: 24 hours get 36 each. The limits keep a few bars
  // from growing wider than 90 and many from shrinking below 8, where the chart grows wider
  // instead. The inner max avoids dividing by 0.
  std::int64_t pitch = std::clamp<std::int64_t>(880 / std::max<std::int64_t>(count, 1), 8, 90);
  std::int64_t width = pitch * count;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << (kLeft + width + 10) << "\" height=\""
      << (kTop + kHeight + 22) << "\" role=\"img\" aria-label=\"" << chart.label << "\">\n";
  svg_Value_Axis(out, axis, kLeft, width, kTop, kHeight, chart.unit);
  for (std::int64_t i = 0; i < count; ++i) {
    std::size_t bar = static_cast<std::size_t>(i);
    std::int64_t h = scaled(chart.values[bar], axis, kHeight);
    // A small count beside a large one rounds down to no height: 1 on an axis to 1000 is 140 /
    // 1000 = 0 pixels. One pixel keeps it apart from a true zero.
    if (chart.values[bar] > 0) h = std::max<std::int64_t>(h, 1);
    // One pixel in from the left, with a bar 2 narrower than the pitch, leaves a gap of 2 pixels
    // between neighbours.
    std::int64_t x = kLeft + i * pitch + 1;
    out << "<g class=\"" << chart.kind << "\"><title>" << html_Escape(chart.title(traffic, bar)) << "</title><rect x=\""
        << x << "\" y=\"" << (kTop + kHeight - h) << "\" width=\"" << std::max<std::int64_t>(pitch - 2, 1)
        << "\" height=\"" << h << "\" fill=\"#6a51a3\"/>";
    if (bar % chart.label_Every == 0) {
      out << "<text x=\"" << (x + (pitch - 2) / 2) << "\" y=\"" << (kTop + kHeight + 14)
          << "\" text-anchor=\"middle\" font-size=\"10\" fill=\"#444\">" << html_Escape(chart.name(bar)) << "</text>";
    }
    out << "</g>\n";
  }
  out << "</svg>\n";
}

std::string terminal_Title(const Traffic& traffic, std::size_t terminal) {
  return std::string(terminal_Name(terminal)) + ": " + number(traffic.tags[terminal]) + " tags, fees " +
         number(traffic.fees[terminal]);
}

std::string hour_Name(std::size_t hour) {
  char name[8];
  std::snprintf(name, sizeof name, "%02zu", hour);
  return name;
}

std::string hour_Title(const Traffic& traffic, std::size_t hour) {
  return hour_Name(hour) + ":00-" + hour_Name(hour) + ":59: " + number(traffic.hours[hour]) + " tags";
}

}  // namespace

void write_Traffic_Html(Buffered& out, const Traffic& traffic) {
  out << "<h2>Traffic</h2>\n<p>Tags at each terminal (the bus, metro stations 1 to "
      << transit::terminal_Digit(kTerminals - 1)
      << ") and in each hour of the day; the fees charged there are in the table.</p>\n";
  // Taken once for the chart and the table, so both show the same slots.
  std::size_t terminals = shown_Terminals(traffic);
  svg_Bars(out,
           {"tags per terminal", "terminal-bar", "tags", terminals, traffic.tags,
            [](std::size_t terminal) { return std::string(terminal_Name(terminal)); }, terminal_Title, 1},
           traffic);
  // A count of kNo_Hour stops at hour 23 and leaves the slot of lines without an hour to the
  // sentence below. Every second bar is named: 00, 02 and on to 22.
  svg_Bars(out, {"tags per hour", "hour-bar", "tags", kNo_Hour, traffic.hours, hour_Name, hour_Title, 2}, traffic);
  if (traffic.hours[kNo_Hour] != 0) out << "<p>Lines without an hour: " << traffic.hours[kNo_Hour] << ".</p>\n";
  out << "<table>\n<tr><th>Terminal</th><th class=\"n\">Tags</th><th class=\"n\">Fees</th></tr>\n";
  for (std::size_t terminal = 0; terminal < terminals; ++terminal) {
    out << "<tr><td>" << terminal_Name(terminal) << "</td><td class=\"n\">" << traffic.tags[terminal]
        << "</td><td class=\"n\">" << traffic.fees[terminal] << "</td></tr>\n";
  }
  out << "<tr class=\"total\"><td>all</td><td class=\"n\">" << traffic.total_Tags() << "</td><td class=\"n\">"
      << total_Fees(traffic) << "</td></tr>\n</table>\n";
}

}  // namespace report
