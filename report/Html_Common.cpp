// What both pages share (see Html_Common.h).
#include "Html_Common.h"

#include <cstdint>
#include <iterator>
#include <optional>

#include "Calendar.h"
#include "Wording.h"

namespace report {

// Turns dates and free text into the words and markup that pages are built from, beside the style
// rules they share. period_Words asks date_Words for each end of the period and then trims the
// first by the form date_Words gives a real date, so the two must change together. The dates come
// back as plain text, and html_Escape is the last step before text goes into a page. No function
// keeps state: each returns a new string.
const char* const kPage_Style =
    "body{font-family:system-ui,sans-serif;margin:2em auto;padding:0 1.5em;max-width:1000px;color:#222;background:#fff}"
    "h1{font-size:1.6em;margin-bottom:.2em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #ddd}"
    ".figures{display:flex;flex-wrap:wrap;gap:12px}"
    ".figure{border:1px solid #ddd;border-radius:6px;padding:8px 14px;min-width:120px}"
    ".figure b{display:block;font-size:1.5em}.figure span{color:#666;font-size:.85em}"
    ".bus{fill:#2f6fb5;background:#2f6fb5}.metro{fill:#3a9a5b;background:#3a9a5b}";

std::string date_Words(std::string_view date) {
  // Midnight of the date, as the twelve digits YYYYMMDDhhmm, lets the calendar decide whether the
  // day is real before its digits are used below.
  std::optional<std::int64_t> minutes = transit::timestamp_Minutes(std::string(date.substr(0, 8)) + "0000");
  if (date.size() != 8 || !minutes) return std::string(date);
  static constexpr const char* kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  static_assert(std::size(kDays) == 7 && std::size(kMonths) == 12, "a name for every weekday and month");
  // Day 0 of the count, 1 January of the year 1, was a Monday.
  std::int64_t days = *minutes / 1440;
  int day = (date[6] - '0') * 10 + (date[7] - '0');
  int month = (date[4] - '0') * 10 + (date[5] - '0');
  // For 20150223 the count is 735651 days, which 7 divides evenly: index 0, "Monday 23 February
  // 2015".
  return std::string(kDays[days % 7]) + " " + number(day) + " " + kMonths[month - 1] + " " +
         std::string(date.substr(0, 4));
}

std::string period_Words(std::string_view from, std::string_view to) {
  std::string first = date_Words(from);
  if (from == to) return first;
  std::string last = date_Words(to);
  // The year once when both days are of it: "Monday 23 February to Monday
  // 2 March 2015".
  // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on
  // " " + std::string.
  std::string year(1, ' ');
  year.append(to.substr(0, 4));
  // A date that is not real came back unchanged and lacks the ending " 2015", so nothing is cut
  // from it.
  if (from.substr(0, 4) == to.substr(0, 4) && first.size() > year.size() && first.ends_with(year) &&
      last.ends_with(year))
    first.resize(first.size() - year.size());
  return first + " to " + last;
}

std::string html_Escape(std::string_view text) {
  std::string escaped;
  for (char c : text) {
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
