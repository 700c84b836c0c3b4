// The card history loader on logs of every shape. Each expected record is
// what the line-by-line reading gives: every physical line is one line, a
// line's content ends at its first zero byte, commas in a run separate
// once, a line feed ending a token is dropped, a time keeps 12 characters
// and a letter or digit 1; the line count stops at 3. Every case also runs
// with tiny read blocks, so that line and column boundaries fall across
// blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Calculator_Selector.h"
#include "Test_Support.h"

namespace {

using namespace std::string_literals;
using test_support::Temp_Dir;
using test_support::write_File;

struct Expected_Card {
  int on_Board = 0;
  int prev_on_Board = 0;
  int balance = 0;
  std::string Terminal_ID;
  std::string last_Tag_Time;
  std::string prev_Tag_Time;
  std::string last_Transportation;
  std::string prev_Transportation;
  int count = 0;
};

template <std::size_t N>
std::string field_Text(const char (&field)[N]) {
  return std::string(field, ::strnlen(field, N));
}

template <std::size_t N>
bool terminated(const char (&field)[N]) {
  return ::strnlen(field, N) < N;
}

void expect_Card(const Card_Info& card, const Expected_Card& expected) {
  EXPECT_EQ(card.on_Board, expected.on_Board);
  EXPECT_EQ(card.prev_on_Board, expected.prev_on_Board);
  EXPECT_EQ(card.balance, expected.balance);
  EXPECT_EQ(field_Text(card.Terminal_ID), expected.Terminal_ID);
  EXPECT_EQ(field_Text(card.last_Tag_Time), expected.last_Tag_Time);
  EXPECT_EQ(field_Text(card.prev_Tag_Time), expected.prev_Tag_Time);
  EXPECT_EQ(field_Text(card.last_Transportation), expected.last_Transportation);
  EXPECT_EQ(field_Text(card.prev_Transportation), expected.prev_Transportation);
  EXPECT_EQ(card.count, expected.count);
  EXPECT_TRUE(terminated(card.Terminal_ID) && terminated(card.last_Tag_Time) && terminated(card.prev_Tag_Time) &&
              terminated(card.last_Transportation) && terminated(card.prev_Transportation));
  // The loader leaves the current time to the selector.
  EXPECT_EQ(field_Text(card.time), "sentinel");
}

// A record full of leftovers, so that every field the loader owns must be
// written.
Card_Info dirty_Card() {
  Card_Info card;
  std::memset(&card, 'z', sizeof card);
  std::strcpy(card.time, "sentinel");
  return card;
}

struct Log_Case {
  const char* what;
  std::string log;
  Expected_Card card;
};

const std::string kLong_Tail(200, 'x');
const std::string kZeros(3 << 20, '0');  // longer than any read block

const Log_Case kLog_Cases[] = {
    {"empty", "", {}},
    {"one line", "201412120830,M,1,998950,1_1 \r\n", {1, 0, 998950, "1", "201412120830", "", "M", "", 1}},
    {"two lines, bus on then off",
     "201412120800,B,1,998950,0_1 \r\n"
     "201412120830,B,0,998950,0_2 \r\n",
     {0, 1, 998950, "0", "201412120830", "201412120800", "B", "B", 2}},
    {"three lines",
     "201412120800,M,1,998950,1_1 \r\n"
     "201412120830,M,0,998750,3_1 \r\n"
     "201412120840,B,1,997700,0_1 \r\n",
     {1, 0, 997700, "0", "201412120840", "201412120830", "B", "M", 3}},
    {"four lines",
     "201412110700,M,3,100,1_1 \r\n"
     "201412110730,B,5,200,0_1 \r\n"
     "201412110800,M,1,300,2_1 \r\n"
     "201412110900,M,0,400,4_1 \r\n",
     {0, 1, 400, "4", "201412110900", "201412110800", "M", "B", 3}},  // the count stops at 3
    {"sequence number is not read",
     "201412120830,M,1,998950,3_12 \r\n",
     {1, 0, 998950, "3", "201412120830", "", "M", "", 1}},
    {"doubled comma", "201412120830,,M,1,998950,1_1 \r\n", {1, 0, 998950, "1", "201412120830", "", "M", "", 1}},
    {"commas at both ends and in runs",
     ",,201412120830,M,,,1,998950,,1_1,, \r\n",
     {1, 0, 998950, "1", "201412120830", "", "M", "", 1}},
    {"negative balance", "201412120830,M,1,-550,1_1 \r\n", {1, 0, -550, "1", "201412120830", "", "M", "", 1}},
    {"huge numbers saturate",
     "201412120830,M,99999999999,-99999999999,1_1 \r\n",
     {INT_MAX, 0, INT_MIN, "1", "201412120830", "", "M", "", 1}},
    {"numbers read the standard way",
     "201412120830,M, +1x,\t42abc,1_1 \r\n",
     {1, 0, 42, "1", "201412120830", "", "M", "", 1}},
    {"columns wider than their fields",
     "2014121208301999,BM,1,5000,25_1\n",
     {1, 0, 5000, "2", "201412120830", "", "B", "", 1}},
    {"long line",
     "201412120830,M,1,5000,2_1" + kLong_Tail + " \r\n201412120900,M,0,4800,4_1 \r\n",
     {0, 1, 4800, "4", "201412120900", "201412120830", "M", "M", 2}},
    {"line longer than a read block",
     "201412120830,M,1," + kZeros + "1234,2_1 \r\n",
     {1, 0, 1234, "2", "201412120830", "", "M", "", 1}},
    {"zero byte ends the line's content",
     "201412120830,M,1\0,998950,1_1 \r\n"s,
     {1, 0, 0, "", "201412120830", "", "M", "", 1}},
    {"zero byte at the start",
     "\0"
     "201412120830,M,1,998950,1_1 \r\n"s,
     {0, 0, 0, "", "", "", "", "", 1}},
    {"zero bytes do not end lines",
     "a,Q\0b\nc\0\0\n201412120830,B,0,9,0_1\0\n"s,
     {0, 0, 9, "0", "201412120830", "c", "B", "Q", 3}},
    {"blank last line", "201412120830,M,1,998950,1_1 \r\n\n", {0, 1, 0, "", "", "201412120830", "", "M", 2}},
    {"last line without a line feed",
     "201412120800,B,1,5,0_1 \r\n201412120830,M,0,7,2_1",
     {0, 1, 7, "2", "201412120830", "201412120800", "M", "B", 2}},
    {"fewer columns", "201412120830,M\n", {0, 0, 0, "", "201412120830", "", "M", "", 1}},
    {"time column with the line feed", "20141212\n", {0, 0, 0, "", "20141212", "", "", "", 1}},
    {"fifth column a lone line feed", "201412120830,M,1,5,\n", {1, 0, 5, "", "201412120830", "", "M", "", 1}},
    {"fifth column a carriage return", "201412120830,M,1,5,\r\n", {1, 0, 5, "\r", "201412120830", "", "M", "", 1}},
    {"more than five columns", "201412120830,M,1,5,2_1,extra,9\n", {1, 0, 5, "2", "201412120830", "", "M", "", 1}},
    {"only commas", ",,,\n", {0, 0, 0, "", "", "", "", "", 1}},
    {"carriage return line", "\r\n", {0, 0, 0, "", "\r", "", "", "", 1}},
    {"only line feeds", "\n\n\n\n\n", {0, 0, 0, "", "", "", "", "", 3}},
};

TEST(CardData, LogsOfEveryShape) {
  for (const Log_Case& c : kLog_Cases) {
    SCOPED_TRACE(c.what);
    Temp_Dir dir(true);
    write_File("Card_Data.txt", c.log);
    Card_Info card = dirty_Card();
    card_Data(&card);
    expect_Card(card, c.card);
    for (std::size_t block : {1u, 2u, 3u, 5u, 7u, 31u, 4096u}) {
      SCOPED_TRACE(block);
      if (block < 16 && c.log.size() > 100000) continue;  // slow, and covered by the larger blocks
      Card_Info small = dirty_Card();
      card_Data_From("Card_Data.txt", &small, block);
      expect_Card(small, c.card);
    }
    EXPECT_EQ(test_support::read_File("Card_Data.txt"), c.log);
  }
}

TEST(CardData, MissingLogIsANewCardAndStaysMissing) {
  Temp_Dir dir(true);
  Card_Info card = dirty_Card();
  card_Data(&card);
  expect_Card(card, {});
  EXPECT_EQ(test_support::list_Dir("."), std::vector<std::string>{});
}

// Only the last three lines are read, and the count stops at 3: the fare
// case tells a card of three lines from one of more by nothing.
TEST(CardData, ALongLogGivesItsLastLinesAndTheCountThree) {
  Temp_Dir dir(true);
  std::string log;
  for (int i = 0; i < 200000; ++i) log += "201412110800,B,1,998950,0_1 \r\n";
  log += "201412120800,M,1,1000,3_1 \r\n201412120830,M,0,800,5_1 \r\n201412120840,B,1,700,0_1 \r\n";
  write_File("Card_Data.txt", log);
  Card_Info card = dirty_Card();
  card_Data(&card);
  expect_Card(card, {1, 0, 700, "0", "201412120840", "201412120830", "B", "M", 3});
}

const char kThree_Lines[] =
    "201412120800,M,1,998950,1_1 \r\n"
    "201412120830,M,0,998750,3_1 \r\n"
    "201412120840,B,1,997700,0_1 \r\n";
const Expected_Card kThree_Lines_Card{1, 0, 997700, "0", "201412120840", "201412120830", "B", "M", 3};

TEST(CardData, ReadOnlyLogIsReadNormally) {
  Temp_Dir dir(true);
  write_File("Card_Data.txt", kThree_Lines);
  ASSERT_EQ(::chmod("Card_Data.txt", 0444), 0);
  Card_Info card = dirty_Card();
  card_Data(&card);
  expect_Card(card, kThree_Lines_Card);
}

// Root may write a 0444 file anyway, so only an unprivileged reader shows
// that the log is opened for reading alone: opened for updating, it would
// fail and read as a new card.
TEST(CardData, ReadOnlyLogIsOpenedForReadingOnly) {
  Temp_Dir dir(true);
  write_File("Card_Data.txt", kThree_Lines);
  ASSERT_EQ(::chmod("Card_Data.txt", 0444), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(test_support::unprivileged_Gid()) != 0 || ::setuid(test_support::unprivileged_Uid()) != 0) _exit(2);
    Card_Info card{};
    card_Data(&card);
    bool read = card.count == 3 && card.balance == 997700 && std::strcmp(card.last_Tag_Time, "201412120840") == 0;
    _exit(read ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
