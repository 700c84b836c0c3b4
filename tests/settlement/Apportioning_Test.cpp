// The apportioning: each company's total and last tag time on days worked
// out by hand, and the walk held to the tests' reference settlement.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Reference_Settlement.h"
#include "Settlement_Fixture.h"

namespace {

using namespace settlement_test;
using test_support::write_File;

struct Day {
  const char* name;
  std::string log;  // Terminal_Data_20141212.txt
  std::int64_t bus;
  std::int64_t metro;
  const char* time_Bus;
  const char* time_Metro;
};

void PrintTo(const Day& day, std::ostream* os) { *os << day.name; }

// Each day's expected totals are worked out by hand from the walk: which
// closings happen, their entries, y, z and the truncated shares.
const std::vector<Day>& days() {
  static const std::vector<Day> table = {
      // Bus ride, metro transfer of two steps, later metro ride: at 18:00
      // metro 1650*1650/2700 = 1008, bus 1050*1650/2700 = 641; the day
      // ends with the pair 18:00/18:20, 1050 to the metro.
      {"WorkedExample",
       lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 0), tag_Line("0830", 'M', 1, 0),
              tag_Line("0850", 'M', 0, 600), tag_Line("1800", 'M', 1, 1050), tag_Line("1820", 'M', 0, 0)}),
       641, 2058, "201412120820", "201412121820"},
      {"DayWithoutTags", "", 0, 0, "", ""},
      {"SingleBusJourney", lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 0)}), 1050, 0,
       "201412120820", ""},
      // The bus boarding finds one pending tag and credits its 200 directly.
      {"DayBeginsWithAnAlighting",
       lines({tag_Line("0600", 'M', 0, 200), tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 0)}), 1050, 200,
       "201412120820", "201412120600"},
      // Standard boarding on three pending tags: the top one (100) is
      // credited directly, the other two pair up as one bus entry of
      // weight 0 + 200 that receives z = 200; the 08:00 boarding is left
      // alone at the end of the day.
      {"StandardBoardingOnAnOddCount",
       lines({tag_Line("0600", 'M', 0, 200), tag_Line("0700", 'B', 1, 0), tag_Line("0720", 'B', 0, 100),
              tag_Line("0800", 'M', 1, 1050)}),
       300, 1050, "201412120720", "201412120800"},
      // At the 1650 boarding one tag is pending: a single entry, the whole
      // 1050 to the metro; the end of the day pairs 0 + 1650 for the bus.
      {"SurchargedBoardingOnAnOddCount",
       lines({tag_Line("0800", 'M', 1, 1050), tag_Line("0900", 'B', 1, 1650), tag_Line("0920", 'B', 0, 0)}), 1650, 1050,
       "201412120920", "201412120800"},
      // The 1650 boarding finds four pending tags and closes nothing; the
      // end of the day shares z = 2900 over weights 1650 (B), 1250 (M) and
      // 1050 (B), y = 3950: 1211 + 770 to the bus, 917 to the metro.
      {"SurchargedBoardingOnAnEvenCount",
       lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 0), tag_Line("0830", 'M', 1, 0),
              tag_Line("0850", 'M', 0, 200), tag_Line("0900", 'B', 1, 1650), tag_Line("0920", 'B', 0, 0)}),
       1981, 917, "201412120920", "201412120850"},
      // The last boarding is never tagged off: a single entry of its own.
      {"LastTagIsABoarding",
       lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 0), tag_Line("0900", 'M', 1, 1050),
              tag_Line("0920", 'M', 0, 0), tag_Line("1800", 'B', 1, 1050)}),
       2100, 1050, "201412121800", "201412120920"},
      // A surcharged last boarding on two pending tags: the end of the day
      // makes it the single entry (1750) beside the bus pair (1050).
      {"LastTagIsASurchargedBoarding",
       lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 0), tag_Line("1800", 'M', 1, 1750)}), 1050, 1750,
       "201412120820", "201412121800"},
      // Flag 2, an alighting and a cheap boarding of another letter: ignored.
      {"TagsOutsideTheTableAreIgnored",
       lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0805", 'X', 0, 300), tag_Line("0806", 'X', 1, 0),
              tag_Line("0810", 'M', 2, 500), tag_Line("0820", 'B', 0, 0)}),
       1050, 0, "201412120820", ""},
      // A 1050 boarding of another letter closes the bus journey, sets no
      // time and, as the last single entry, credits nobody.
      {"StandardBoardingOfAnotherLetter",
       lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 0), tag_Line("0900", 'X', 1, 1050)}), 1050, 0,
       "201412120820", ""},
      // Metro 101050 * 101050 = 10211102500 (beyond 32 bits) / 102100 =
      // 100010; bus 1050 * 101050 / 102100 = 1039.
      {"ProductBeyond32Bits",
       lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 0), tag_Line("0830", 'M', 1, 0),
              tag_Line("0850", 'M', 0, 100000)}),
       1039, 100010, "201412120820", "201412120850"},
      // Two pairs of weight 4294967294 with z = y = 8589934588: the product
      // is beyond 64 bits, each share exactly the weight.
      {"ProductBeyond64Bits",
       lines({tag_Line("0800", 'M', 0, 2147483647), tag_Line("0810", 'M', 0, 2147483647),
              tag_Line("0820", 'M', 0, 2147483647), tag_Line("0830", 'M', 0, 2147483647)}),
       0, 8589934588, "", "201412120830"},
      // Each surcharged boarding closes the one before it as a single
      // entry: three times 2000000000 to the bus, beyond 32 bits.
      {"TotalBeyond32Bits",
       lines({tag_Line("0800", 'B', 1, 2000000000), tag_Line("0810", 'B', 1, 2000000000),
              tag_Line("0820", 'B', 1, 2000000000)}),
       6000000000, 0, "201412120820", ""},
      // Hand-edited negative fees. Weights summing to 0 or below credit
      // nothing and divide by nothing.
      {"WeightsSumToZero", lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, -1050)}), 0, 0,
       "201412120820", ""},
      {"WeightsSumBelowZero", lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, -2000)}), 0, 0,
       "201412120820", ""},
      // z = -949, y = 101: metro -949 * -949 / 101 = 8916, bus 1050 * -949
      // / 101 = -9865.8, truncated toward zero to -9865.
      {"NegativeShareTruncatesTowardZero",
       lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 0), tag_Line("0830", 'M', 1, 0),
              tag_Line("0850", 'M', 0, -1999)}),
       -9865, 8916, "201412120820", "201412120850"},
  };
  return table;
}

class Apportioning : public In_Temp_Dir, public ::testing::WithParamInterface<Day> {};

TEST_P(Apportioning, TotalsAndLastTagTimes) {
  const Day& day = GetParam();
  set_Time_Txt("20141213");
  write_File(file("Terminal_Data_20141212.txt"), day.log);
  Log_Status status = Log_Status::Read_Failed;
  std::unique_ptr<Settled_Fee> sf = Settlement_Starting_Process(out_.get(), sleeper_.function(), &status);
  ASSERT_NE(sf, nullptr);
  EXPECT_EQ(status, Log_Status::Read);
  EXPECT_EQ(sf->settled_Bus_Fee, day.bus);
  EXPECT_EQ(sf->settled_Metro_Fee, day.metro);
  EXPECT_STREQ(sf->time_Bus, day.time_Bus);
  EXPECT_STREQ(sf->time_Metro, day.time_Metro);
  EXPECT_EQ(out_.text(), "SSP\nData Interface\n");
  EXPECT_TRUE(sleeper_.slept.empty());
}

INSTANTIATE_TEST_SUITE_P(Days, Apportioning, ::testing::ValuesIn(days()),
                         [](const ::testing::TestParamInfo<Day>& param_Info) {
                           return std::string(param_Info.param.name);
                         });

TEST_F(In_Temp_Dir, MissingLogSettlesAnEmptyDayAfterTheLoaderMessages) {
  set_Time_Txt("20141213");
  Log_Status status = Log_Status::Read;
  std::unique_ptr<Settled_Fee> sf = Settlement_Starting_Process(out_.get(), sleeper_.function(), &status);
  EXPECT_EQ(status, Log_Status::Missing);
  EXPECT_EQ(sf->settled_Bus_Fee, 0);
  EXPECT_EQ(sf->settled_Metro_Fee, 0);
  EXPECT_STREQ(sf->time_Bus, "");
  EXPECT_STREQ(sf->time_Metro, "");
  EXPECT_EQ(out_.text(), "SSP\nData Interface\nERROR 02\nFILE NOT FOUND : Terminal_Data.txt\n");
  EXPECT_EQ(sleeper_.slept, std::vector<int>{5000});
}

}  // namespace

// ---------------------------------------------------------------------------
// The walk against the tests' reference settlement

namespace {

// A day of up to 40 tags of every kind the walk tells apart, and now and
// then a line that is not a tag, from `seed`: its log, and its tags as the
// reference takes them.
struct Random_Day {
  std::string log;
  std::vector<test_support::Reference_Tag> tags;
};

Random_Day random_Day(std::uint32_t seed) {
  static const char kLetters[] = {'B', 'M', 'B', 'M', 'X'};
  static const int kFlags[] = {0, 1, 0, 1, 2};
  static const int kFees[] = {0, 0, 100, 200, 600, 1049, 1050, 1050, 1051, 1250, 1650, 1750, -300};
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  Random_Day day;
  std::uint32_t tags = next() % 41;
  for (std::uint32_t i = 0; i < tags; ++i) {
    if (next() % 17 == 0) day.log += "not a tag\n";
    char hhmm[5];
    std::snprintf(hhmm, sizeof hhmm, "%02u%02u", i / 60 % 24, i % 60);
    char letter = kLetters[next() % 5];
    int on_Board = kFlags[next() % 5];
    int fee = kFees[next() % 13];
    day.log += tag_Line(hhmm, letter, on_Board, fee);
    day.tags.push_back({"20141212" + std::string(hhmm), letter, on_Board, fee});
  }
  return day;
}

}  // namespace

TEST_F(In_Temp_Dir, WalkAgreesWithTheReferenceOnRandomDays) {
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    Random_Day day = random_Day(seed);
    write_File(file("Terminal_Data_20141212.txt"), day.log);
    test_support::Reference_Day expected = test_support::reference_Settlement(day.tags);
    std::unique_ptr<Settled_Fee> sf = settle_Log("Terminal_Data_20141212.txt", out_.get(), sleeper_.function());
    ASSERT_EQ(sf->settled_Bus_Fee, expected.bus) << "seed " << seed;
    ASSERT_EQ(sf->settled_Metro_Fee, expected.metro) << "seed " << seed;
    ASSERT_EQ(sf->time_Bus, expected.bus_Time) << "seed " << seed;
    ASSERT_EQ(sf->time_Metro, expected.metro_Time) << "seed " << seed;
  }
}
