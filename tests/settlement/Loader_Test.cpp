// The previous day's loader: which lines yield a record, the stacks' order,
// the previous date and a missing log.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Settlement_Fixture.h"

namespace {

using namespace settlement_test;
using namespace std::string_literals;
using test_support::write_File;

// The fields of a Converted_Data, Terminal_ID as its two raw characters.
struct Fields {
  // Holds all 13 bytes of the record's time, zero bytes included, so the terminator and the
  // filling are compared too.
  std::string time;
  char transportation;
  int on_Board;
  int fee;
  std::string terminal;  // both characters of Terminal_ID
  int count;
};

// The lengths are given outright because a string built from the bare pointer would stop at the
// first zero byte and hide whatever follows it.
Fields fields_Of(const Converted_Data& record) {
  return {std::string(record.time, 13),       record.transportation, record.on_Board, record.fee,
          std::string(record.Terminal_ID, 2), record.count};
}

// Builds the expected form of a time: "2014" becomes those four characters and nine zero bytes.
// The text must have at most 13 characters, or the copy would run past the string.
std::string time13(const char* text) {
  std::string time(13, '\0');
  std::memcpy(time.data(), text, std::strlen(text));
  return time;
}

// These checks do not stop at the first mismatch, so one run shows all the fields that differ,
// labelled with the line they came from.
void expect_Fields(const Converted_Data& record, const Fields& expected, const std::string& where) {
  Fields got = fields_Of(record);
  EXPECT_EQ(got.time, expected.time) << where;
  EXPECT_EQ(got.transportation, expected.transportation) << where;
  EXPECT_EQ(got.on_Board, expected.on_Board) << where;
  EXPECT_EQ(got.fee, expected.fee) << where;
  EXPECT_EQ(got.terminal, expected.terminal) << where;
  EXPECT_EQ(got.count, expected.count) << where;
}

// The braces make a string of two characters, the digit and a zero byte. The literal "1" would
// give a string of length one, which does not equal the two raw bytes of Terminal_ID.
const std::string kTerminal_1{'1', '\0'};

TEST(Parse_Log_Line, LinesThatYieldAllSixFields) {
  struct Case {
    std::string line;
    Fields expected;
  };
  // The last case shows the shift in full: the time is "1", the letter is the first character of
  // "3456789012", the on-board flag reads "M" as 0, the fee reads "1", the id is the first two
  // characters of "1050,1", and the count is 3.
  const std::vector<Case> cases = {
      {"201412120830,M,1,1050,1_3 \r\n", {time13("201412120830"), 'M', 1, 1050, kTerminal_1, 3}},
      {"201412120830,M,1,1050,1_3", {time13("201412120830"), 'M', 1, 1050, kTerminal_1, 3}},
      {"201412120830,B,0,-600,0_12 \r\n", {time13("201412120830"), 'B', 0, -600, std::string{'0', '\0'}, 12}},
      // The tokenizer skips leading and doubled separators.
      {",,201412120830,,M,,1,,1050,__1_3 \r\n", {time13("201412120830"), 'M', 1, 1050, kTerminal_1, 3}},
      // Short and long columns: the time is cut or zero-filled to 12, the
      // letter is the first character, the id its first two characters.
      {"2014,Metro,1,1050,12_3\r\n", {time13("2014"), 'M', 1, 1050, "12", 3}},
      {"20141212083059,M,1,1050,1_3 \r\n", {time13("201412120830"), 'M', 1, 1050, kTerminal_1, 3}},
      // Numbers the standard way: blanks and a sign, up to the first
      // non-digit, 0 without digits, saturated at the 32-bit limits.
      {"201412120830,M, 1,+1050x,1_ 3 \r\n", {time13("201412120830"), 'M', 1, 1050, kTerminal_1, 3}},
      {"201412120830,M,on,fee,1_count\r\n", {time13("201412120830"), 'M', 0, 0, kTerminal_1, 0}},
      {"201412120830,M,99999999999,-99999999999,1_2147483648 \r\n",
       {time13("201412120830"), 'M', INT_MAX, INT_MIN, kTerminal_1, INT_MAX}},
      {"201412120830,M,1,2147483647,1_00000000000000000000000000003 \r\n",
       {time13("201412120830"), 'M', 1, INT_MAX, kTerminal_1, 3}},
      {"201412120830,M,1,-2147483648,1_99999999999999999999999999999 \r\n",
       {time13("201412120830"), 'M', 1, INT_MIN, kTerminal_1, INT_MAX}},
      // The count is the rest of the line up to a further comma; the id
      // runs up to the "_", commas included.
      {"201412120830,M,1,1050,1_3,9\r\n", {time13("201412120830"), 'M', 1, 1050, kTerminal_1, 3}},
      {"201412120830,M,1,1050,1,x_3\r\n", {time13("201412120830"), 'M', 1, 1050, "1,", 3}},
      {"201412120830,M,1,1050,1_ \r\n", {time13("201412120830"), 'M', 1, 1050, kTerminal_1, 0}},
      // Commas where the terminal's lines have none: the fields shift.
      {"1,3456789012,M,1,1050,1_3\r\n", {time13("1"), '3', 0, 1, "10", 3}},
  };
  for (const Case& c : cases) {
    Converted_Data record{};
    // A line that fails to parse ends the test here, so the fields of a record that was not filled
    // are not compared.
    ASSERT_TRUE(parse_Log_Line(c.line, record)) << c.line;
    expect_Fields(record, c.expected, c.line);
  }
}

TEST(Parse_Log_Line, LinesThatDoNotYieldAllSixFields) {
  // The literals with a zero byte are split after \0 because an octal escape takes up to three
  // digits: "\050" would be the character "(" and "\012" a line feed. The s suffix keeps their
  // full length; converted from a plain pointer, they would end at the zero byte and the test
  // would not cover what follows it.
  const std::vector<std::string> cases = {
      "",
      "\n",
      ",,,,,\r\n",
      "201412120830,M,1,1050\r\n",
      "201412120830,M,1,1050,1\r\n",  // no "_": the id is the rest, no count
      "201412120830,M,1,1050,1_",     // nothing after the "_"
      "201412120830,M,1,1050,1_,,,",  // only separators after it
      "201412120830,M,1x2,1_3\r\n",   // the amount column runs to the end
      "201412120830,M,1,105x1_3\r\n",
      "201412120830,M,1,10\0"
      "50,1_3\r\n"s,  // a zero byte ends the text
      "2014\0"
      "1212083,M,1,1050,1_3\r\n"s,
  };
  for (const std::string& line : cases) {
    Converted_Data record{};
    EXPECT_FALSE(parse_Log_Line(line, record)) << line;
  }
}

class Loader : public In_Temp_Dir {};

TEST_F(Loader, LinesComeOffTheStacksInTheirOrderAndTimeTxtHoldsThePreviousDate) {
  set_Time_Txt("20141213");
  write_File(file("Terminal_Data_20141212.txt"),
             "201412120800,B,1,1050,0_1 \r\n201412120820,B,0,0,0_2 \r\n201412120830,M,1,1050,1_3 \r\n");
  std::vector<Converted_Data> lines = drain(Data_Interface(out_.get(), sleeper_.function()));
  // Ten bytes are compared: eight digits, the line feed and the terminator.
  EXPECT_EQ(std::string(time_txt, 10), std::string("20141212\n\0", 10));
  EXPECT_EQ(out_.text(), "Data Interface\n");
  ASSERT_EQ(lines.size(), 3u);  // last line on top
  expect_Fields(lines[0], {time13("201412120830"), 'M', 1, 1050, kTerminal_1, 3}, "line 3");
  expect_Fields(lines[1], {time13("201412120820"), 'B', 0, 0, std::string{'0', '\0'}, 2}, "line 2");
  expect_Fields(lines[2], {time13("201412120800"), 'B', 1, 1050, std::string{'0', '\0'}, 1}, "line 1");

  // The load above left the 12th in time_txt. Without setting the 13th again, Provider would step
  // back to the 11th and find no log.
  set_Time_Txt("20141213");
  std::vector<Extracted_Data> tags = drain(Provider(out_.get(), sleeper_.function()));
  ASSERT_EQ(tags.size(), 3u);  // first line on top
  const char* times[] = {"201412120800", "201412120820", "201412120830"};
  const char letters[] = {'B', 'B', 'M'};
  const int on_Board[] = {1, 0, 1};
  const int fees[] = {1050, 0, 1050};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::string(tags[i].time, 13), time13(times[i]));
    EXPECT_EQ(tags[i].transportation, letters[i]);
    EXPECT_EQ(tags[i].on_Board, on_Board[i]);
    EXPECT_EQ(tags[i].fee, fees[i]);
  }
  EXPECT_EQ(out_.text(), "Data Interface\nData Interface\n");
  EXPECT_TRUE(sleeper_.slept.empty());
}

TEST_F(Loader, PreviousDateOnTheGregorianCalendar) {
  struct Case {
    const char* today;
    const char* previous;
  };
  // The four March cases of 2014, 2016, 2000 and 2100 cover the leap year rule: 2016 divides by 4,
  // 2000 by 400, while 2100 divides by 100 but not by 400 and so has no 29 February.
  const Case cases[] = {
      {"20141213", "20141212"},
      {"20141201", "20141130"},
      {"20140301", "20140228"},
      {"20160301", "20160229"},
      {"20140801", "20140731"},
      {"20150101", "20141231"},
      {"20140131", "20140130"},
      {"20000301", "20000229"},
      {"21000301", "21000228"},
      // A year below 1000 keeps its leading zeros, as the terminal names its log.
      {"10000101", "09991231"},
  };
  for (const Case& c : cases) {
    set_Time_Txt(c.today);
    std::string log = std::string("Terminal_Data_") + c.previous + ".txt";
    // The line carries the same date in all cases, although the log's name changes. It is kept all
    // the same, so the loader picks the day by file name and does not compare it with the times
    // inside.
    write_File(file(log.c_str()), "201412120800,B,1,1050,0_1 \r\n");
    std::vector<Converted_Data> lines = drain(Data_Interface(out_.get(), sleeper_.function()));
    EXPECT_EQ(std::string(time_txt), std::string(c.previous) + "\n") << c.today;
    EXPECT_EQ(lines.size(), 1u) << c.today << " reads " << log;
    // Leaves one log at a time in the directory, so a record can come only from the name this case
    // expects.
    std::remove(file(log.c_str()).c_str());
  }
  EXPECT_TRUE(sleeper_.slept.empty());
}

TEST_F(Loader, MissingLogGivesEmptyStacksAfterTheMessagesAndThePause) {
  set_Time_Txt("20141213");
  write_File(file("Terminal_Data_20141213.txt"), "201412130800,B,1,1050,0_1 \r\n");  // today's, not read
  std::vector<Extracted_Data> tags = drain(Provider(out_.get(), sleeper_.function()));
  EXPECT_TRUE(tags.empty());
  EXPECT_EQ(out_.text(), "Data Interface\nERROR 02\nFILE NOT FOUND : Terminal_Data.txt\n");
  EXPECT_EQ(sleeper_.slept, std::vector<int>{5000});
  // The date is stepped back even though the log could not be opened.
  EXPECT_EQ(std::string(time_txt), "20141212\n");
}

TEST_F(Loader, EmptyLogGivesEmptyStacksAndNoMessage) {
  set_Time_Txt("20141213");
  write_File(file("Terminal_Data_20141212.txt"), "");
  // A file of zero bytes counts as opened, so neither the error lines nor the 5000 pause of a
  // missing log appear.
  EXPECT_TRUE(drain(Provider(out_.get(), sleeper_.function())).empty());
  EXPECT_EQ(out_.text(), "Data Interface\n");
  EXPECT_TRUE(sleeper_.slept.empty());
}

TEST_F(Loader, EveryPhysicalLineIsOneRecordOrReportedBySkippedLine) {
  set_Time_Txt("20141213");
  // The blanks after the count do not change it: the number ends at the first non-digit, and the
  // line stays one record with count 7.
  std::string long_Line = "201412120820,M,1,1050,3_7" + std::string(300, ' ') + "\r\n";
  write_File(file("Terminal_Data_20141212.txt"),
             "201412120800,B,1,1050,0_1 \r\n"                                  // 1
             "\r\n"                                                            // 2 skipped
             "\n"                                                              // 3 skipped
             "201412120810,B,0\r\n"                                            // 4 skipped
                 + long_Line +                                                 // 5
                 "201412120830,M,99999999999,-99999999999,5_99999999999 \r\n"  // 6
                 "201412120840,M,0,600,2_3 ");                                 // 7, no line feed
  std::vector<Converted_Data> lines = drain(Data_Interface(out_.get(), sleeper_.function()));
  // Numbers count physical lines, blank and skipped ones included. Of the seven lines, 2, 3 and 4
  // are dropped, which leaves the four records checked below.
  EXPECT_EQ(out_.text(), "Data Interface\nSKIPPED LINE : 2\nSKIPPED LINE : 3\nSKIPPED LINE : 4\n");
  ASSERT_EQ(lines.size(), 4u);
  expect_Fields(lines[0], {time13("201412120840"), 'M', 0, 600, std::string{'2', '\0'}, 3}, "line 7");
  expect_Fields(lines[1], {time13("201412120830"), 'M', INT_MAX, INT_MIN, std::string{'5', '\0'}, INT_MAX}, "line 6");
  expect_Fields(lines[2], {time13("201412120820"), 'M', 1, 1050, std::string{'3', '\0'}, 7}, "line 5");
  expect_Fields(lines[3], {time13("201412120800"), 'B', 1, 1050, std::string{'0', '\0'}, 1}, "line 1");
}

// Provider reads the log on its own, converting each line as it goes: the
// same console lines as the loader and the kept lines in file order.
TEST_F(Loader, ProviderReportsTheSameLinesAndYieldsTheKeptOnesInFileOrder) {
  set_Time_Txt("20141213");
  write_File(file("Terminal_Data_20141212.txt"),
             "201412120800,B,1,1050,0_1 \r\n"          // 1
             "\n"                                      // 2 skipped
             "201412120810,B,0,0,0_2 \r\n"             // 3
             "201412120820,M\r\n"                      // 4 skipped
             "201412120830,M,1,-99999999999,1_1 \r\n"  // 5
             "201412120840,M,0,600,2_3 ");             // 6, no line feed
  std::vector<Extracted_Data> tags = drain(Provider(out_.get(), sleeper_.function()));
  EXPECT_EQ(out_.text(), "Data Interface\nSKIPPED LINE : 2\nSKIPPED LINE : 4\n");
  EXPECT_EQ(std::string(time_txt), "20141212\n");
  struct Tag {
    const char* time;
    char letter;
    int on_Board;
    int fee;
  };
  const Tag expected[] = {{"201412120800", 'B', 1, 1050},
                          {"201412120810", 'B', 0, 0},
                          {"201412120830", 'M', 1, INT_MIN},
                          {"201412120840", 'M', 0, 600}};
  // The sizes must agree before the loop, which indexes expected by the number of tags.
  ASSERT_EQ(tags.size(), std::size(expected));
  for (std::size_t i = 0; i < tags.size(); ++i) {
    EXPECT_EQ(std::string(tags[i].time, 13), time13(expected[i].time)) << i;
    EXPECT_EQ(tags[i].transportation, expected[i].letter) << i;
    EXPECT_EQ(tags[i].on_Board, expected[i].on_Board) << i;
    EXPECT_EQ(tags[i].fee, expected[i].fee) << i;
  }
}

TEST_F(Loader, ALineLongerThanTheReadBlockIsStillOneLine) {
  set_Time_Txt("20141213");
  // The line's count is a 1, then 3 << 20 = 3145728 zeros, then a 9. That is far beyond an int, so
  // it must saturate. A line cut into pieces would show up as further records or as skipped-line
  // messages.
  std::string huge_Count = "201412120800,B,1,1050,0_1" + std::string(3 << 20, '0') + "9 \r\n";
  write_File(file("Terminal_Data_20141212.txt"), huge_Count + "201412120820,B,0,0,0_2 \r\n");
  std::vector<Converted_Data> lines = drain(Data_Interface(out_.get(), sleeper_.function()));
  EXPECT_EQ(out_.text(), "Data Interface\n");
  ASSERT_EQ(lines.size(), 2u);
  // The long line is the log's first, so it lies at the bottom of the stack. The count of 2 in
  // lines[0] shows that reading resumed at the right place after it.
  EXPECT_EQ(lines[1].count, INT_MAX);
  EXPECT_EQ(lines[0].count, 2);
}

TEST_F(Loader, NoRealDateInTimeTxtReadsNothingAndLeavesItAlone) {
  // Two dates are not in the calendar, the first day of year 1 has no day before it, and the last
  // text is empty. In none of these cases is there a log name to build.
  for (const char* date : {"20141301", "20140230", "00010101", ""}) {
    set_Time_Txt(date);
    EXPECT_TRUE(drain(Data_Interface(out_.get(), sleeper_.function())).empty()) << date;
    EXPECT_EQ(std::string(time_txt), date);
  }
  // One line per date and nothing more: a date that cannot be stepped back gives neither the
  // missing-log message nor its pause.
  EXPECT_EQ(out_.text(), "Data Interface\nData Interface\nData Interface\nData Interface\n");
  EXPECT_TRUE(sleeper_.slept.empty());
}

}  // namespace
