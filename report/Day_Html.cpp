// The day's page (see Day_Html.h).
#include "Day_Html.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Calendar.h"
#include "Html_Common.h"
#include "Network.h"
#include "Svg_Chart.h"
#include "Text.h"
#include "Traffic.h"
#include "Trip_Log.h"
#include "Wording.h"

namespace report {

namespace {

std::string html_Letter(char letter) {
  if (letter == 'B') return "bus";
  if (letter == 'M') return "metro";
  return html_Escape(std::string_view(&letter, 1));
}

// A tag's time as the page shows it: the clock time "08:20" on the day
// `date` of the page, "2014-12-11 23:00" on another day, and text that is
// no time as it is. Plain text, to be escaped where it is written.
std::string time_Text(std::string_view time, std::string_view date) {
  if (!transit::timestamp_Minutes(time) || time.size() != 12) return std::string(time);
  std::string clock = std::string(time.substr(8, 2)) + ":" + std::string(time.substr(10, 2));
  if (time.substr(0, 8) == date) return clock;
  return std::string(time.substr(0, 4)) + "-" + std::string(time.substr(4, 2)) + "-" + std::string(time.substr(6, 2)) +
         " " + clock;
}

// Where a tag was made, by its terminal: the bus, a metro station by its
// number, any other terminal by its id. Plain text, to be escaped where
// it is written.
std::string place_Text(const char (&terminal)[2]) {
  std::string_view id = transit::text_Of(terminal);
  if (id.size() == 1 && id[0] == transit::kBus_Terminal_Digit) return "bus";
  if (id.size() == 1 && transit::is_Station_Digit(id[0])) return "station " + std::string(id);
  return "terminal " + std::string(id);
}

// The page's own style, after the style both pages share (kPage_Style).
constexpr const char* kHtml_Style =
    ".loss{fill:#d6342c;background:#d6342c}.nobody{fill:#999;background:#999}"
    ".loss-mark{fill:#d6342c}svg text.loss-number{fill:#b3261e;font-weight:bold;font-size:11px}"
    ".axis line{stroke:#888}line.grid{stroke:#e4e4e4}svg text.axis-title{fill:#222}"
    ".legend{list-style:none;padding:0;margin:.4em 0 0 0}.legend li{margin:.2em 0}"
    ".key{display:inline-block;width:12px;height:12px;margin:0 6px 0 0;vertical-align:middle}"
    "svg.key{background:none}"
    ".good{color:#1d7a3a}.bad{color:#b3261e;font-weight:bold}"
    "table{border-collapse:collapse;font-size:.9em}td,th{padding:2px 8px;border-bottom:1px solid #eee;text-align:left}"
    "td.n,th.n{text-align:right}tr.total td{border-bottom:1px solid #999;font-style:italic}"
    "svg text{font-size:10px;fill:#444}";

void html_Figure(Buffered& out, const std::string& label, const std::string& value, const std::string& note) {
  out << "<div class=\"figure\"><span>" << html_Escape(label) << "</span><b>" << html_Escape(value) << "</b><span>"
      << html_Escape(note) << "</span></div>\n";
}

// The chart's frame: the plot's place on the drawing and its value axis,
// which runs from 0 to `top` in steps of `step`.
struct Chart_Frame {
  static constexpr std::int64_t kLeft = 64;  // the value axis and its labels
  static constexpr std::int64_t kTop = 30;   // room for the loss markers
  static constexpr std::int64_t kHeight = 180;
  static constexpr std::int64_t kBottom = 40;  // the journeys' labels and their title
  std::int64_t top = 1;
  std::int64_t step = 1;
  // The height of `amount` on the axis, in pixels.
  std::int64_t height_Of(std::int64_t amount) const { return amount * kHeight / top; }
};

// The axis for values up to `highest`: the statement's value axis
// (value_Axis: steps of 1, 2 or 5 times a power of ten, at most 5 of them).
Chart_Frame chart_Frame(std::int64_t highest) {
  Value_Axis axis = value_Axis(highest);
  Chart_Frame frame;
  frame.step = axis.step;
  frame.top = axis.top;
  return frame;
}

// A marker for what rounding lost: a red triangle pointing down at (x, y),
// `width` wide but at most 10, with the number above it when `number_Fits`.
void loss_Marker(Buffered& out, std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t loss,
                 bool number_Fits) {
  std::int64_t half = std::clamp<std::int64_t>(width / 2, 1, 5);
  out << "<g class=\"loss-mark\"><path d=\"M" << (x - half) << "," << (y - 8) << "h" << 2 * half << "l-" << half
      << ",8z\"/>";
  if (number_Fits)
    out << "<text class=\"loss-number\" x=\"" << x << "\" y=\"" << (y - 10) << "\" text-anchor=\"middle\">" << loss
        << "</text>";
  out << "</g>";
}

// One stacked bar: bus at the bottom, then metro and nobody's, each at
// least a pixel high, and the loss at its true height; a loss is marked
// above the bar with its number where that fits.
void html_Bar(Buffered& out, const char* kind, const std::string& title, const Journey_Bar& bar, std::int64_t x,
              std::int64_t width, const Chart_Frame& frame) {
  out << "<g class=\"" << kind << "\"><title>" << html_Escape(title) << "</title>";
  std::int64_t y = Chart_Frame::kTop + Chart_Frame::kHeight;
  auto piece = [&](const char* part, std::int64_t amount, std::int64_t least) {
    if (amount <= 0) return;
    std::int64_t h = std::max(least, frame.height_Of(amount));
    if (h == 0) return;
    y -= h;
    out << "<rect class=\"" << part << "\" x=\"" << x << "\" y=\"" << y << "\" width=\"" << width << "\" height=\"" << h
        << "\"/>";
  };
  piece("bus", bar.bus, 1);
  piece("metro", bar.metro, 1);
  piece("nobody", bar.nobody, 1);
  piece("loss", bar.loss, 0);
  if (bar.loss != 0) {
    // About 7 pixels a digit at the markers' 11-pixel type.
    bool fits = static_cast<std::int64_t>(number(bar.loss).size()) * 7 <= width + 2;
    loss_Marker(out, x + width / 2, y - 2, width, bar.loss, fits);
  }
  out << "</g>\n";
}

std::string bar_Title(const std::string& name, const Journey_Bar& bar) {
  std::string title = name + ": bus " + number(bar.bus) + ", metro " + number(bar.metro);
  if (bar.nobody != 0) title += ", nobody " + number(bar.nobody);
  return title + ", lost " + number(bar.loss);
}

// The value axis at the left of the plot, `right` its right edge: a tick,
// a label and a grid line per step, and its title with the unit.
void html_Axis(Buffered& out, const Chart_Frame& frame, std::int64_t right) {
  constexpr std::int64_t kLeft = Chart_Frame::kLeft;
  constexpr std::int64_t kBase = Chart_Frame::kTop + Chart_Frame::kHeight;
  out << "<g class=\"axis\">";
  for (std::int64_t value = 0; value <= frame.top; value += frame.step) {
    std::int64_t y = kBase - frame.height_Of(value);
    out << "<line class=\"grid\" x1=\"" << kLeft << "\" y1=\"" << y << "\" x2=\"" << right << "\" y2=\"" << y
        << "\"/><line x1=\"" << (kLeft - 5) << "\" y1=\"" << y << "\" x2=\"" << kLeft << "\" y2=\"" << y
        << "\"/><text class=\"tick\" x=\"" << (kLeft - 8) << "\" y=\"" << (y + 3) << "\" text-anchor=\"end\">" << value
        << "</text>";
  }
  out << "<line x1=\"" << kLeft << "\" y1=\"" << Chart_Frame::kTop << "\" x2=\"" << kLeft << "\" y2=\"" << kBase
      << "\"/><text class=\"axis-title\" transform=\"rotate(-90)\" x=\""
      << -(Chart_Frame::kTop + Chart_Frame::kHeight / 2)
      << "\" y=\"14\" text-anchor=\"middle\">currency units</text></g>\n";
}

// The journeys' chart: one bar per journey, or per hour when there are too
// many journeys to draw, on a value axis in currency units.
void html_Chart(Buffered& out, const Day_Collector& day) {
  if (day.bars.empty()) {
    out << "<p>No journeys.</p>\n";
    return;
  }
  bool by_Hour = day.bars.size() > kChart_Journeys;
  std::vector<Journey_Bar> bars;
  if (by_Hour)
    bars.assign(std::begin(day.hours), std::end(day.hours));
  else
    bars = day.bars;
  std::int64_t highest = 0;
  for (const Journey_Bar& bar : bars) highest = std::max(highest, bar.bus + bar.metro + bar.nobody + bar.loss);
  Chart_Frame frame = chart_Frame(highest);
  std::int64_t count = static_cast<std::int64_t>(bars.size());
  // The drawing stays within the page's 960 pixels: the plot has what the
  // axis leaves of them.
  std::int64_t plot_Left = Chart_Frame::kLeft + 6;
  // The journeys share the plot's whole width, each bar at most kWidest
  // pixels wide in the middle of its part.
  constexpr std::int64_t kWidest = 64;
  std::int64_t pitch = std::max<std::int64_t>((950 - plot_Left) / count, 2);
  std::int64_t right = plot_Left + pitch * count;
  std::int64_t width = std::max<std::int64_t>(right + 10, 360);
  std::int64_t base = Chart_Frame::kTop + Chart_Frame::kHeight;
  if (by_Hour) {
    out << "<p>" << day.journeys << " journeys, drawn by the hour of their earliest tag.</p>\n";
  }
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
      << (base + Chart_Frame::kBottom) << "\" role=\"img\" aria-label=\"journeys\">\n";
  html_Axis(out, frame, right);
  for (std::int64_t i = 0; i < count; ++i) {
    const Journey_Bar& bar = bars[static_cast<std::size_t>(i)];
    std::int64_t bar_Width = std::clamp<std::int64_t>(pitch - (pitch > 4 ? 2 : 1), 1, kWidest);
    std::int64_t x = plot_Left + i * pitch + (pitch - bar_Width) / 2;
    std::string name;
    if (by_Hour) {
      char hour[16];
      if (i < 24)
        std::snprintf(hour, sizeof hour, "%02d", static_cast<int>(i));
      else
        std::snprintf(hour, sizeof hour, "--");
      name = std::string("hour ") + hour + " (" + number(bar.journey) + " journeys)";
      html_Bar(out, "hour", bar_Title(name, bar), bar, x, bar_Width, frame);
      out << "<text x=\"" << x << "\" y=\"" << (base + 14) << "\">" << hour << "</text>\n";
    } else {
      name = "journey " + number(bar.journey);
      html_Bar(out, "journey", bar_Title(name, bar), bar, x, bar_Width, frame);
      if (pitch >= 20) out << "<text x=\"" << x << "\" y=\"" << (base + 14) << "\">" << bar.journey << "</text>\n";
    }
  }
  out << "<text class=\"axis-title\" x=\"" << plot_Left << "\" y=\"" << (base + 32) << "\">"
      << (by_Hour ? "hour of the journey's earliest tag" : "journey") << "</text>\n</svg>\n";
  out << "<ul class=\"legend\">\n"
         "<li><span class=\"key bus\"></span>bus: the bus company's shares</li>\n"
         "<li><span class=\"key metro\"></span>metro: the metro company's shares</li>\n"
         "<li><span class=\"key nobody\"></span>nobody: shares of tags whose company letter is neither B nor M (only "
         "a hand-edited log has them), which no company receives</li>\n"
         "<li><svg class=\"key\" xmlns=\"http://www.w3.org/2000/svg\" width=\"12\" height=\"12\"><path "
         "class=\"loss-mark\" d=\"M1,2h10l-5,8z\"/></svg>lost to rounding: every share is rounded down; the marker "
         "above a bar gives the currency units its journey lost</li>\n"
         "</ul>\n";
}

// The day's split between the companies as one bar across the page, what
// rounding lost marked above it with its number.
void html_Split(Buffered& out, const Day_Report& report) {
  const Money& money = report.money;
  // One row per piece of the bar, in its order; the loss, last, is marked.
  struct Part {
    std::int64_t amount;
    const char* style;  // its class in the page's style
    const char* name;
  };
  const Part parts[] = {{report.sf.settled_Bus_Fee, "bus", "bus"},
                        {report.sf.settled_Metro_Fee, "metro", "metro"},
                        {money.nobody, "nobody", "nobody"},
                        {money.lost, "loss", "lost"}};
  constexpr std::int64_t kBar_Top = 22;
  std::int64_t whole = 0;
  for (const Part& part : parts) whole += std::max<std::int64_t>(part.amount, 0);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"970\" height=\"" << (kBar_Top + 30)
      << "\" role=\"img\" aria-label=\"split\">\n";
  std::int64_t x = 0;
  for (const Part& part : parts) {
    if (part.amount <= 0 || whole <= 0) continue;
    std::int64_t w = std::max<std::int64_t>(part.amount * 960 / whole, 2);
    out << "<rect class=\"" << part.style << "\" x=\"" << x << "\" y=\"" << kBar_Top << "\" width=\"" << w
        << "\" height=\"24\"><title>" << part.name << " " << part.amount << "</title></rect>\n";
    if (&part == &parts[std::size(parts) - 1]) {
      std::int64_t middle = x + w / 2;
      loss_Marker(out, middle, kBar_Top - 2, 10, money.lost, false);
      // The number beside the marker, on the side with room for it.
      bool left = middle > 480;
      out << "<text class=\"loss-number\" x=\"" << (left ? middle - 8 : middle + 8) << "\" y=\"" << (kBar_Top - 3)
          << "\" text-anchor=\"" << (left ? "end" : "start") << "\">lost " << money.lost << "</text>\n";
    }
    x += w;
  }
  out << "</svg>\n<p>Bus " << report.sf.settled_Bus_Fee << ", metro " << report.sf.settled_Metro_Fee
      << ", lost to rounding " << money.lost << ", credited to nobody " << money.nobody
      << " (tags of no company: a letter other than B and M, or an on-board flag other than 0 and 1).</p>\n";
}

void html_Verdict(Buffered& out, bool good, const std::string& text) {
  out << "<li class=\"" << (good ? "good" : "bad") << "\">" << html_Escape(text) << "</li>\n";
}

void html_Reconciliation(Buffered& out, const Day_Report& report) {
  out << "<ul>\n";
  const std::pair<const char*, const File_Check*> companies[] = {{"bus", &report.files.bus},
                                                                 {"metro", &report.files.metro}};
  for (const auto& [company, file] : companies) {
    const File_Check& check = *file;
    std::string text = "The " + std::string(company) + " settlement file " + check.name;
    if (check.matches())
      text += " matches the recomputation (" + check.expected + ").";
    else if (!check.present && report.files.open)
      text += " is not there yet.";
    else if (!check.present)
      text += " is missing.";
    else if (!check.readable)
      text += " cannot be read.";
    else
      text += " says " + check.content + ", the recomputation " + check.expected + ".";
    html_Verdict(out, check.matches() || report.files.open, text);
  }
  if (report.files.open) {
    html_Verdict(out, true,
                 "The day is open, not yet due: the clock shows " + date_Words(report.files.clock_Date) + ".");
  } else if (!report.files.settled()) {
    html_Verdict(out, false, "The day has not been settled: " + how_To_Settle(report.date) + ".");
  }
  const Card_Check& card = report.card;
  if (card.status == transit::Open_Status::Missing) {
    html_Verdict(out, true, "There is no card log Card_Data.txt to compare with.");
  } else if (!card.compared()) {
    html_Verdict(out, false, "The card log Card_Data.txt cannot be read; it was not compared.");
  } else {
    html_Verdict(out, card.day_Lines_Alone.size() == 0,
                 card.day_Lines_Alone.size() == 0
                     ? "Every line of the day's log has its twin in the card log."
                     : "Lines of the day's log without a twin in the card log: " + card.day_Lines_Alone.text() + ".");
    html_Verdict(out, card.card_Lines_Alone.size() == 0,
                 card.card_Lines_Alone.size() == 0
                     ? "Every card line of the day has its twin in the day's log."
                     : "Card lines without a twin in the day's log: " + card.card_Lines_Alone.text() + ".");
    if (card.unreadable_Lines.size() > 0)
      html_Verdict(out, false, "Card lines that cannot be read: " + card.unreadable_Lines.text() + ".");
    if (card.breaks.empty()) html_Verdict(out, true, "Each card balance is the one before it less the fee.");
    for (const Balance_Break& broken : card.breaks) {
      html_Verdict(out, false,
                   "Card line " + number(broken.line) + " has the balance " + number(broken.balance) + ", where " +
                       number(broken.expected) + " was to be expected.");
    }
  }
  const Money& money = report.money;
  std::string sum = "fees in the day's log " + number(money.fees) + " = settled to the companies " +
                    number(money.settled) + " + lost to rounding " + number(money.lost) + " + credited to nobody " +
                    number(money.nobody);
  if (money.card_Compared)
    sum = "Charged to the card " + number(money.charged) + "; " + sum;
  else
    sum[0] = 'F';
  html_Verdict(out, money.adds_Up(), sum + (money.adds_Up() ? ": these add up." : ": these do not add up."));
  out << "</ul>\n";
}

// The times and the places of an entry's tags, as two cells: "08:30–08:50"
// and "station 1 → station 3" for a pair, one of each for one tag.
void entry_Cells(Buffered& out, const Day_Collector& day, const Row& row, std::string_view date) {
  const Line_Place* first = day.place_Of(row.first_Line);
  const Line_Place* last = row.kind == Row::Pair ? day.place_Of(row.last_Line) : nullptr;
  auto time_Of = [&](const Line_Place* place) {
    return place == nullptr ? std::string() : html_Escape(time_Text(transit::text_Of(place->time), date));
  };
  auto place_Of = [&](const Line_Place* place) {
    return place == nullptr ? std::string() : html_Escape(place_Text(place->terminal));
  };
  std::string times = time_Of(first);
  std::string places = place_Of(first);
  if (last != nullptr) {
    times += "&ndash;" + time_Of(last);
    if (place_Of(last) != places) places += " &rarr; " + place_Of(last);
  }
  out << "<td>" << times << "</td><td>" << places << "</td>";
}

void html_Table(Buffered& out, const Day_Report& report) {
  const Day_Collector& day = *report.day;
  out << "<table>\n<tr><th class=\"n\">Journey</th><th>Closing</th><th>Entry</th><th>Company</th><th>Lines</th>"
         "<th>Times</th><th>Places</th><th class=\"n\">Weight</th><th class=\"n\">Paid</th><th class=\"n\">Share</th>"
         "</tr>\n";
  for (const Row& row : day.rows) {
    if (row.kind == Row::Total) {
      out << "<tr class=\"total\"><td></td><td colspan=\"6\">journey " << row.journey << ": lost " << row.loss
          << "</td><td class=\"n\">" << row.weight << "</td><td class=\"n\">" << row.paid << "</td><td class=\"n\">"
          << row.share << "</td></tr>\n";
      continue;
    }
    std::string lines = number(row.first_Line);
    if (row.kind == Row::Pair) lines += "&ndash;" + number(row.last_Line);
    out << "<tr><td class=\"n\">" << row.journey << "</td><td>" << closing_Name(row.closing) << "</td><td>"
        << kKind_Names[row.kind] << "</td><td>" << html_Letter(row.letter) << "</td><td>" << lines << "</td>";
    entry_Cells(out, day, row, report.date);
    out << "<td class=\"n\">" << (row.kind == Row::Direct ? std::string() : number(row.weight))
        << "</td><td class=\"n\">" << row.paid << "</td><td class=\"n\">" << row.share << "</td></tr>\n";
  }
  out << "</table>\n";
  if (day.journeys > kTable_Journeys) {
    out << "<p>The first " << kTable_Journeys << " journeys of " << day.journeys
        << "; all of them: <code>settlement_report --format csv " << report.date << "</code>.</p>\n";
  }
}

// "no tag", or "last tag " and the company's last tag time `time` as the
// page shows times.
std::string last_Tag_Words(const char* time, std::string_view date) {
  return time[0] == '\0' ? "no tag" : "last tag " + time_Text(time, date);
}

}  // namespace

void write_Day_Html(Buffered& out, const Day_Report& report) {
  const Day_Collector& day = *report.day;
  std::string day_Words = html_Escape(date_Words(report.date));
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Settlement of " << day_Words
      << "</title>\n<style>" << kPage_Style << kHtml_Style << "</style>\n</head>\n<body>\n";
  out << "<h1>Settlement of " << day_Words << "</h1>\n";
  if (report.log_Missing)
    out << "<p>" << transit::daily_Log_Name(report.date) << " is missing: a day without tags.</p>\n";
  else
    out << "<p>From " << transit::daily_Log_Name(report.date) << ": " << lines_Count(day.kept + day.skipped.size())
        << ": " << day.skipped.size() << " skipped, " << day.ignored.size() << " ignored, "
        << (day.kept - day.ignored.size()) << " settled.</p>\n";
  out << "<div class=\"figures\">\n";
  html_Figure(out, "Receipts", number(day.receipts), number(day.journeys) + " journeys");
  html_Figure(out, "Bus", number(report.sf.settled_Bus_Fee), last_Tag_Words(report.sf.time_Bus, report.date));
  html_Figure(out, "Metro", number(report.sf.settled_Metro_Fee), last_Tag_Words(report.sf.time_Metro, report.date));
  html_Figure(out, "Lost to rounding", number(day.lost), "shares rounded down");
  out << "</div>\n<p>Ignored lines: " << day.ignored.text() << ". Skipped lines: " << day.skipped.text()
      << ".</p>\n<h2>Journeys</h2>\n";
  html_Chart(out, day);
  out << "<h2>The day's split</h2>\n";
  html_Split(out, report);
  out << "<h2>Reconciliation</h2>\n";
  html_Reconciliation(out, report);
  write_Traffic_Html(out, day.traffic);
  out << "<h2>Entries</h2>\n";
  html_Table(out, report);
  out << "</body>\n</html>\n";
}

}  // namespace report
