// What the day's page and the statement's page share that is no chart:
// their common style sheet, dates in words and the escape of text into
// HTML.
#pragma once

#include <string>
#include <string_view>

namespace report {

// The style that the day's page and the statement's page share: the body,
// the headings, the figures and the companies' colours.
extern const char* const kPage_Style;

// The date YYYYMMDD in words, "Friday 12 December 2014"; any other text
// as it is. Plain text, to be escaped where it is written.
std::string date_Words(std::string_view date);

// The period from `from` to `to` (YYYYMMDD) in words: "Monday 23 February
// to Monday 2 March 2015", both years when they differ, one day once.
std::string period_Words(std::string_view from, std::string_view to);

// `text` with the characters that mean something in HTML written as
// references, and every byte outside printable ASCII as its code.
std::string html_Escape(std::string_view text);

}  // namespace report
