// The calendar as the programs need it (see Calendar.h).
#include "Calendar.h"

#include "Text.h"

namespace transit {

static bool is_Leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

static int days_In_Month(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_Leap(year)) return 29;
  return kDays[month - 1];
}

bool is_Valid_Date(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  return day >= 1 && day <= days_In_Month(year, month);
}

// Days since 0001-01-01 (day 0) for a valid date.
static std::int64_t day_Number(int year, int month, int day) {
  std::int64_t y = year - 1;
  // y is the number of full years before this one, with a leap day for every fourth, less the
  // centuries, plus every 400th. For 2024-03-01, 738395 + 505 - 20 + 5 and 60 days for January and
  // February give 738945.
  std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += days_In_Month(year, m);
  return days + day - 1;
}

static int digits_Value(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

std::optional<std::int64_t> timestamp_Minutes(std::string_view text) {
  if (!starts_With_Digits(text, 12)) return std::nullopt;
  int year = digits_Value(text, 0, 4);
  int month = digits_Value(text, 4, 2);
  int day = digits_Value(text, 6, 2);
  int hour = digits_Value(text, 8, 2);
  int minute = digits_Value(text, 10, 2);
  if (!is_Valid_Date(year, month, day) || hour > 23 || minute > 59) return std::nullopt;
  // Counted in 64 bits: year 9999 passes five billion minutes, more than 32 bits hold.
  return day_Number(year, month, day) * 1440 + hour * 60 + minute;
}

bool is_Valid_Date_Text(std::string_view text) {
  if (!starts_With_Digits(text, 8)) return false;
  return is_Valid_Date(digits_Value(text, 0, 4), digits_Value(text, 4, 2), digits_Value(text, 6, 2));
}

std::optional<std::int32_t> previous_Date(std::int32_t date) {
  int year = date / 10000;
  int month = date / 100 % 100;
  int day = date % 100;
  if (date < 0 || !is_Valid_Date(year, month, day)) return std::nullopt;
  if (day > 1) return date - 1;
  // Before the 1st comes the last day of the previous month: 20240301 gives 20240229.
  if (month > 1) return year * 10000 + (month - 1) * 100 + days_In_Month(year, month - 1);
  if (year == 1) return std::nullopt;
  return (year - 1) * 10000 + 1231;
}

std::optional<std::int32_t> next_Date(std::int32_t date) {
  int year = date / 10000;
  int month = date / 100 % 100;
  int day = date % 100;
  if (date < 0 || !is_Valid_Date(year, month, day)) return std::nullopt;
  if (day < days_In_Month(year, month)) return date + 1;
  if (month < 12) return year * 10000 + (month + 1) * 100 + 1;
  if (year == 9999) return std::nullopt;
  return (year + 1) * 10000 + 101;
}

bool is_Tag_Time(std::string_view text) {
  // The first test must pass before digits_Value reads the text, which may be too short or hold
  // other characters.
  return timestamp_Minutes(text).has_value() && next_Date(digits_Value(text, 0, 8)).has_value();
}

}  // namespace transit
