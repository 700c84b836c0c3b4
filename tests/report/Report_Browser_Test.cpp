// The report's HTML page in a real browser (Debian's chromium, headless):
// it renders, its screenshot is not blank, and its DOM holds one bar per
// journey, or one per hour when there are too many journeys to draw, on a
// value axis that the bars agree with, the rounding loss marked with its
// number, and each entry's times and places. The test fails when the
// browser is missing (scripts/install_deps.sh installs it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "Calendar.h"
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

// The page `page` as the browser lays it out: a copy of it with `script`
// run at the end of its body, which writes what it measured into an
// element <pre id="probe">; returns that text, or "" when there is none.
std::string probe(const Temp_Dir& dir, const std::string& page, const std::string& script) {
  std::string html = read_File(page);
  std::size_t end = html.rfind("</body>");
  if (end == std::string::npos) return "";
  html.insert(end, "<pre id=\"probe\"></pre><script>document.getElementById('probe').textContent = (function() {" +
                       script + "})();</script>");
  std::string probed = dir.file("probe.html");
  write_File(probed, html);
  Run_Result dom = browse(dir, probed, "--dump-dom");
  EXPECT_EQ(dom.exit_Status, 0) << dom.err;
  std::smatch found;
  if (!std::regex_search(dom.out, found, std::regex("<pre id=\"probe\">([^<]*)</pre>"))) return "";
  return found[1];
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
    EXPECT_EQ(made.exit_Status, 1) << made.err;  // not settled: it needs a look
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
  EXPECT_NE(dom.out.find("<h1>Settlement of Friday 12 December 2014</h1>"), std::string::npos);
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

// The text of `text` from `begin` to the first `end` after it; empty when
// there is none.
std::string between(const std::string& text, const std::string& begin, const std::string& end) {
  std::size_t from = text.find(begin);
  if (from == std::string::npos) return "";
  std::size_t to = text.find(end, from + begin.size());
  return to == std::string::npos ? "" : text.substr(from, to + end.size() - from);
}

// A day of two journeys: a bus ride, then a free transfer to the metro from
// station 1 to station 3 (600), closed at 18:00 by a metro boarding at
// station 2; the last ride ends at station 4. Journey 1: weights 1050 (bus)
// and 1650 (metro), z 1650, y 2700: bus 1050 * 1650 / 2700 = 641.67, 641;
// metro 1650 * 1650 / 2700 = 1008.33, 1008; lost 1. Journey 2: metro 1050.
// The tallest bar is 1650: an axis of 0 to 2000 in steps of 500.
TEST_F(Report_Page, ChartHasAValueAxisAndMarksTheLossAndEntriesHaveTimesAndPlaces) {
  std::string page = make_Page(
      "201412120750,B,1,1050,0_1 \r\n201412120810,B,0,0,0_2 \r\n201412120820,M,1,0,1_1 \r\n"
      "201412120845,M,0,600,3_1 \r\n201412121800,M,1,1050,2_1 \r\n201412121820,M,0,0,4_1 \r\n");
  Run_Result dom = browse(dir_, page, "--dump-dom");
  ASSERT_EQ(dom.exit_Status, 0) << dom.err;

  // The value axis: its labels, evenly spaced, and its unit.
  std::string axis = between(dom.out, "<g class=\"axis\">", "</g>");
  ASSERT_FALSE(axis.empty()) << dom.out;
  EXPECT_NE(axis.find(">currency units</text>"), std::string::npos) << axis;
  const std::regex tick(R"re(<text class="tick" x="\d+" y="(\d+)" text-anchor="end">(\d+)</text>)re");
  std::vector<long> values;
  std::vector<long> label_Y;  // from the top of the drawing
  for (auto at = std::sregex_iterator(axis.begin(), axis.end(), tick); at != std::sregex_iterator(); ++at) {
    values.push_back(std::stol((*at)[2]));
    label_Y.push_back(std::stol((*at)[1]));
  }
  ASSERT_EQ(values, (std::vector<long>{0, 500, 1000, 1500, 2000})) << axis;
  const long base = label_Y[0] - 3;             // a label stands 3 pixels below its tick
  const long pixels = label_Y[0] - label_Y[4];  // from 0 to 2000
  ASSERT_GT(pixels, 0);
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ((label_Y[0] - label_Y[i]) * 4, pixels * static_cast<long>(i)) << axis;

  // Each bar is as high as its journey's amount on that axis (each piece
  // rounded down to whole pixels), standing on the line of 0; the loss is
  // marked above the bar with its number.
  const std::regex bar(
      R"re(<g class="journey"><title>journey (\d): bus (\d+), metro (\d+), lost (\d+)</title>((?:<rect [^>]*></rect>)*)(.*)</g>)re");
  const std::regex rect(R"re(<rect class="\w+" x="\d+" y="(\d+)" width="\d+" height="(\d+)"></rect>)re");
  const std::regex loss_Mark(
      R"re(<g class="loss-mark"><path d="[^"]+"></path><text class="loss-number" x="\d+" y="(\d+)" text-anchor="middle">1</text></g>)re");
  const long amounts[2][3] = {{641, 1008, 1}, {0, 1050, 0}};
  int journeys = 0;
  for (auto at = std::sregex_iterator(dom.out.begin(), dom.out.end(), bar); at != std::sregex_iterator(); ++at) {
    int journey = std::stoi((*at)[1]);
    ASSERT_EQ(journey, journeys + 1) << (*at)[0];
    const long* amount = amounts[journeys++];
    EXPECT_EQ(std::stol((*at)[2]), amount[0]);
    EXPECT_EQ(std::stol((*at)[3]), amount[1]);
    EXPECT_EQ(std::stol((*at)[4]), amount[2]);
    std::string rects = (*at)[5];
    long drawn = 0;
    long bottom = base;
    for (auto r = std::sregex_iterator(rects.begin(), rects.end(), rect); r != std::sregex_iterator(); ++r) {
      long y = std::stol((*r)[1]);
      long height = std::stol((*r)[2]);
      EXPECT_EQ(y + height, bottom) << rects;  // stacked without gaps
      bottom = y;
      drawn += height;
    }
    double expected = static_cast<double>((amount[0] + amount[1] + amount[2]) * pixels) / 2000;
    EXPECT_LE(std::abs(static_cast<double>(drawn) - expected), 2.0) << (*at)[0];
    std::string marker = (*at)[6];
    if (amount[2] == 0) {
      EXPECT_EQ(marker, "") << (*at)[0];
    } else {
      std::smatch mark;
      ASSERT_TRUE(std::regex_match(marker, mark, loss_Mark)) << marker;
      EXPECT_LT(std::stol(mark[1]), bottom) << "the loss's number is not above its bar: " << (*at)[0];
    }
  }
  EXPECT_EQ(journeys, 2) << dom.out;
  // The day's split marks its loss too.
  EXPECT_NE(dom.out.find("text-anchor=\"end\">lost 1</text>"), std::string::npos) << dom.out;
  // The legend says what nobody is.
  EXPECT_NE(dom.out.find("nobody: shares of tags whose company letter is neither B nor M"), std::string::npos);

  // The entries, each with its tags' clock times and places.
  for (const char* cells : {"<td>3–4</td><td>08:20–08:45</td><td>station 1 → station 3</td>",
                            "<td>1–2</td><td>07:50–08:10</td><td>bus</td>",
                            "<td>5–6</td><td>18:00–18:20</td><td>station 2 → station 4</td>"}) {
    EXPECT_NE(dom.out.find(cells), std::string::npos) << cells << "\n" << dom.out;
  }
  EXPECT_NE(dom.out.find("<span>last tag 08:10</span>"), std::string::npos) << dom.out;
  EXPECT_NE(dom.out.find("<span>last tag 18:20</span>"), std::string::npos) << dom.out;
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
  ASSERT_EQ(made.exit_Status, 1) << made.err;  // no day is settled: they need a look
  Run_Result dom = browse(dir_, dir_.file("statement.html"), "--dump-dom");
  ASSERT_EQ(dom.exit_Status, 0) << dom.err;
  EXPECT_EQ(count_Of(dom.out, "<g class=\"day\">"), 9u) << dom.out;
  // The period in words, as the day's page names its day.
  EXPECT_NE(dom.out.find("<h1>Statement of Monday 1 December to Tuesday 9 December 2014</h1>"), std::string::npos);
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

// The journeys' chart takes the page's width however few journeys the day
// has: for 1 and for 4 journeys the drawing is nearly as wide as the page's
// text, and its bars spread across it, first to last over most of it.
TEST_F(Report_Page, TheJourneysChartSpansThePage) {
  for (int journeys : {1, 4}) {
    std::string page = make_Page(bus_Day(journeys));
    std::string measured = probe(dir_, page,
                                 "var body = document.body, style = getComputedStyle(body);"
                                 "var text = body.clientWidth - parseFloat(style.paddingLeft) - "
                                 "parseFloat(style.paddingRight);"
                                 "var chart = document.querySelector('svg[aria-label=journeys]');"
                                 "var bars = chart.querySelectorAll('g.journey rect');"
                                 "var first = bars[0].getBoundingClientRect(), "
                                 "last = bars[bars.length - 1].getBoundingClientRect();"
                                 "return [Math.round(text), Math.round(chart.getBoundingClientRect().width),"
                                 " Math.round(last.right - first.left)].join(' ');");
    std::smatch numbers;
    ASSERT_TRUE(std::regex_match(measured, numbers, std::regex(R"((\d+) (\d+) (\d+))"))) << measured;
    long text = std::stol(numbers[1]);
    long chart = std::stol(numbers[2]);
    long spread = std::stol(numbers[3]);
    EXPECT_GT(text, 900) << measured;
    EXPECT_GE(chart, text * 9 / 10) << journeys << " journeys: the chart is narrower than the page: " << measured;
    EXPECT_LE(chart, text) << measured;
    if (journeys > 1) {
      EXPECT_GE(spread, text * 6 / 10) << "the bars stay at the chart's left: " << measured;
    }
  }
}

// A statement whose every day lost 1 to rounding beside 15450 of receipts
// (the 12 bus journeys of bus_Day, 13800, then a bus ride and a free
// transfer to the metro, 1050 + 600, which loses 1): at this scale the loss
// is a fraction of a pixel, yet each day's loss is drawn at least 3 pixels
// high and marked above its bar, for a period of 10 days and one of 150
// (bars 5 pixels apart).
TEST_F(Report_Page, TheStatementShowsEveryLossAtAnyScale) {
  const std::string transfer =
      "201412122300,B,1,1050,0_25 \r\n201412122310,B,0,0,0_26 \r\n"
      "201412122320,M,1,0,1_1 \r\n201412122345,M,0,600,3_1 \r\n";
  const std::string day = bus_Day(12) + transfer;
  for (int days : {10, 150}) {
    Temp_Dir dir;
    std::int32_t date = 20141201;
    std::string last;
    for (int i = 0; i < days; ++i, date = *transit::next_Date(date)) {
      std::string stamp = std::to_string(date);
      std::string text = day;
      for (std::size_t at = text.find("20141212"); at != std::string::npos; at = text.find("20141212", at + 8))
        text.replace(at, 8, stamp);
      write_File(dir.file("Terminal_Data_" + stamp + ".txt"), text);
      last = stamp;
    }
    Run_Options options;
    options.dir = dir.path();
    options.args = {"--format", "html", "--output", "statement.html", "--from", "20141201", "--to", last};
    Run_Result made = test_support::run_Program(REPORT_BIN, options);
    ASSERT_EQ(made.exit_Status, 1) << made.err;  // not settled
    EXPECT_EQ(count_Of(read_File(dir.file("statement.html")), "lost 1</title>"), static_cast<std::size_t>(days));
    std::string measured =
        probe(dir, dir.file("statement.html"),
              "var out = [];"
              "document.querySelectorAll('g.day').forEach(function(day) {"
              "  var loss = day.querySelector('rect.loss'), mark = day.querySelector('.loss-mark');"
              "  if (!loss || !mark) { out.push('none'); return; }"
              "  var l = loss.getBoundingClientRect(), m = mark.getBoundingClientRect();"
              "  out.push(Math.round(l.height) + 'x' + Math.round(m.width) + 'x' + Math.round(m.height) +"
              "           (m.bottom <= l.top ? '' : ' inside'));"
              "});"
              "return out.join(',');");
    std::vector<std::string> seen;
    for (std::size_t at = 0; at <= measured.size();) {
      std::size_t comma = measured.find(',', at);
      if (comma == std::string::npos) comma = measured.size();
      seen.push_back(measured.substr(at, comma - at));
      at = comma + 1;
    }
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(days)) << measured;
    for (const std::string& one : seen) {
      std::smatch sizes;
      ASSERT_TRUE(std::regex_match(one, sizes, std::regex(R"((\d+)x(\d+)x(\d+))"))) << days << " days: " << one;
      EXPECT_GE(std::stol(sizes[1]), 3) << "the loss is drawn too thin: " << one;
      EXPECT_GE(std::stol(sizes[2]), 4) << "the loss's marker is too narrow: " << one;
      EXPECT_GE(std::stol(sizes[3]), 6) << "the loss's marker is too low: " << one;
    }
  }
}

}  // namespace
