// The trip-log line's writer and the names of the dated files.
#include "Trip_Log.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

// Compares the text of a trip line and the name of a daily log with literals written out in full.
// `record` starts from a zeroed Converted_Data, so whatever a test leaves out stays zero, and the
// result goes straight to the formatter without touching a file.
Converted_Data record(const char* time, char letter, int on_Board, int fee, char terminal, int count) {
  Converted_Data data{};
  std::strncpy(data.time, time, sizeof data.time);
  data.transportation = letter;
  data.on_Board = on_Board;
  data.fee = fee;
  data.Terminal_ID[0] = terminal;
  data.count = count;
  return data;
}

TEST(TripLine, RendersEveryColumnAndTheLineEnd) {
  EXPECT_EQ(transit::format_Trip_Line(record("201412120830", 'M', 1, 998950, '1', 3)),
            "201412120830,M,1,998950,1_3 \r\n");
  EXPECT_EQ(transit::format_Trip_Line(record("201412120830", 'B', 0, -550, '0', 12)),
            "201412120830,B,0,-550,0_12 \r\n");
  EXPECT_EQ(transit::format_Trip_Line(record("201412120830", 'M', 1, INT_MIN, '5', INT_MAX)),
            "201412120830,M,1,-2147483648,5_2147483647 \r\n");
}

TEST(TripLine, ZeroCharactersAreRenderedAsTheFormatDoes) {
  // The explicit length 12 keeps the zero byte in the expected string: a zero terminal ID is
  // written as a byte, a zero letter as nothing.
  EXPECT_EQ(transit::format_Trip_Line(record("", '\0', 1, 0, '\0', 1)), std::string(",,1,0,\0_1 \r\n", 12));
}

TEST(DailyLogName, TakesAtMostEightDateCharacters) {
  EXPECT_EQ(transit::daily_Log_Name("20141212"), "Terminal_Data_20141212.txt");
  EXPECT_EQ(transit::daily_Log_Name("201412120830"), "Terminal_Data_20141212.txt");
  EXPECT_EQ(transit::daily_Log_Name("2014"), "Terminal_Data_2014.txt");
  // The literal is split because \01212 would begin with the octal escape \012. The name ends at
  // the zero byte although the view has nine characters.
  EXPECT_EQ(transit::daily_Log_Name(std::string_view("2014\0"
                                                     "1212",
                                                     9)),
            "Terminal_Data_2014.txt");
}

}  // namespace
