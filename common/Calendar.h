// The Gregorian calendar as the programs need it: checking a clock
// timestamp, the minutes between two timestamps, and the days before and
// after a date.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace transit {

// True for a real Gregorian date, year 1 to 9999.
bool is_Valid_Date(int year, int month, int day);

// Minutes elapsed since 0001-01-01 00:00 for a valid timestamp of 12 digits
// YYYYMMDDHHMM (real date, hour 00 to 23, minute 00 to 59); nothing for any
// other text, including one shorter than 12 characters.
std::optional<std::int64_t> timestamp_Minutes(std::string_view text);

// The date before a valid YYYYMMDD date, as the number YYYYMMDD; nothing when
// `date` is not a real date of years 1 to 9999 or has no day before it.
std::optional<std::int32_t> previous_Date(std::int32_t date);

// The date after a valid YYYYMMDD date, as the number YYYYMMDD; nothing when
// `date` is not a real date of years 1 to 9999 or is 99991231, the last day
// that a clock of 12 digits can show.
std::optional<std::int32_t> next_Date(std::int32_t date);

// True for a timestamp that a tag may carry: a valid one (timestamp_Minutes)
// whose day has a day after it, since a day is settled at 00:00 of the next
// one. A tag on 9999-12-31 could never be settled.
bool is_Tag_Time(std::string_view text);

// True when the first 8 characters of `text` are digits forming a real date.
bool is_Valid_Date_Text(std::string_view text);

}  // namespace transit
