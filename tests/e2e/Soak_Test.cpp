// The soak: one terminal process fed thousands of tags through a pipe while
// the settlement server polls side by side and settles every midnight that
// the simulated clock passes. Nothing may be lost or doubled, every line
// must be whole, the card's balances must follow from the fees and each
// day's settlement must equal what its terminal log implies.
//
// The number of tags is 10000, or the value of the environment variable
// TRANSIT_SOAK_TAGS of this test program (scripts/soak.sh sets it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "E2E_Support.h"
#include "Test_Support.h"

namespace {

using namespace std::chrono_literals;
using test_support::read_File;

constexpr long kDefault_Tags = 10000;

// The card starts from one history line written by hand with a balance far
// above what any soak spends (a ride costs about 1000), so that no tag is
// refused for money; refusals would still be accounted for.
constexpr long long kSeed_Balance = 2000000000;
const char* const kSeed_Line = "201602262330,B,0,2000000000,0_1 \r\n";

long soak_Tags() {
  const char* text = std::getenv("TRANSIT_SOAK_TAGS");
  if (text == nullptr || *text == '\0') return kDefault_Tags;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return (*end == '\0' && value > 0) ? value : kDefault_Tags;
}

// A simulated clock in whole minutes on the Gregorian calendar.
class Sim_Clock {
 public:
  Sim_Clock(int year, int month, int day, int minute) : year_(year), month_(month), day_(day), minute_(minute) {}

  void advance(int minutes) {
    minute_ += minutes;
    while (minute_ >= 24 * 60) {
      minute_ -= 24 * 60;
      next_Day();
    }
  }
  // YYYYMMDDHHMM.
  std::string text() const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d", year_, month_, day_, minute_ / 60, minute_ % 60);
    return buffer;
  }

 private:
  void next_Day() {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year_ % 4 == 0 && year_ % 100 != 0) || year_ % 400 == 0;
    int length = (month_ == 2 && leap) ? 29 : kDays[month_ - 1];
    if (++day_ <= length) return;
    day_ = 1;
    if (++month_ <= 12) return;
    month_ = 1;
    ++year_;
  }

  int year_, month_, day_, minute_;
};

struct Planned_Tag {
  std::string clock;
  e2e::Place place;
};

// A rider's travel, deterministic for a fixed seed: trips of one to three
// legs on the bus or the metro, changing between them (a transfer) most of
// the time, now and then leaving without tagging off, now and then a long
// break or a bus leg of over four hours. The days are dense so that the
// soak passes few midnights: rides and breaks last minutes, not hours.
std::vector<Planned_Tag> plan_Tags(long count) {
  std::mt19937 random(20160227u);
  auto pick = [&random](int low, int high) {
    return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
  };
  auto chance = [&random](unsigned per_Mille) { return random() % 1000u < per_Mille; };
  Sim_Clock clock(2016, 2, 27, 6 * 60);
  std::vector<Planned_Tag> tags;
  auto tag = [&](e2e::Place place) {
    if (static_cast<long>(tags.size()) < count) tags.push_back({clock.text(), place});
  };
  while (static_cast<long>(tags.size()) < count) {
    int legs = pick(1, 3);
    e2e::Place mode = chance(500) ? 0 : pick(1, 5);
    for (int leg = 0; leg < legs; ++leg) {
      if (leg > 0 && chance(700)) mode = (mode == 0) ? pick(1, 5) : 0;
      if (leg > 0 && mode != 0) mode = pick(1, 5);
      tag(mode);
      clock.advance(mode == 0 && chance(8) ? pick(240, 250) : pick(1, 2));
      if (!chance(60)) tag(mode == 0 ? 0 : pick(1, 5));
      clock.advance(1);
    }
    clock.advance(chance(12) ? pick(121, 130) : pick(1, 2));
  }
  return tags;
}

// What the terminal showed for one tag.
struct Tag_Outcome {
  std::string rule;
  bool accepted = false;
  int fee = 0;
  int balance = 0;
};

// Fees that each rule may charge: a fixed fee, or a set of supplements.
bool fee_Fits_Rule(const std::string& rule, int fee) {
  static const std::map<std::string, std::vector<int>> kFees = {
      {"Calculate_Bus_On_Standard", {1050}},
      {"Calculate_Bus_On_Transfer", {0}},
      {"Calculate_Bus_On_Unchecked", {1650}},
      {"Calculate_Bus_On_Unchecked2", {1250}},
      {"Calculate_Bus_On_Unchecked3", {1750}},
      {"Calculate_Metro_On_Standard", {1050}},
      {"Calculate_Metro_On_Transfer", {0}},
      {"Calculate_Metro_On_Unchecked", {1750}},
      {"Calculate_Metro_On_Unchecked2", {1650}},
      {"Calculate_Metro_On_Unchecked3", {1050}},
      {"Calculate_Bus_Off_Standard", {0}},
      {"Calculate_Bus_Off_Transfered", {0, 100, 200, 300, 400, 500, 600}},
      {"Calculate_Metro_Off_Standard", {0, 200, 1000}},
      {"Calculate_Metro_Off_Transfered", {0, 300, 600}},
  };
  auto found = kFees.find(rule);
  if (found == kFees.end()) return false;
  for (int allowed : found->second) {
    if (fee == allowed) return true;
  }
  return false;
}

// Reads the terminal's console of one tag (everything after the menu of
// the pass) and checks it whole: it must be exactly the pass of an accepted
// or a refused tag, rebuilt from the rule, fee and balance it shows.
Tag_Outcome read_Outcome(const Planned_Tag& tag, const std::string& out) {
  Tag_Outcome outcome;
  std::string head = (tag.place != 0 ? e2e::kStation_Menu : "") + "<CLOCK: " + tag.clock + " >> \n\n TYPE: <<";
  if (out.compare(0, head.size(), head) != 0) {
    ADD_FAILURE() << "tag at " << tag.clock << ": unexpected console\n" << out;
    return outcome;
  }
  std::size_t rule_End = out.find(">> \n", head.size());
  if (rule_End == std::string::npos) {
    ADD_FAILURE() << "tag at " << tag.clock << ": no trace line\n" << out;
    return outcome;
  }
  outcome.rule = out.substr(head.size(), rule_End - head.size());
  std::string body = out.substr(rule_End + 4);
  std::string tail = e2e::kPass_End + e2e::kMenu;
  if (body == "NOT ENOUGH MONEY.\r\n" + tail) return outcome;
  if (std::sscanf(body.c_str(), "FEE : %d\r\nCARD BALANCE : %d\r\n", &outcome.fee, &outcome.balance) != 2) {
    ADD_FAILURE() << "tag at " << tag.clock << ": neither accepted nor refused\n" << out;
    return outcome;
  }
  std::string whole = head + outcome.rule + ">> \n" + "FEE : " + std::to_string(outcome.fee) +
                      "\r\nCARD BALANCE : " + std::to_string(outcome.balance) + "\r\n" +
                      (tag.place == 0 ? "Terminal_Data_" + tag.clock.substr(0, 8) + ".txt" : "") + tail;
  EXPECT_EQ(out, whole) << "tag at " << tag.clock;
  outcome.accepted = true;
  return outcome;
}

// One simulated day as the driver saw it: the lines it expects in the
// day's terminal log, and the same tags as the settlement reads them.
struct Day_Record {
  std::string date;
  std::string terminal_Log;
  std::vector<e2e::Logged_Tag> tags;
  std::map<int, int> counts;  // tags recorded per terminal
};

class Soak {
 public:
  Soak() : plan_(plan_Tags(soak_Tags())) {}

  void run() {
    test_support::write_File(dir() + "/Card_Data.txt", kSeed_Line);
    card_Log_ = kSeed_Line;
    balance_ = kSeed_Balance;
    e2e::set_Clock(dir(), plan_.front().clock);
    test_support::Background_Process server(SERVER_BIN, dir(), console_.file("server.txt"));
    ASSERT_TRUE(test_support::wait_For_File(dir() + "/OK.txt", 10s));

    e2e::Terminal_Process terminal(TERMINAL_BIN, dir());
    ASSERT_EQ(terminal.take_Until(e2e::kMenu, 10s), e2e::kMenu);
    for (const Planned_Tag& tag : plan_) {
      if (days_.empty() || days_.back().date != tag.clock.substr(0, 8)) {
        if (!days_.empty()) settle_Midnight(tag.clock.substr(0, 8) + "0000");
        days_.push_back({tag.clock.substr(0, 8), "", {}, {}});
      }
      e2e::set_Clock(dir(), tag.clock);
      ASSERT_TRUE(terminal.send(e2e::menu_Input(tag.place))) << "the terminal is gone at " << tag.clock;
      std::string out = terminal.take_Until(e2e::kPass_End + e2e::kMenu, 60s);
      record(tag, read_Outcome(tag, out));
      if (testing::Test::HasFailure()) return;
    }
    EXPECT_EQ(terminal.finish(10s), 0);
    settle_Midnight(day_After(days_.back().date));
    server.kill_Now();
    check_Files();
    report();
  }

 private:
  const std::string& dir() const { return work_.path(); }

  // The date after YYYYMMDD, as YYYYMMDD0000.
  static std::string day_After(const std::string& date) {
    Sim_Clock clock(std::stoi(date.substr(0, 4)), std::stoi(date.substr(4, 2)), std::stoi(date.substr(6, 2)), 0);
    clock.advance(24 * 60);
    return clock.text();
  }

  void record(const Planned_Tag& tag, const Tag_Outcome& outcome) {
    ++rules_[outcome.rule + (outcome.accepted ? "" : " (refused)")];
    if (!outcome.accepted) return;
    EXPECT_EQ(outcome.rule.starts_with("Calculate_Bus_"), tag.place == 0) << tag.clock << " " << outcome.rule;
    EXPECT_TRUE(fee_Fits_Rule(outcome.rule, outcome.fee)) << tag.clock << " " << outcome.rule << " " << outcome.fee;
    EXPECT_EQ(outcome.balance, balance_ - outcome.fee) << "balance at " << tag.clock;
    balance_ -= outcome.fee;
    Day_Record& day = days_.back();
    int count = ++day.counts[tag.place];
    int on_Board = outcome.rule.find("_On_") != std::string::npos ? 1 : 0;
    char letter = tag.place == 0 ? 'B' : 'M';
    card_Log_ += e2e::trip_Line(tag.clock, letter, on_Board, balance_, tag.place, count);
    day.terminal_Log += e2e::trip_Line(tag.clock, letter, on_Board, outcome.fee, tag.place, count);
    day.tags.push_back({tag.clock, letter, on_Board, outcome.fee});
    ++accepted_;
  }

  // Holds the clock at `midnight` until the server has settled the day
  // before it as the reference says (or a generous timeout passes).
  void settle_Midnight(const std::string& midnight) {
    const Day_Record& day = days_.back();
    e2e::Settlement expected = e2e::reference_Settlement(day.tags);
    e2e::set_Clock(dir(), midnight);
    EXPECT_TRUE(e2e::wait_For_Settlement(dir(), day.date, e2e::bus_File_Content(expected),
                                         e2e::metro_File_Content(expected), 30s))
        << "settlement of " << day.date << ": bus file " << read_File(settled_Bus(day.date)) << ", metro file "
        << read_File(settled_Metro(day.date)) << ", expected " << e2e::bus_File_Content(expected) << " and "
        << e2e::metro_File_Content(expected);
  }

  std::string settled_Bus(const std::string& date) const { return dir() + "/Settled_Bus_Fee_" + date + ".txt"; }
  std::string settled_Metro(const std::string& date) const { return dir() + "/Settled_Metro_Fee_" + date + ".txt"; }

  // Every file of the directory, whole, once both programs have stopped.
  void check_Files() {
    EXPECT_TRUE(read_File(dir() + "/Card_Data.txt") == card_Log_) << "the card log differs from the accepted tags";
    std::vector<std::string> names = {".settlement_server.lock", "Card_Data.txt", "Clock.txt", "OK.txt"};
    for (const Day_Record& day : days_) {
      EXPECT_TRUE(read_File(dir() + "/Terminal_Data_" + day.date + ".txt") == day.terminal_Log)
          << "the terminal log of " << day.date << " differs from the accepted tags";
      e2e::Settlement expected = e2e::reference_Settlement(day.tags);
      EXPECT_EQ(read_File(settled_Bus(day.date)), e2e::bus_File_Content(expected)) << day.date;
      EXPECT_EQ(read_File(settled_Metro(day.date)), e2e::metro_File_Content(expected)) << day.date;
      names.push_back("Settled_Bus_Fee_" + day.date + ".txt");
      names.push_back("Settled_Metro_Fee_" + day.date + ".txt");
      names.push_back("Terminal_Data_" + day.date + ".txt");
    }
    names.push_back("Card_Data.journal");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(test_support::list_Dir(dir()), names);
    EXPECT_EQ(read_File(dir() + "/Card_Data.journal"), "");
    // The travel really mixed every kind of tag that the soak is about.
    for (const char* rule :
         {"Calculate_Bus_On_Transfer", "Calculate_Metro_On_Transfer", "Calculate_Bus_Off_Transfered",
          "Calculate_Metro_Off_Transfered", "Calculate_Bus_On_Unchecked2", "Calculate_Metro_On_Unchecked3"}) {
      if (plan_.size() < static_cast<std::size_t>(kDefault_Tags)) continue;
      EXPECT_GT(rules_.count(rule), 0u) << rule;
    }
  }

  void report() const {
    std::cout << plan_.size() << " tags over " << days_.size() << " days, " << accepted_ << " accepted, balance "
              << balance_ << "\n";
    for (const auto& [rule, count] : rules_) std::cout << "  " << rule << ": " << count << "\n";
  }

  test_support::Temp_Dir work_;
  test_support::Temp_Dir console_;
  std::vector<Planned_Tag> plan_;
  std::vector<Day_Record> days_;
  std::map<std::string, long> rules_;
  std::string card_Log_;
  long long balance_ = 0;
  long accepted_ = 0;
};

TEST(Soak, One_Terminal_Under_Load_With_The_Server_Settling_Each_Midnight) {
  Soak soak;
  soak.run();
}

}  // namespace
