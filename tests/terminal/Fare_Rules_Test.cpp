// The fourteen fare rules: fee, on-board flag, every result field and the
// whole trace line, from one table; then the computed fees.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "Calculator_Selector.h"
#include "Test_Support.h"

namespace {

using Rule = Fare_Result (*)(Card_Info, Terminal_Info, std::FILE*);

Card_Info make_Card(int on_Board, int balance, const char* now = "201412120830", const char* last = "201412120800",
                    const char* card_Terminal = "1") {
  Card_Info card{};
  card.on_Board = on_Board;
  card.prev_on_Board = 7;
  card.balance = balance;
  std::strcpy(card.Terminal_ID, card_Terminal);
  std::strcpy(card.last_Tag_Time, last);
  std::strcpy(card.prev_Tag_Time, "201412110700");
  std::strcpy(card.time, now);
  std::strcpy(card.last_Transportation, "M");
  std::strcpy(card.prev_Transportation, "B");
  card.count = 9;
  return card;
}

Terminal_Info make_Terminal(const char* transportation, const char* id, int count) {
  Terminal_Info terminal{};
  std::strcpy(terminal.transportation, transportation);
  std::strcpy(terminal.Terminal_ID, id);
  terminal.count = count;
  return terminal;
}

struct Rule_Run {
  Fare_Result result;
  std::string console;
};

Rule_Run run_Rule(Rule rule, const Card_Info& card, const Terminal_Info& terminal) {
  test_support::Captured_Stream out;
  Fare_Result result = rule(card, terminal, out.get());
  return Rule_Run{result, out.text()};
}

void expect_Result(const Fare_Result& result, const char* time, const char* transportation, int on_Board, int balance,
                   int fee, int remaining, const char* id, int count) {
  EXPECT_STREQ(result.time, time);
  EXPECT_STREQ(result.transportation, transportation);
  EXPECT_EQ(result.on_Board, on_Board);
  EXPECT_EQ(result.balance, balance);
  EXPECT_EQ(result.fee, fee);
  EXPECT_EQ(result.remaining, remaining);
  EXPECT_STREQ(result.Terminal_ID, id);
  EXPECT_EQ(result.count, count);
}

struct Rule_Case {
  const char* name;
  Rule rule;
  int fee;       // for a card boarding at 08:30 a leg begun at 08:00 at station 1
  bool negates;  // false: the on-board flag is kept
  const char* trace;
};

const Rule_Case kRule_Cases[] = {
    {"Calculate_Bus_On_Standard", Calculate_Bus_On_Standard, 1050, true, "\n TYPE: <<Calculate_Bus_On_Standard>> \n"},
    {"Calculate_Bus_On_Transfer", Calculate_Bus_On_Transfer, 0, true, "\n TYPE: <<Calculate_Bus_On_Transfer>> \n"},
    {"Calculate_Bus_On_Unchecked", Calculate_Bus_On_Unchecked, 1650, false,
     "\n TYPE: <<Calculate_Bus_On_Unchecked>> \n"},
    {"Calculate_Bus_On_Unchecked2", Calculate_Bus_On_Unchecked2, 1250, false,
     "\n TYPE: <<Calculate_Bus_On_Unchecked2>> \n"},
    {"Calculate_Bus_On_Unchecked3", Calculate_Bus_On_Unchecked3, 1750, false,
     "\n TYPE: <<Calculate_Bus_On_Unchecked3>> \n"},
    {"Calculate_Metro_On_Standard", Calculate_Metro_On_Standard, 1050, true,
     "\n TYPE: <<Calculate_Metro_On_Standard>> \n"},
    {"Calculate_Metro_On_Transfer", Calculate_Metro_On_Transfer, 0, true,
     "\n TYPE: <<Calculate_Metro_On_Transfer>> \n"},
    {"Calculate_Metro_On_Unchecked", Calculate_Metro_On_Unchecked, 1750, false,
     "\n TYPE: <<Calculate_Metro_On_Unchecked>> \n"},
    {"Calculate_Metro_On_Unchecked2", Calculate_Metro_On_Unchecked2, 1650, false,
     "\n TYPE: <<Calculate_Metro_On_Unchecked2>> \n"},
    {"Calculate_Metro_On_Unchecked3", Calculate_Metro_On_Unchecked3, 1050, false,
     "\n TYPE: <<Calculate_Metro_On_Unchecked3>> \n"},
    {"Calculate_Bus_Off_Standard", Calculate_Bus_Off_Standard, 0, true, "\n TYPE: <<Calculate_Bus_Off_Standard>> \n"},
    // 30 minutes since the last tag: no time supplement.
    {"Calculate_Bus_Off_Transfered", Calculate_Bus_Off_Transfered, 0, true,
     "\n TYPE: <<Calculate_Bus_Off_Transfered>> \n"},
    // From station 1 to station 3: one step.
    {"Calculate_Metro_Off_Standard", Calculate_Metro_Off_Standard, 200, true,
     "\n TYPE: <<Calculate_Metro_Off_Standard>> \n"},
    // From station 1 to station 3: two steps of 300.
    {"Calculate_Metro_Off_Transfered", Calculate_Metro_Off_Transfered, 600, true,
     "\n TYPE: <<Calculate_Metro_Off_Transfered>> \n"},
};

TEST(FareRules, EveryRuleFromOneTable) {
  for (const Rule_Case& c : kRule_Cases) {
    SCOPED_TRACE(c.name);
    Terminal_Info terminal = make_Terminal("M", "3", 4);
    // The flag before the tag: 0, 1, and a value that is neither.
    for (int on_Board : {0, 1, 2}) {
      SCOPED_TRACE(on_Board);
      Card_Info card = make_Card(on_Board, 1000000);
      Rule_Run run = run_Rule(c.rule, card, terminal);
      int expected_Flag = c.negates ? (on_Board == 0 ? 1 : 0) : on_Board;
      expect_Result(run.result, "201412120830", "M", expected_Flag, 1000000, c.fee, 1000000 - c.fee, "3", 4);
      EXPECT_EQ(run.console, c.trace);
    }
    // The balance may fall below zero; the rule says nothing about it.
    Rule_Run low = run_Rule(c.rule, make_Card(0, 500), terminal);
    EXPECT_EQ(low.result.remaining, 500 - c.fee);
    // At the bottom of the range the balance after the tag saturates.
    Rule_Run bottom = run_Rule(c.rule, make_Card(0, INT_MIN + 10), terminal);
    EXPECT_EQ(bottom.result.remaining, c.fee > 10 ? INT_MIN : INT_MIN + 10 - c.fee);
    EXPECT_EQ(bottom.result.balance, INT_MIN + 10);
  }
}

TEST(FareRules, CallersRecordsAreCopiesAndFieldsStayTerminated) {
  Card_Info card = make_Card(1, 3000);
  // A time field with no terminator within its 13 characters.
  std::memcpy(card.time, "2014121208309", 13);
  Terminal_Info terminal = make_Terminal("B", "0", 2);
  Card_Info card_Before = card;
  Terminal_Info terminal_Before = terminal;
  Rule_Run run = run_Rule(Calculate_Bus_On_Standard, card, terminal);
  expect_Result(run.result, "201412120830", "B", 0, 3000, 1050, 1950, "0", 2);
  EXPECT_EQ(std::memcmp(&card, &card_Before, sizeof card), 0);
  EXPECT_EQ(std::memcmp(&terminal, &terminal_Before, sizeof terminal), 0);
}

struct Time_Case {
  const char* last;
  const char* now;
  int fee;
};

// 100 for every full 240 minutes between the two times of day; the date
// digits are not looked at.
TEST(FareRules, BusTimeSupplement) {
  const Time_Case cases[] = {
      {"201412120800", "201412121159", 0},    // 239 minutes
      {"201412120800", "201412121200", 100},  // 240
      {"201412120800", "201412121559", 100},
      {"201412120800", "201412121600", 200},
      {"201412122350", "201412130010", 500},  // 1420 minutes the other way
      {"201412120000", "201412122359", 500},
      {"201412120800", "201412120800", 0},
      {"201412120000", "201501129959", 600},  // hour digits beyond the day: the limit
      {"20141212", "201412121600", 400},      // no time of day: 00:00
      {"20141212ab:c", "201412121600", 400},  // no digits: 0
      {"", "", 0},
  };
  for (const Time_Case& c : cases) {
    SCOPED_TRACE(std::string(c.last) + " -> " + c.now);
    Rule_Run run =
        run_Rule(Calculate_Bus_Off_Transfered, make_Card(1, 5000, c.now, c.last), make_Terminal("B", "0", 0));
    EXPECT_EQ(run.result.fee, c.fee);
    EXPECT_EQ(run.result.remaining, 5000 - c.fee);
    EXPECT_EQ(run.result.on_Board, 0);
  }
}

struct Distance_Case {
  const char* there;  // terminal of the card's last tag
  const char* here;   // this station
  int standard_Fee;
  int transfer_Fee;
};

TEST(FareRules, MetroDistanceSupplements) {
  const Distance_Case cases[] = {
      {"1", "1", 0, 0},                                                  // d 0
      {"1", "2", 0, 300},                                                // d 1
      {"1", "3", 200, 600},                                              // d 2
      {"1", "4", 200, 600},                                              // d 3
      {"1", "5", 0, 300},                                                // d 4
      {"0", "5", 1000, 600},                                             // d 5: the bus terminal to station 5
      {"5", "0", 1000, 600}, {"4", "2", 200, 600}, {"", "3", 200, 600},  // an empty id counts as 0: d 3
      {"x", "1", 0, 300},                                                // not a number: 0
      {"9", "1", 1600, 600},                                             // d 8, beyond the loop
  };
  for (const Distance_Case& c : cases) {
    SCOPED_TRACE(std::string(c.there) + " -> " + c.here);
    Card_Info card = make_Card(1, 5000, "201412120830", "201412120800", c.there);
    Terminal_Info terminal = make_Terminal("M", c.here, 0);
    EXPECT_EQ(run_Rule(Calculate_Metro_Off_Standard, card, terminal).result.fee, c.standard_Fee);
    EXPECT_EQ(run_Rule(Calculate_Metro_Off_Transfered, card, terminal).result.fee, c.transfer_Fee);
  }
}

}  // namespace
