// A statement agrees with the one-day reports and with the logs: on random
// periods, its company totals are the sums of the one-day reports' shares,
// each day's state follows from what the server settled, and its traffic
// is a plain count of the day logs' columns.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Calendar.h"
#include "Report.h"
#include "Settlement_Fixture.h"
#include "Statement.h"

namespace {

using namespace settlement_test;
using test_support::write_File;

// A day `date` of `tags` lines as a terminal could write them, at random
// terminals (now and then one that is none, and a time whose hour is
// none), with now and then a line that is no tag.
std::string random_Day(std::mt19937& random, const std::string& date, int tags) {
  static const int kFees[] = {0, 0, 0, 100, 200, 300, 600, 1050, 1050, 1050, 1250, 1650, 1750};
  static const char kTerminals[] = "0000012345x7";
  std::string log;
  for (int i = 0; i < tags; ++i) {
    int minute = i * 1439 / tags;
    char hhmm[16];
    std::snprintf(hhmm, sizeof hhmm, "%02d%02d", minute / 60, minute % 60);
    auto roll = random() % 100;
    if (roll == 0) {
      log += "not a line\r\n";
      continue;
    }
    std::string time = date + (roll == 1 ? std::string("9900") : std::string(hhmm));
    char letter = roll < 4 ? 'X' : (random() % 2 == 0 ? 'B' : 'M');
    int on_Board = roll == 4 ? 2 : static_cast<int>(random() % 2);
    int fee = kFees[random() % (sizeof kFees / sizeof kFees[0])];
    char terminal = kTerminals[random() % (sizeof kTerminals - 1)];
    log += time + "," + letter + "," + std::to_string(on_Board) + "," + std::to_string(fee) + "," + terminal + "_" +
           std::to_string(i + 1) + " \r\n";
  }
  return log;
}

// Counts the lines of a day log by their columns, plainly: a line of five
// comma-separated columns, the last "terminal_count", is a tag at the
// terminal of its digit (any other: other) in the hour of its time's 9th
// and 10th characters (none but 00 to 23: no hour), charged its fourth
// column.
void plain_Count(const std::string& log, report::Traffic& traffic) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> columns;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) columns.push_back(cell);
    if (columns.size() != 5 || columns[4].find('_') == std::string::npos) continue;
    char digit = columns[4][0];
    std::size_t terminal = digit >= '0' && digit <= '5' ? static_cast<std::size_t>(digit - '0') : 6;
    ++traffic.tags[terminal];
    traffic.fees[terminal] += std::stoll(columns[3]);
    int hour = std::stoi(columns[0].substr(8, 2));
    ++traffic.hours[hour < 24 ? hour : 24];
  }
}

// Sums the shares of each company in a one-day report's csv rows.
void csv_Totals(const std::string& csv, std::int64_t& bus, std::int64_t& metro) {
  std::istringstream rows(csv);
  std::string row;
  std::getline(rows, row);  // the header
  while (std::getline(rows, row)) {
    std::vector<std::string> columns;
    std::istringstream cells(row);
    for (std::string cell; std::getline(cells, cell, ',');) columns.push_back(cell);
    ASSERT_EQ(columns.size(), 9u) << row;
    if (columns[3] == "B") bus += std::stoll(columns[8]);
    if (columns[3] == "M") metro += std::stoll(columns[8]);
  }
}

// Keeps every day a statement hands on.
struct Kept_Days final : report::Statement_Writer {
  std::vector<report::Day_Figures> days;
  void begin(const report::Period&) override {}
  void day(const report::Day_Figures& day, const report::Settlement_Check&) override { days.push_back(day); }
  void end(const report::Period&) override {}
};

void expect_Same_Traffic(const report::Traffic& got, const report::Traffic& counted, int period) {
  for (std::size_t i = 0; i <= report::kTerminals; ++i) {
    EXPECT_EQ(got.tags[i], counted.tags[i]) << "period " << period << ", terminal slot " << i;
    EXPECT_EQ(got.fees[i], counted.fees[i]) << "period " << period << ", terminal slot " << i;
  }
  for (std::size_t i = 0; i <= report::kNo_Hour; ++i)
    EXPECT_EQ(got.hours[i], counted.hours[i]) << "period " << period << ", hour slot " << i;
}

using Statement_Agreement = In_Temp_Dir;

TEST_F(Statement_Agreement, TotalsAreTheOneDayReportsAndTrafficThePlainCount) {
  std::mt19937 random(20150228);
  for (int period = 0; period < 25; ++period) {
    // A period of 1 to 12 days from a day of 2015 or 2016 (29 February
    // 2016 among them), each day with a log or none, settled by the server
    // or not.
    std::int32_t first = 20150101;
    for (auto skip = random() % 700; skip > 0; --skip) first = *transit::next_Date(first);
    int length = 1 + static_cast<int>(random() % 12);
    std::vector<std::string> dates;
    std::vector<bool> settled;
    report::Traffic counted;
    for (std::int32_t date = first; static_cast<int>(dates.size()) < length; date = *transit::next_Date(date)) {
      std::string text = std::to_string(date);
      dates.push_back(text);
      if (random() % 4 != 0) {
        std::string log = random_Day(random, text, static_cast<int>(random() % 300));
        write_File(file(("Terminal_Data_" + text + ".txt").c_str()), log);
        plain_Count(log, counted);
      }
      settled.push_back(random() % 3 != 0);
      if (!settled.back()) continue;
      set_Time_Txt(std::to_string(*transit::next_Date(date)).c_str());
      std::unique_ptr<Settled_Fee> sf = Settlement_Starting_Process(out_.get(), sleeper_.function());
      ASSERT_EQ(Bus_Company_Interface(sf->settled_Bus_Fee, sf->time_Bus, 0, out_.get()), 0);
      ASSERT_EQ(Metro_Company_Interface(sf->settled_Metro_Fee, sf->time_Metro, 0, out_.get()), 0);
    }

    report::Options options;
    options.from = dates.front();
    options.to = dates.back();
    Kept_Days kept;
    report::Period got = report::make_Statement(options, kept);
    ASSERT_EQ(kept.days.size(), dates.size());

    std::int64_t bus = 0;
    std::int64_t metro = 0;
    for (std::size_t i = 0; i < dates.size(); ++i) {
      test_support::Captured_Stream csv;
      test_support::Captured_Stream errors;
      // The day's exit status tells what the statement's state of it tells.
      ASSERT_EQ(report::run({"--format", "csv", dates[i]}, csv.get(), errors.get()),
                report::needs_Look(kept.days[i].state) ? 1 : 0)
          << dates[i];
      std::int64_t day_Bus = 0;
      std::int64_t day_Metro = 0;
      csv_Totals(csv.text(), day_Bus, day_Metro);
      EXPECT_EQ(kept.days[i].bus, day_Bus) << dates[i];
      EXPECT_EQ(kept.days[i].metro, day_Metro) << dates[i];
      bus += day_Bus;
      metro += day_Metro;
      // No clock: every day is due.
      bool logged = test_support::file_Exists(file(("Terminal_Data_" + dates[i] + ".txt").c_str()));
      report::Day_State want = settled[i] ? (logged ? report::Day_State::Match : report::Day_State::Quiet)
                                          : (logged ? report::Day_State::Not_Settled : report::Day_State::No_Log);
      EXPECT_EQ(report::day_State_Name(kept.days[i].state), std::string(report::day_State_Name(want))) << dates[i];
    }
    EXPECT_EQ(got.bus.total, bus) << "period " << period;
    EXPECT_EQ(got.metro.total, metro) << "period " << period;
    EXPECT_EQ(got.receipts, got.bus.total + got.metro.total + got.lost + got.nobody) << "period " << period;
    expect_Same_Traffic(got.traffic, counted, period);
    EXPECT_EQ(got.tags, counted.total_Tags()) << "period " << period;

    for (const std::string& name : test_support::list_Dir(dir_.path())) std::remove(file(name.c_str()).c_str());
  }
}

}  // namespace
