// Trip logs for the benchmark, made up of realistic journeys of the one
// card: standard bus and metro rides, transfers from bus to metro and back
// with their tag-off supplements, and boardings made while a tag-off was
// missed. Every log depends only on its seed, so two runs measure the same
// bytes.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Writes `lines` lines of one day's terminal log to `path` (replacing it):
// the tags of day `date` (8 digits) spread evenly from minute `first_Minute`
// to `last_Minute` of the day, the fee in the amount column and each
// terminal's daily count in the last one. Returns the file's size in bytes;
// throws std::runtime_error when the file cannot be written.
std::int64_t write_Daily_Log(const std::string& path, const char* date, std::int64_t lines, int first_Minute,
                             int last_Minute, std::uint64_t seed);

// Writes a card log of `lines` lines to `path` (replacing it): `lines` - 1
// lines of journeys on the days before `last_Time`'s date, a few journeys a
// day, the balance after each tag in the amount column; then a last line, a
// metro boarding at station 1 at `last_Time` (12 digits), so that the card
// is on board. Returns the file's size in bytes; throws std::runtime_error
// when the file cannot be written.
std::int64_t write_Card_Log(const std::string& path, std::int64_t lines, const char* last_Time, std::uint64_t seed);

}  // namespace bench
