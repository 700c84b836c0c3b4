// The words the report's formats share (see Wording.h).
#include "Wording.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "Calendar.h"
#include "Text.h"

namespace report {

std::string number(std::int64_t value) {
  char text[24];
  // to_chars writes no terminator, so the string ends at the returned pointer. The longest value,
  // sign included, takes 20 of the 24 places.
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string console_Letter(char letter) {
  unsigned char byte = static_cast<unsigned char>(letter);
  // A space is not passed here: it comes out as \x20, which is why text_Safe keeps spaces itself.
  if (byte > 0x20 && byte < 0x7F) return std::string(1, letter);
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

std::string text_Safe(std::string_view text) {
  std::string safe;
  for (char c : text) safe += c == ' ' ? std::string(" ") : console_Letter(c);
  return safe;
}

std::string how_To_Settle(const std::string& date) {
  // The date is computed as a number: 20141231 gives 20150101, and the clock text 201501010000.
  std::optional<std::int32_t> next = transit::next_Date(transit::to_Int32(date));
  if (!next) return "no clock can show the day after " + date + ", so it can never be settled";
  char clock[24];
  std::snprintf(clock, sizeof clock, "%08d0000", static_cast<int>(*next));
  return "set the clock to " + std::string(clock) + " with the server running";
}

std::string not_Yet_Due(const std::string& clock_Date) { return "not yet due: the clock shows " + clock_Date; }

std::string lines_Count(std::int64_t count) { return number(count) + (count == 1 ? " line" : " lines"); }

std::string last_Tag_Text(const char* time) { return time[0] == '\0' ? "no tag" : std::string("last tag ") + time; }

std::string Line_List::text() const {
  if (first.empty()) return "none";
  std::string all;
  // The separator goes before each number but the first. With 22 lines added, twenty are listed
  // and ", and 2 more" follows.
  for (std::int64_t line : first) all += (all.empty() ? "" : ", ") + number(line);
  if (more > 0) all += ", and " + number(more) + " more";
  return all;
}

}  // namespace report
