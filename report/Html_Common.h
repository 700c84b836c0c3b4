// What the day's page and the statement's page share that is no chart:
// their common style sheet and the escape of text into HTML.
#pragma once

#include <string>
#include <string_view>

namespace report {

// The style that the day's page and the statement's page share: the body,
// the headings, the figures and the companies' colours.
extern const char* const kPage_Style;

// `text` with the characters that mean something in HTML written as
// references, and every byte outside printable ASCII as its code.
std::string html_Escape(std::string_view text);

}  // namespace report
