// The traffic's count of one line: the slot of its hour, told from the
// 9th and 10th characters of its time column, and the slot of its
// terminal, from the first character of its terminal column.
#include "Traffic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

Converted_Data record_At(const std::string& time, char terminal) {
  Converted_Data record{};
  std::memcpy(record.time, time.data(), std::min(time.size(), sizeof record.time - 1));
  record.transportation = 'M';
  record.fee = 100;
  record.Terminal_ID[0] = terminal;
  return record;
}

// The slot of the one hour `traffic` counted, or one past the last slot
// when it did not count exactly one line.
std::size_t counted_Hour(const report::Traffic& traffic) {
  std::size_t slot = report::kNo_Hour + 1;
  std::int64_t lines = 0;
  for (std::size_t hour = 0; hour <= report::kNo_Hour; ++hour) {
    if (traffic.hours[hour] != 0) slot = hour;
    lines += traffic.hours[hour];
  }
  return lines == 1 ? slot : report::kNo_Hour + 1;
}

TEST(TrafficHour, IsTheTimesHourOnlyWhenBothItsCharactersAreDigits) {
  constexpr std::size_t kNone = report::kNo_Hour;
  // Bytes just above '9' and just below '0', in either place: as numbers
  // they would make an hour from 0 to 23 once one of the two checks is
  // left out (':' is 10 past '0', '/' one before it).
  const struct {
    const char* hour;
    std::size_t slot;
  } cases[] = {{"00", 0},     {"09", 9},     {"10", 10},    {"19", 19},    {"23", 23},    {"24", kNone}, {"99", kNone},
               {"0:", kNone}, {"1:", kNone}, {"1;", kNone}, {"1=", kNone}, {"0/", kNone}, {"1/", kNone}, {"2/", kNone},
               {":0", kNone}, {"/9", kNone}, {" 9", kNone}, {"9 ", kNone}, {"1", kNone},  {"", kNone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hour);
    report::Traffic traffic;
    traffic.add(record_At(std::string("20141212") + c.hour + (std::strlen(c.hour) == 2 ? "30" : ""), '1'));
    EXPECT_EQ(counted_Hour(traffic), c.slot);
  }
}

TEST(TrafficTerminal, IsTheDigitsSlotAndOtherForAnyOtherCharacter) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    report::Traffic traffic;
    traffic.add(record_At("201412120830", static_cast<char>(c)));
    bool terminal = c >= '0' && c < '0' + static_cast<int>(report::kTerminals);
    std::size_t slot = terminal ? static_cast<std::size_t>(c - '0') : report::kOther_Terminal;
    for (std::size_t at = 0; at <= report::kTerminals; ++at) {
      EXPECT_EQ(traffic.tags[at], at == slot ? 1 : 0) << "slot " << at;
      EXPECT_EQ(traffic.fees[at], at == slot ? 100 : 0) << "slot " << at;
    }
  }
}

}  // namespace
