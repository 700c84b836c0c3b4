// The shared text helpers (see Text.h).
#include "Text.h"

#include <cstring>
#include <limits>

namespace transit {

std::int32_t to_Int32(const char* text) { return to_Int32(std::string_view(text, std::strlen(text))); }

// The size is tested first, so the loop cannot read past the view; a `count` of 0 gives true.
bool starts_With_Digits(std::string_view text, std::size_t count) {
  if (text.size() < count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

std::int32_t clamp_To_Int32(std::int64_t value) {
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int32_t saturating_Add(std::int32_t value, std::int32_t delta) {
  // Widened before the addition: 2147483647 + 1 is 2147483648 in 64 bits and clamps back to
  // 2147483647.
  return clamp_To_Int32(static_cast<std::int64_t>(value) + delta);
}

std::int32_t saturating_Sub(std::int32_t value, std::int32_t delta) {
  // Not done by negating `delta`, which would overflow for -2147483648.
  return clamp_To_Int32(static_cast<std::int64_t>(value) - delta);
}

}  // namespace transit
