// Small text helpers shared by both programs: bounded copies and the
// standard text-to-number conversion, made safe for any input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace transit {

// The one bounded copy into a fixed text field: stores `text` up to its
// first terminator but never more than `width` characters (at most N - 1,
// the default), and fills the rest of the field's N places with
// terminators, so the field always stays terminated.
template <std::size_t N>
void set_Text(char (&field)[N], std::string_view text, std::size_t width = N - 1) {
  static_assert(N > 0);
  std::size_t length = std::min({text.size(), width, N - 1});
  // An empty view may hold no pointer at all.
  const void* terminator = length > 0 ? std::memchr(text.data(), '\0', length) : nullptr;
  if (terminator != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(terminator) - text.data());
  if (length > 0) std::memcpy(field, text.data(), length);
  std::memset(field + length, 0, N - length);
}

// The text held by a fixed field: up to its terminator, never past the
// field.
template <std::size_t N>
std::string_view text_Of(const char (&field)[N]) {
  return std::string_view(field, ::strnlen(field, N));
}

// True for the standard white-space characters: blank, tab, line feed,
// vertical tab, form feed and carriage return.
inline bool is_Space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// `value` limited to the signed 32-bit range.
std::int32_t clamp_To_Int32(std::int64_t value);

// The number reader of both programs, in two steps that the trip-log
// readers' fast paths also use on their own.
//
// Reads the decimal digits from `at` on (never at or past `end`) as a
// magnitude capped at 2^31, and leaves `at` at the first non-digit. The
// first 18 digits cannot overflow and are taken without capping; past them
// the value is capped before every step.
[[gnu::always_inline]] inline std::int64_t digits_Magnitude(const char*& at, const char* end) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  const char* uncapped_End = end - at > 18 ? at + 18 : end;
  for (; at < uncapped_End && *at >= '0' && *at <= '9'; ++at) magnitude = magnitude * 10 + (*at - '0');
  for (; at < end && *at >= '0' && *at <= '9'; ++at) {
    magnitude = (magnitude < kLimit ? magnitude : kLimit) * 10 + (*at - '0');
  }
  return magnitude < kLimit ? magnitude : kLimit;
}

// A magnitude from digits_Magnitude with its sign, saturated at the limits
// of the signed 32-bit range.
[[gnu::always_inline]] inline std::int32_t signed_Number(bool negative, std::int64_t magnitude) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  if (negative) return static_cast<std::int32_t>(-magnitude);
  return static_cast<std::int32_t>(magnitude < kLimit ? magnitude : kLimit - 1);
}

// Reads a decimal number the standard way: leading white space, an optional
// sign, the digits up to the first non-digit; text without digits gives 0.
// The value saturates at the limits of the signed 32-bit range. The text
// ends at `text.size()` or at its first terminator, whichever comes first
// (a terminator is neither white space, a sign nor a digit, so the one scan
// stops there by itself).
inline std::int32_t to_Int32(std::string_view text) {
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end && is_Space(*at)) ++at;
  bool negative = false;
  if (at < end && (*at == '+' || *at == '-')) negative = *at++ == '-';
  return signed_Number(negative, digits_Magnitude(at, end));
}

// As above for a terminated text.
std::int32_t to_Int32(const char* text);

// to_Int32 of a text fed one character at a time, for a text too long to
// hold: after the characters of a text (none a terminator), value() is
// to_Int32 of that text.
class Number_Reader {
 public:
  void take(char c) {
    switch (phase_) {
      case Phase::Spaces:
        if (is_Space(c)) return;
        phase_ = Phase::Digits;
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          return;
        }
        [[fallthrough]];
      case Phase::Digits:
        if (c >= '0' && c <= '9') {
          // Capped before every step, as digits_Magnitude caps past its
          // first 18 digits: the same value, as no capped step gets back
          // below the cap.
          magnitude_ = std::min(magnitude_, kLimit) * 10 + (c - '0');
          return;
        }
        phase_ = Phase::Over;
        return;
      case Phase::Over:
        return;
    }
  }

  // True once no character after those taken can change value().
  bool over() const { return phase_ == Phase::Over; }

  std::int32_t value() const { return signed_Number(negative_, std::min(magnitude_, kLimit)); }

 private:
  static constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  enum class Phase : unsigned char { Spaces, Digits, Over };

  std::int64_t magnitude_ = 0;
  Phase phase_ = Phase::Spaces;
  bool negative_ = false;
};

// True when the first `count` characters of `text` exist and are all
// decimal digits.
bool starts_With_Digits(std::string_view text, std::size_t count);

// `value` plus or minus `delta`, saturated at the limits of the signed
// 32-bit range instead of overflowing.
std::int32_t saturating_Add(std::int32_t value, std::int32_t delta);
std::int32_t saturating_Sub(std::int32_t value, std::int32_t delta);

}  // namespace transit
