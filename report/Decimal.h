// Numbers written in decimal straight into a buffer, for the report's
// output buffer and its csv rows: no text object made for a number.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace report {

// The most characters a number takes: a signed 64-bit number's 19 digits
// and its sign.
inline constexpr std::size_t kNumber_Width = 20;

// Writes `text` at `at` and returns the end of it.
inline char* put(char* at, std::string_view text) {
  for (char c : text) *at++ = c;
  return at;
}

// Writes `value` in decimal at `at`, where there is room for kNumber_Width
// characters, and returns the end of it.
inline char* put_Number(char* at, std::int64_t value) { return std::to_chars(at, at + kNumber_Width, value).ptr; }

}  // namespace report
