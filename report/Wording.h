// The words the report's formats share: numbers as text, the names of the
// closings, a file's text made safe for the console, lists of line numbers,
// what would settle a day that has not been settled, and why an open one
// is not settled yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Settlement_Observer.h"

namespace report {

// Line numbers listed in full before "and N more".
inline constexpr std::size_t kListed_Lines = 20;

// `value` in decimal.
std::string number(std::int64_t value);

// The names every format gives the closings, one per Closing_Kind, in its
// order.
inline constexpr const char* kClosing_Names[] = {"standard", "surcharged", "end_of_day"};
static_assert(std::size(kClosing_Names) == kClosing_Kinds, "one name per closing kind");

// The name of a closing of `kind`.
constexpr const char* closing_Name(Closing_Kind kind) { return kClosing_Names[static_cast<std::size_t>(kind)]; }

// A company letter for the console: printable ASCII as it is, any other
// byte as \xNN, so that a hand-edited log cannot send control bytes.
std::string console_Letter(char letter);

// Text from a file for the console: printable ASCII as it is, any other
// byte as \xNN.
std::string text_Safe(std::string_view text);

// What settles the day `date` that has not been settled: the clock set to
// 00:00 of the day after, with the server running; for 9999-12-31, which
// has no day after it, nothing can.
std::string how_To_Settle(const std::string& date);

// Why an open day (Settlement_Check::open) lacks its settlement files:
// "not yet due: the clock shows 20141213".
std::string not_Yet_Due(const std::string& clock_Date);

// "1 line", "2 lines".
std::string lines_Count(std::int64_t count);

// "no tag", or "last tag " and the company's last tag time `time`.
std::string last_Tag_Text(const char* time);

// A list of line numbers held up to kListed_Lines, with the count of the
// rest.
struct Line_List {
  std::vector<std::int64_t> first;
  std::int64_t more = 0;
  void add(std::int64_t line) {
    if (first.size() < kListed_Lines)
      first.push_back(line);
    else
      ++more;
  }
  std::int64_t size() const { return static_cast<std::int64_t>(first.size()) + more; }
  // "none", or "3, 7" and ", and N more".
  std::string text() const;
};

}  // namespace report
