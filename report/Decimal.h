// Numbers written in decimal straight into a buffer, for the report's
// output buffer and its csv rows: no text object, no call per number.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace report {

// Writes `text` at `at` and returns the end of it.
[[gnu::always_inline]] inline char* put(char* at, std::string_view text) {
  for (char c : text) *at++ = c;
  return at;
}

// The numbers 0 to 9999 as four digits each, leading zeros included, with
// three bytes beyond the last, so that four bytes can be copied from any
// digit of any of them; and the width of each without leading zeros.
struct Four_Digits {
  char text[10000 * 4 + 3] = {};
  unsigned char width[10000] = {};
  constexpr Four_Digits() {
    for (int n = 0; n < 10000; ++n) {
      char* digits = text + 4 * n;
      digits[0] = static_cast<char>('0' + n / 1000);
      digits[1] = static_cast<char>('0' + n / 100 % 10);
      digits[2] = static_cast<char>('0' + n / 10 % 10);
      digits[3] = static_cast<char>('0' + n % 10);
      width[n] = static_cast<unsigned char>(n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4);
    }
  }
};
inline constexpr Four_Digits kFour_Digits;

// Writes `number` (below 10000) at `at` without leading zeros and returns
// the end of it; the four bytes from `at` are written. The width is looked
// up, not tested: in a column of shares and fees it follows no pattern a
// processor could predict.
[[gnu::always_inline]] inline char* put_Small(char* at, std::uint32_t number) {
  std::uint32_t width = kFour_Digits.width[number];
  std::memcpy(at, kFour_Digits.text + 4 * number + (4 - width), 4);
  return at + width;
}

// Writes `value` in decimal at `at` (at most 20 characters, the bytes up to
// 4 beyond its end may be written) and returns the end of it. Numbers of
// up to 8 digits, most of a row's, are written four digits at a time, the
// rest by the library.
[[gnu::always_inline]] inline char* put_Number(char* at, std::int64_t value) {
  if (value < 0 || value > 99999999) [[unlikely]] {
    return std::to_chars(at, at + 20, value).ptr;
  }
  auto number = static_cast<std::uint32_t>(value);
  if (number < 10000) return put_Small(at, number);
  at = put_Small(at, number / 10000);
  std::memcpy(at, kFour_Digits.text + 4 * (number % 10000), 4);
  return at + 4;
}

}  // namespace report
