// Pieces of the charts on a page (see Svg_Chart.h).
#include "Svg_Chart.h"

#include <limits>
#include <optional>

#include "Calendar.h"
#include "Wording.h"

namespace report {

// The date YYYYMMDD in words, "Friday 12 December 2014"; any other text
// as it is. Plain text, to be escaped where it is written.
std::string date_Words(std::string_view date) {
  // Only the first 8 characters are parsed, with midnight added to make a full timestamp. substr
  // cuts short text without throwing, so the length can wait for the next line, which turns back
  // anything longer than a date, such as a whole YYYYMMDDHHMM.
  std::optional<std::int64_t> minutes = transit::timestamp_Minutes(std::string(date.substr(0, 8)) + "0000");
  if (date.size() != 8 || !minutes) return std::string(date);
  static const char* const kDays[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  static const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
  // Day 0 of the count, 1 January of the year 1, was a Monday.
  std::int64_t days = *minutes / 1440;
  // Plain digit arithmetic, done only after the checks above: kMonths[month - 1] needs a month
  // from 1 to 12. For 20141212 the day is 12 and the month 12, "December".
  int day = (date[6] - '0') * 10 + (date[7] - '0');
  int month = (date[4] - '0') * 10 + (date[5] - '0');
  return std::string(kDays[days % 7]) + " " + number(day) + " " + kMonths[month - 1] + " " +
         std::string(date.substr(0, 4));
}

std::string period_Words(std::string_view from, std::string_view to) {
  std::string first = date_Words(from);
  if (from == to) return first;
  std::string last = date_Words(to);
  // The year once when both days are of it: "Monday 23 February to Monday
  // 2 March 2015".
  std::string year = " " + std::string(to.substr(0, 4));
  // Takes " 2015" (5 characters) off the first date. The ends_with tests matter when date_Words
  // handed a text back unchanged: "20150230" does not end in " 2015", so nothing is cut from it.
  if (from.substr(0, 4) == to.substr(0, 4) && first.size() > year.size() && first.ends_with(year) &&
      last.ends_with(year))
    first.resize(first.size() - year.size());
  return first + " to " + last;
}

Value_Axis value_Axis(std::int64_t largest) {
  // Keeps step and top above 0, which the division in scaled and the tick loop of svg_Value_Axis
  // both need.
  if (largest <= 0) return {1, 1};
  constexpr std::int64_t kMost_Steps = 5;
  std::int64_t power = 1;
  for (;;) {
    for (std::int64_t multiple : {1, 2, 5}) {
      std::int64_t step = multiple * power;
      // Rounded up, so that the top reaches `largest`. For 37, step 1 needs 37 steps, 2 needs 19,
      // 5 needs 8 and 10 needs 4, which gives a step of 10 and a top of 40.
      std::int64_t steps = (largest + step - 1) / step;
      if (steps <= kMost_Steps) return {step, steps * step};
    }
    // Stops before power * 10, or 5 times that in the next round, could pass 64 bits. Values above
    // 2.5e18 get here and have an axis of one single step.
    if (power > std::numeric_limits<std::int64_t>::max() / 100) return {largest, largest};
    power *= 10;
  }
}

std::int64_t scaled(std::int64_t value, const Value_Axis& axis, std::int64_t height) {
  if (value <= 0) return 0;
  // Values outside the axis are clamped to its ends, so no bar leaves the chart.
  if (value >= axis.top) return height;
  std::int64_t product = 0;
  // Multiplying first keeps the precision: 37 on an axis to 40, 140 pixels high, gives 5180 / 40 =
  // 129. When the product overflows, the axis is divided instead; at 140 pixels that takes a value
  // above 6.5e16, so top / height is far from 0.
  if (!__builtin_mul_overflow(value, height, &product)) return product / axis.top;
  return value / (axis.top / height);
}

void svg_Value_Axis(Buffered& out, const Value_Axis& axis, std::int64_t left, std::int64_t width, std::int64_t top,
                    std::int64_t height, std::string_view unit) {
  out << "<g class=\"axis\">";
  for (std::int64_t tick = 0; tick <= axis.top; tick += axis.step) {
    // SVG counts y downward, hence the subtraction: tick 0 lies at top + height.
    std::int64_t y = top + height - scaled(tick, axis, height);
    out << "<line x1=\"" << left << "\" y1=\"" << y << "\" x2=\"" << (left + width) << "\" y2=\"" << y
        << "\" stroke=\"#ddd\"/><text x=\"" << (left - 4) << "\" y=\"" << (y + 3)
        << "\" text-anchor=\"end\" font-size=\"10\" fill=\"#444\">" << tick << "</text>";
    // Leaves after the last tick, before the loop adds another step: with a top near the 64-bit
    // limit that addition would overflow.
    if (axis.top - tick < axis.step) break;
  }
  out << "<text x=\"" << left << "\" y=\"" << (top - 8) << "\" font-size=\"10\" fill=\"#444\">" << html_Escape(unit)
      << "</text></g>\n";
}

// The bare rules, without a style element around them. The bus and metro classes set both fill and
// background, so one class colours SVG shapes and HTML boxes alike.
const char* const kPage_Style =
    "body{font-family:system-ui,sans-serif;margin:2em auto;padding:0 1.5em;max-width:1000px;color:#222;background:#fff}"
    "h1{font-size:1.6em;margin-bottom:.2em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #ddd}"
    ".figures{display:flex;flex-wrap:wrap;gap:12px}"
    ".figure{border:1px solid #ddd;border-radius:6px;padding:8px 14px;min-width:120px}"
    ".figure b{display:block;font-size:1.5em}.figure span{color:#666;font-size:.85em}"
    ".bus{fill:#2f6fb5;background:#2f6fb5}.metro{fill:#3a9a5b;background:#3a9a5b}";

std::string html_Escape(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    // Unsigned, since a plain char may be negative: byte 0xE9 has to be written as 233.
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else if (c == '"')
      escaped += "&quot;";
    else if (byte < 0x20 || byte >= 0x7F)
      escaped += "&#" + number(byte) + ";";
    else
      escaped += c;
  }
  return escaped;
}

}  // namespace report
