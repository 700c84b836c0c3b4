// The report's HTML page in a real browser (Debian's chromium, headless):
// it renders, its screenshot is not blank, and its DOM holds one bar per
// journey, or one per hour when there are too many journeys to draw. The
// test fails when the browser is missing (scripts/install_deps.sh installs
// it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Test_Support.h"

namespace {

using test_support::file_Exists;
using test_support::read_File;
using test_support::Run_Options;
using test_support::Run_Result;
using test_support::Temp_Dir;
using test_support::write_File;

constexpr const char* kBrowser = "/usr/bin/chromium";

std::size_t count_Of(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// `journeys` bus journeys of one boarding and one alighting each, spread
// over the day.
std::string bus_Day(int journeys) {
  std::string log;
  for (int i = 0; i < journeys; ++i) {
    int minute = i * 1430 / journeys;
    char line[160];
    std::snprintf(line, sizeof line, "20141212%02d%02d,B,1,1050,0_%d \r\n20141212%02d%02d,B,0,%d,0_%d \r\n",
                  minute / 60, minute % 60, 2 * i + 1, minute / 60, minute % 60 + 5 > 59 ? 59 : minute % 60 + 5,
                  (i % 3) * 100, 2 * i + 2);
    log += line;
  }
  return log;
}

// Runs the browser on `page` with `what` ("--dump-dom" or
// "--screenshot=FILE"); returns its run.
Run_Result browse(const Temp_Dir& dir, const std::string& page, const std::string& what) {
  Temp_Dir profile;
  Run_Options options;
  options.dir = dir.path();
  options.timeout = std::chrono::milliseconds(120000);
  options.env = {"HOME=" + profile.path()};
  options.args = {"--headless",
                  "--disable-gpu",
                  "--disable-quic",
                  "--no-first-run",
                  "--disable-background-networking",
                  "--disable-component-update",
                  "--disable-sync",
                  "--user-data-dir=" + profile.path() + "/data",
                  "--window-size=1100,1400"};
  if (::geteuid() == 0) options.args.push_back("--no-sandbox");
  options.args.push_back(what);
  options.args.push_back("file://" + page);
  return test_support::run_Program(kBrowser, options);
}

class Report_Page : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(file_Exists(kBrowser)) << kBrowser << " is missing: run scripts/install_deps.sh (as root)";
  }

  // Writes the page of the day `log` to page.html; returns its path.
  std::string make_Page(const std::string& log) {
    write_File(dir_.file("Terminal_Data_20141212.txt"), log);
    Run_Options options;
    options.dir = dir_.path();
    options.args = {"--format", "html", "--output", "page.html", "20141212"};
    Run_Result made = test_support::run_Program(REPORT_BIN, options);
    EXPECT_EQ(made.exit_Status, 0) << made.err;
    return dir_.file("page.html");
  }

  Temp_Dir dir_;
};

TEST_F(Report_Page, RendersOneBarPerJourneyAndIsNotBlank) {
  std::string page = make_Page(bus_Day(12));
  Run_Result dom = browse(dir_, page, "--dump-dom");
  ASSERT_EQ(dom.exit_Status, 0) << dom.err;
  EXPECT_EQ(count_Of(dom.out, "<g class=\"journey\">"), 12u) << dom.out;
  EXPECT_EQ(count_Of(dom.out, "<g class=\"hour\">"), 0u);
  EXPECT_NE(dom.out.find("<h1>Settlement of 20141212</h1>"), std::string::npos);
  EXPECT_EQ(count_Of(dom.out, "<script"), 0u);
  // The traffic: a bar per terminal (the bus and five stations) and one
  // per hour.
  EXPECT_EQ(count_Of(dom.out, "<g class=\"terminal-bar\">"), 6u);
  EXPECT_EQ(count_Of(dom.out, "<g class=\"hour-bar\">"), 24u);

  // The page's screenshot against that of an empty page of the same size:
  // an image of one colour compresses to almost nothing.
  write_File(dir_.file("empty.html"), "<!DOCTYPE html><html><body></body></html>\n");
  Run_Result shot = browse(dir_, page, "--screenshot=" + dir_.file("page.png"));
  Run_Result blank = browse(dir_, dir_.file("empty.html"), "--screenshot=" + dir_.file("empty.png"));
  ASSERT_EQ(shot.exit_Status, 0) << shot.err;
  ASSERT_EQ(blank.exit_Status, 0) << blank.err;
  std::string picture = read_File(dir_.file("page.png"));
  std::string empty = read_File(dir_.file("empty.png"));
  ASSERT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n");
  ASSERT_EQ(empty.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_GT(picture.size(), 4 * empty.size()) << "the screenshot looks blank";
}

TEST_F(Report_Page, ManyJourneysAreDrawnByTheHour) {
  std::string page = make_Page(bus_Day(500));
  Run_Result dom = browse(dir_, page, "--dump-dom");
  ASSERT_EQ(dom.exit_Status, 0) << dom.err;
  EXPECT_EQ(count_Of(dom.out, "<g class=\"journey\">"), 0u);
  EXPECT_EQ(count_Of(dom.out, "<g class=\"hour\">"), 25u);
  EXPECT_NE(dom.out.find("500 journeys, drawn by the hour of their earliest tag."), std::string::npos);
}

// A statement's page: one bar per day of the period, on a value axis whose
// ticks run from 0 past the largest day, and it is not blank. The days are
// 1 to 9 December 2014, each the same 12 bus journeys but the fifth, which
// has no log; the journeys' alightings pay 0, 100 and 200 in turn, so a
// day's receipts are 12 * 1050 + 4 * (0 + 100 + 200) = 13800, below the
// axis's top tick of 15000 (steps of 5000).
TEST_F(Report_Page, AStatementHasOneBarPerDayOnAValueAxis) {
  std::string day = bus_Day(12);
  for (int date = 1; date <= 9; ++date) {
    if (date == 5) continue;
    std::string text = day;
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "201412%02d", date);
    for (std::size_t at = text.find("20141212"); at != std::string::npos; at = text.find("20141212", at + 8))
      text.replace(at, 8, stamp);
    write_File(dir_.file("Terminal_Data_" + std::string(stamp) + ".txt"), text);
  }
  Run_Options options;
  options.dir = dir_.path();
  options.args = {"--format", "html", "--output", "statement.html", "--from", "20141201", "--to", "20141209"};
  Run_Result made = test_support::run_Program(REPORT_BIN, options);
  ASSERT_EQ(made.exit_Status, 0) << made.err;
  Run_Result dom = browse(dir_, dir_.file("statement.html"), "--dump-dom");
  ASSERT_EQ(dom.exit_Status, 0) << dom.err;
  EXPECT_EQ(count_Of(dom.out, "<g class=\"day\">"), 9u) << dom.out;
  EXPECT_NE(dom.out.find("<h1>Statement of 20141201 to 20141209</h1>"), std::string::npos);
  EXPECT_EQ(count_Of(dom.out, "<script"), 0u);
  // The days' axis comes first: its ticks 0, 5000, 10000, 15000 and its
  // unit.
  std::size_t axis = dom.out.find("<g class=\"axis\">");
  ASSERT_NE(axis, std::string::npos) << dom.out;
  std::string ticks = dom.out.substr(axis, dom.out.find("</g>", axis) - axis);
  for (const char* tick : {">0</text>", ">5000</text>", ">10000</text>", ">15000</text>", ">units</text>"})
    EXPECT_NE(ticks.find(tick), std::string::npos) << tick << " in " << ticks;
  EXPECT_EQ(count_Of(ticks, "<line "), 4u) << ticks;
  // Every day not settled needs a look, and the one without a log too.
  EXPECT_EQ(count_Of(dom.out, "<path class=\"look\""), 9u);
  EXPECT_EQ(count_Of(dom.out, "<g class=\"terminal-bar\">"), 6u);
  EXPECT_EQ(count_Of(dom.out, "<g class=\"hour-bar\">"), 24u);

  write_File(dir_.file("empty.html"), "<!DOCTYPE html><html><body></body></html>\n");
  Run_Result shot = browse(dir_, dir_.file("statement.html"), "--screenshot=" + dir_.file("statement.png"));
  Run_Result blank = browse(dir_, dir_.file("empty.html"), "--screenshot=" + dir_.file("empty.png"));
  ASSERT_EQ(shot.exit_Status, 0) << shot.err;
  ASSERT_EQ(blank.exit_Status, 0) << blank.err;
  std::string picture = read_File(dir_.file("statement.png"));
  std::string empty = read_File(dir_.file("empty.png"));
  ASSERT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_GT(picture.size(), 4 * empty.size()) << "the screenshot looks blank";
}

}  // namespace
