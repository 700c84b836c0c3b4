// The charts' value axis (see Svg_Chart.h).
#include "Svg_Chart.h"

#include <limits>

#include "Html_Common.h"

namespace report {

Value_Axis value_Axis(std::int64_t largest) {
  if (largest <= 0) return {1, 1};
  constexpr std::int64_t kMost_Steps = 5;
  std::int64_t power = 1;
  for (;;) {
    for (std::int64_t multiple : {1, 2, 5}) {
      std::int64_t step = multiple * power;
      std::int64_t steps = (largest + step - 1) / step;
      if (steps <= kMost_Steps) return {step, steps * step};
    }
    if (power > std::numeric_limits<std::int64_t>::max() / 100) return {largest, largest};
    power *= 10;
  }
}

std::int64_t scaled(std::int64_t value, const Value_Axis& axis, std::int64_t height) {
  if (value <= 0) return 0;
  if (value >= axis.top) return height;
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(value, height, &product)) return product / axis.top;
  return value / (axis.top / height);
}

void svg_Value_Axis(Buffered& out, const Value_Axis& axis, std::int64_t left, std::int64_t width, std::int64_t top,
                    std::int64_t height, std::string_view unit) {
  out << "<g class=\"axis\">";
  for (std::int64_t tick = 0; tick <= axis.top; tick += axis.step) {
    std::int64_t y = top + height - scaled(tick, axis, height);
    out << "<line x1=\"" << left << "\" y1=\"" << y << "\" x2=\"" << (left + width) << "\" y2=\"" << y
        << "\" stroke=\"#ddd\"/><text x=\"" << (left - 4) << "\" y=\"" << (y + 3)
        << "\" text-anchor=\"end\" font-size=\"10\" fill=\"#444\">" << tick << "</text>";
    if (axis.top - tick < axis.step) break;
  }
  out << "<text x=\"" << left << "\" y=\"" << (top - 8) << "\" font-size=\"10\" fill=\"#444\">" << html_Escape(unit)
      << "</text></g>\n";
}

}  // namespace report
