// The report and the server agree by construction: on random days, the
// server's settlement files are what the report recomputes (totals and last
// tag times), and the report's csv rows add up to the server's totals.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Report.h"
#include "Settlement_Fixture.h"

namespace {

using namespace settlement_test;
using test_support::write_File;

// A day of `tags` lines as a terminal could write them, with now and then
// a line that is not one: on-board flags other than 0 and 1, letters other
// than B and M, lines without six fields.
std::string random_Day(std::mt19937& random, int tags) {
  static const int kFees[] = {0, 0, 0, 100, 200, 300, 600, 1050, 1050, 1050, 1250, 1650, 1750};
  std::string log;
  for (int i = 0; i < tags; ++i) {
    int minute = i * 1439 / tags;
    char hhmm[16];
    std::snprintf(hhmm, sizeof hhmm, "%02d%02d", minute / 60, minute % 60);
    auto roll = random() % 100;
    if (roll == 0) {
      log += "not a line\n";
      continue;
    }
    char letter = roll < 3 ? 'X' : (random() % 2 == 0 ? 'B' : 'M');
    int on_Board = roll == 3 ? 2 : static_cast<int>(random() % 2);
    int fee = kFees[random() % (sizeof kFees / sizeof kFees[0])];
    log += tag_Line(hhmm, letter, on_Board, fee);
  }
  return log;
}

// Sums the shares and direct credits of each company in csv rows.
void csv_Totals(const std::string& csv, std::int64_t& bus, std::int64_t& metro) {
  std::istringstream rows(csv);
  std::string row;
  std::getline(rows, row);  // the header
  while (std::getline(rows, row)) {
    std::vector<std::string> columns;
    std::istringstream cells(row);
    for (std::string cell; std::getline(cells, cell, ',');) columns.push_back(cell);
    ASSERT_EQ(columns.size(), 9u) << row;
    std::int64_t share = std::stoll(columns[8]);
    if (columns[3] == "B") bus += share;
    if (columns[3] == "M") metro += share;
  }
}

using Report_Agreement = In_Temp_Dir;

TEST_F(Report_Agreement, ReportAndServerAgreeOnRandomDays) {
  std::mt19937 random(20141212);
  for (int day = 0; day < 60; ++day) {
    int tags = day < 5 ? day : static_cast<int>(random() % 400);
    write_File(file("Terminal_Data_20141212.txt"), random_Day(random, tags));
    set_Time_Txt("20141213");
    std::unique_ptr<Settled_Fee> sf = Settlement_Starting_Process(out_.get(), sleeper_.function());
    ASSERT_EQ(Bus_Company_Interface(sf->settled_Bus_Fee, sf->time_Bus, 0, out_.get()), 0);
    ASSERT_EQ(Metro_Company_Interface(sf->settled_Metro_Fee, sf->time_Metro, 0, out_.get()), 0);

    test_support::Captured_Stream listing;
    test_support::Captured_Stream errors;
    ASSERT_EQ(report::run({"--days"}, listing.get(), errors.get()), 0);
    std::string text = listing.text();
    EXPECT_NE(text.find("  match\n"), std::string::npos) << "day " << day << ":\n" << text;
    EXPECT_EQ(errors.text(), "");

    test_support::Captured_Stream csv;
    ASSERT_EQ(report::run({"--format", "csv", "20141212"}, csv.get(), errors.get()), 0);
    std::int64_t bus = 0;
    std::int64_t metro = 0;
    csv_Totals(csv.text(), bus, metro);
    EXPECT_EQ(bus, sf->settled_Bus_Fee) << "day " << day;
    EXPECT_EQ(metro, sf->settled_Metro_Fee) << "day " << day;
  }
}

}  // namespace
