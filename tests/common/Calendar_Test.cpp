// The calendar: previous and next dates, the times a tag may carry, and
// the minutes between two timestamps.
#include "Calendar.h"

#include <gtest/gtest.h>

namespace {

// Century years split the cases: 2000 is divisible by 400 and has a 29 February, 1900 is not and
// goes from 1 March back to the 28th.
TEST(PreviousDate, FollowsTheGregorianCalendar) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {20141213, 20141212}, {20141201, 20141130}, {20140301, 20140228}, {20160301, 20160229}, {20000301, 20000229},
      {19000301, 19000228}, {20140801, 20140731}, {20150101, 20141231}, {20140131, 20140130}, {20140102, 20140101},
  };
  for (auto [date, previous] : cases) EXPECT_EQ(transit::previous_Date(date), previous) << date;
}

TEST(PreviousDate, RefusesDatesThatDoNotExist) {
  // 10101 is 1 January of year 1, a real date that next_Date accepts; it is refused here because
  // the day before would fall in year 0.
  for (std::int32_t date : {20140230, 20141301, 20140000, 20141232, 0, -20141212, 10101}) {
    EXPECT_EQ(transit::previous_Date(date), std::nullopt) << date;
  }
}

TEST(NextDate, FollowsTheGregorianCalendarToItsLastDay) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {20141212, 20141213}, {20141130, 20141201}, {20140228, 20140301}, {20160228, 20160229}, {20160229, 20160301},
      {19000228, 19000301}, {20000228, 20000229}, {20141231, 20150101}, {10101, 10102},       {99991230, 99991231},
  };
  for (auto [date, next] : cases) EXPECT_EQ(transit::next_Date(date), next) << date;
  // The last day a clock of 12 digits can show has none after it.
  for (std::int32_t date : {99991231, 20140230, 20141301, 20141232, 0, -20141212}) {
    EXPECT_EQ(transit::next_Date(date), std::nullopt) << date;
  }
}

TEST(TagTime, IsARealTimeOfADayThatCanBeSettled) {
  // A thirteenth character after a valid time is tolerated, while eleven are too few.
  for (const char* text : {"201412121030", "999912302359", "000101010000", "2014121210301"}) {
    EXPECT_TRUE(transit::is_Tag_Time(text)) << text;
  }
  // 31 December 9999 is refused from its first minute, though 30 December passes up to 23:59:
  // next_Date has no day after it.
  for (const char* text : {"999912310000", "999912312359", "201412122400", "201402300830", "20141212103", ""}) {
    EXPECT_FALSE(transit::is_Tag_Time(text)) << text;
  }
}

TEST(TimestampMinutes, CountsMinutesAcrossDaysMonthsAndYears) {
  // Dereferences without a check, so it takes valid timestamps only. Comparing differences leaves
  // the starting point of the count open.
  auto minutes = [](const char* text) { return *transit::timestamp_Minutes(text); };
  EXPECT_EQ(minutes("201412121030") - minutes("201412120830"), 120);
  EXPECT_EQ(minutes("201412130010") - minutes("201412122350"), 20);
  EXPECT_EQ(minutes("201501010000") - minutes("201412312359"), 1);
  EXPECT_EQ(minutes("201603010000") - minutes("201602290000"), 1440);
  // November has 30 days, so the same hour a month later is 43200 minutes on.
  EXPECT_EQ(minutes("201412120900") - minutes("201411120900"), 30 * 1440);
}

TEST(TimestampMinutes, RefusesInvalidTimestamps) {
  // Year 0 is refused even when all twelve digits are otherwise in range.
  for (const char* text :
       {"20141212083", "201412122400", "201412121260", "201402300830", "0000121208a0", "000012120830", ""}) {
    EXPECT_EQ(transit::timestamp_Minutes(text), std::nullopt) << text;
  }
}

}  // namespace
