// Pieces of the pages: a value axis with round steps for their charts (the
// day's journeys, the statement's days, the traffic), the style both pages
// share, dates in words, and text made safe for HTML.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Buffered.h"

namespace report {

// A value axis from 0 to `top` in ticks `step` apart.
struct Value_Axis {
  std::int64_t step;
  std::int64_t top;
};

// The axis for values from 0 to `largest`: a step of 1, 2 or 5 times a
// power of ten, the fewest ticks that reach `largest` with at most 5
// steps; 0 to 1 when `largest` is not above 0.
Value_Axis value_Axis(std::int64_t largest);

// The pixels of `value` (0 to the axis's top) on an axis `height` pixels
// high, rounded down.
std::int64_t scaled(std::int64_t value, const Value_Axis& axis, std::int64_t height);

// Draws `axis` into an SVG: at each tick a grid line across `width`
// pixels from x `left`, and its value to the left of it; the axis's
// `unit` above its top, at its left end. The axis's top is at y `top`, its 0 at y `top` +
// `height`. One group of class "axis".
void svg_Value_Axis(Buffered& out, const Value_Axis& axis, std::int64_t left, std::int64_t width, std::int64_t top,
                    std::int64_t height, std::string_view unit);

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
