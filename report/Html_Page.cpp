// The HTML format (see Html_Page.h).
#include "Html_Page.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Traffic.h"
#include "Trip_Log.h"
#include "Wording.h"

namespace report {

namespace {

// `text` with the characters that mean something in HTML written as
// references, and every byte outside printable ASCII as its code.
std::string html_Text(std::string_view text) {
  std::string escaped;
  // Each character is looked at once, so the & of a reference just appended is not escaped again.
  for (char c : text) {
    // A plain char may be signed; without the cast, bytes from 0x80 up could be negative and get a
    // negative code. A newline becomes &#10;.
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else if (c == '"')
      escaped += "&quot;";
    else if (byte < 0x20 || byte >= 0x7F)
      escaped += "&#" + number(byte) + ";";
    else
      escaped += c;
  }
  return escaped;
}

// The result goes into the page as it is, so a letter that is neither company's is escaped here.
std::string html_Letter(char letter) {
  if (letter == 'B') return "bus";
  if (letter == 'M') return "metro";
  return html_Text(std::string_view(&letter, 1));
}

// Each colour is set twice: `fill` paints the charts' SVG shapes, `background` the HTML squares of
// the key. The class names are the ones html_Bar, html_Split, html_Verdict and html_Table write,
// so a name changed here must change there too.
constexpr const char* kHtml_Style =
    "body{font-family:system-ui,sans-serif;margin:2em auto;padding:0 1.5em;max-width:1000px;color:#222;background:#fff}"
    "h1{font-size:1.6em;margin-bottom:.2em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #ddd}"
    ".figures{display:flex;flex-wrap:wrap;gap:12px}"
    ".figure{border:1px solid #ddd;border-radius:6px;padding:8px 14px;min-width:120px}"
    ".figure b{display:block;font-size:1.5em}.figure span{color:#666;font-size:.85em}"
    ".bus{fill:#2f6fb5;background:#2f6fb5}.metro{fill:#3a9a5b;background:#3a9a5b}"
    ".loss{fill:#d6342c;background:#d6342c}.nobody{fill:#999;background:#999}"
    ".key{display:inline-block;width:12px;height:12px;margin:0 4px 0 12px;vertical-align:middle}"
    ".good{color:#1d7a3a}.bad{color:#b3261e;font-weight:bold}"
    "table{border-collapse:collapse;font-size:.9em}td,th{padding:2px 8px;border-bottom:1px solid #eee;text-align:left}"
    "td.n,th.n{text-align:right}tr.total td{border-bottom:1px solid #999;font-style:italic}"
    "svg text{font-size:10px;fill:#444}";

// All three texts are escaped here, so callers pass plain text; ready-made markup would show up as
// text.
void html_Figure(Buffered& out, const std::string& label, const std::string& value, const std::string& note) {
  out << "<div class=\"figure\"><span>" << html_Text(label) << "</span><b>" << html_Text(value) << "</b><span>"
      << html_Text(note) << "</span></div>\n";
}

// One stacked bar: bus at the bottom, then metro, nobody's and the loss,
// which is drawn at least 2 pixels high so that it can be seen.
void html_Bar(Buffered& out, const char* kind, const std::string& title, const Journey_Bar& bar, std::int64_t x,
              std::int64_t width, std::int64_t top, std::int64_t height, std::int64_t scale) {
  // The title comes first in the group, so that browsers show it as a tooltip over every piece of
  // the bar.
  out << "<g class=\"" << kind << "\"><title>" << html_Text(title) << "</title>";
  // In SVG y grows downwards: the stack starts at the foot of the chart, and each piece moves y up
  // by its own height before it is drawn there.
  std::int64_t y = top + height;
  auto piece = [&](const char* part, std::int64_t amount, std::int64_t least) {
    if (amount <= 0) return;
    // With a height of 180 and a scale of 600, an amount of 200 is 60 pixels high; an amount of 2
    // would round down to 0 and is raised to `least`. The test of `scale` keeps the division from
    // a zero divisor.
    std::int64_t h = scale > 0 ? std::max(least, amount * height / scale) : least;
    y -= h;
    out << "<rect class=\"" << part << "\" x=\"" << x << "\" y=\"" << y << "\" width=\"" << width << "\" height=\"" << h
        << "\"/>";
  };
  piece("bus", bar.bus, 1);
  piece("metro", bar.metro, 1);
  piece("nobody", bar.nobody, 1);
  piece("loss", bar.loss, 2);
  out << "</g>\n";
}

// The exact amounts in words, since heights are rounded. Nobody's part is named only when there is
// one, the loss even when it is 0.
std::string bar_Title(const std::string& name, const Journey_Bar& bar) {
  std::string title = name + ": bus " + number(bar.bus) + ", metro " + number(bar.metro);
  if (bar.nobody != 0) title += ", nobody " + number(bar.nobody);
  return title + ", lost " + number(bar.loss);
}

// The journeys' chart: one bar per journey, or per hour when there are too
// many journeys to draw.
void html_Chart(Buffered& out, const Day_Collector& day) {
  constexpr std::int64_t kHeight = 180;
  constexpr std::int64_t kTop = 10;
  // A day of exactly kChart_Journeys journeys still gets one bar for each.
  bool by_Hour = day.bars.size() > kChart_Journeys;
  std::vector<Journey_Bar> bars;
  if (by_Hour)
    bars.assign(std::begin(day.hours), std::end(day.hours));
  else
    bars = day.bars;
  std::int64_t scale = 0;
  // The tallest bar sets the scale for all of them, so that their heights can be compared. It
  // stays 0 when there are no bars or they hold nothing.
  for (const Journey_Bar& bar : bars) scale = std::max(scale, bar.bus + bar.metro + bar.nobody + bar.loss);
  std::int64_t count = static_cast<std::int64_t>(bars.size());
  // Pixels from one bar's left edge to the next: 100 journeys get 960 / 100 = 9, 10 journeys are
  // held at 40, and 600 get 3 instead of 1, which makes the drawing wider than 960. No bars means
  // no division.
  std::int64_t pitch = count > 0 ? std::clamp<std::int64_t>(960 / count, 3, 40) : 40;
  // The 20 is a margin of 10 on each side; the bars start at x = 10 below.
  std::int64_t width = std::max<std::int64_t>(pitch * count + 20, 300);
  if (by_Hour) {
    out << "<p>" << day.journeys << " journeys, drawn by the hour of their earliest tag.</p>\n";
  }
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << (kHeight + kTop + 20)
      << "\" role=\"img\" aria-label=\"journeys\">\n";
  for (std::int64_t i = 0; i < count; ++i) {
    const Journey_Bar& bar = bars[static_cast<std::size_t>(i)];
    std::int64_t x = 10 + i * pitch;
    // The gap between bars is 2 pixels, or 1 where the pitch is 4 or less: a pitch of 9 leaves a
    // bar of 7, a pitch of 3 a bar of 2.
    std::int64_t bar_Width = std::max<std::int64_t>(pitch - (pitch > 4 ? 2 : 1), 1);
    std::string name;
    if (by_Hour) {
      char hour[16];
      // The index is the hour itself, 0 to 23; a bar after those belongs to no hour of the clock
      // and is labelled with dashes.
      if (i < 24)
        std::snprintf(hour, sizeof hour, "%02d", static_cast<int>(i));
      else
        std::snprintf(hour, sizeof hour, "--");
      // In a bar of an hour `journey` holds how many journeys it sums up; in a bar of a single
      // journey, below, it is that journey's number.
      name = std::string("hour ") + hour + " (" + number(bar.journey) + " journeys)";
      html_Bar(out, "hour", bar_Title(name, bar), bar, x, bar_Width, kTop, kHeight, scale);
      out << "<text x=\"" << x << "\" y=\"" << (kTop + kHeight + 14) << "\">" << hour << "</text>\n";
    } else {
      name = "journey " + number(bar.journey);
      html_Bar(out, "journey", bar_Title(name, bar), bar, x, bar_Width, kTop, kHeight, scale);
      // Numbers are written only where they have room: up to 48 journeys, as 960 / 48 = 20 but 960
      // / 49 = 19. The tooltip names the journey in either case.
      if (pitch >= 20)
        out << "<text x=\"" << x << "\" y=\"" << (kTop + kHeight + 14) << "\">" << bar.journey << "</text>\n";
    }
  }
  out << "</svg>\n<p><span class=\"key bus\"></span>bus<span class=\"key metro\"></span>metro"
         "<span class=\"key nobody\"></span>nobody<span class=\"key loss\"></span>lost to rounding</p>\n";
}

// The day's split between the companies as one bar across the page.
void html_Split(Buffered& out, const Day_Report& report) {
  const Money& money = report.money;
  // The three arrays go by the same index: amount, style class and the word shown. The last
  // differs between the two lists of names because the class is "loss" and the word is "lost".
  std::int64_t parts[4] = {report.sf.settled_Bus_Fee, report.sf.settled_Metro_Fee, money.nobody, money.lost};
  static const char* const kParts[4] = {"bus", "metro", "nobody", "loss"};
  static const char* const kNames[4] = {"bus", "metro", "nobody", "lost"};
  std::int64_t whole = 0;
  // Negative amounts count as 0, since they are not drawn either; `whole` is the sum of just the
  // pieces that appear.
  for (std::int64_t part : parts) whole += std::max<std::int64_t>(part, 0);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"40\" role=\"img\" aria-label=\"split\">\n";
  std::int64_t x = 0;
  for (int i = 0; i < 4; ++i) {
    if (parts[i] <= 0 || whole <= 0) continue;
    // Of a whole of 400, a part of 300 is 720 pixels wide. A part of 1 in 10000 would be 0 wide
    // and gets 2, so that it can be seen.
    std::int64_t w = std::max<std::int64_t>(parts[i] * 960 / whole, 2);
    out << "<rect class=\"" << kParts[i] << "\" x=\"" << x << "\" y=\"0\" width=\"" << w << "\" height=\"24\"><title>"
        << kNames[i] << " " << parts[i] << "</title></rect>\n";
    x += w;
  }
  out << "</svg>\n<p>Bus " << report.sf.settled_Bus_Fee << ", metro " << report.sf.settled_Metro_Fee
      << ", lost to rounding " << money.lost << ", credited to nobody " << money.nobody << ".</p>\n";
}

// Writes one item of the list that html_Reconciliation opens and closes. `good` picks only the
// colour; the text must say the outcome by itself.
void html_Verdict(Buffered& out, bool good, const std::string& text) {
  out << "<li class=\"" << (good ? "good" : "bad") << "\">" << html_Text(text) << "</li>\n";
}

// Puts the checks already made into words, in the order settlement files, card log, money. It
// reads no file: what it says comes from `report` alone.
void html_Reconciliation(Buffered& out, const Day_Report& report) {
  out << "<ul>\n";
  const char* const kCompanies[2] = {"bus", "metro"};
  const File_Check* checks[2] = {&report.files.bus, &report.files.metro};
  for (int i = 0; i < 2; ++i) {
    const File_Check& check = *checks[i];
    std::string text = "The " + std::string(kCompanies[i]) + " settlement file " + check.name;
    // The order of the tests matters: a missing file is also not readable, so it must be named
    // missing first. Only a file that was read has content to quote.
    if (check.matches())
      text += " matches the recomputation (" + check.expected + ").";
    else if (!check.present)
      text += " is missing.";
    else if (!check.readable)
      text += " cannot be read.";
    else
      text += " says " + check.content + ", the recomputation " + check.expected + ".";
    html_Verdict(out, check.matches(), text);
  }
  // settled() is true as soon as one of the two files is there, so this item appears only when
  // both are missing.
  if (!report.files.settled()) {
    html_Verdict(out, false, "The day has not been settled: " + how_To_Settle(report.date) + ".");
  }
  const Card_Check& card = report.card;
  // Having no card log counts as good, as there is nothing to disagree with. One that opened but
  // failed while being read falls to the next case, where its incomplete lists are not shown.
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
  // The sum starts with a small letter to follow "Charged to the card ...; ". When it stands alone
  // its first letter is made a capital, so the text must go on starting with "fees".
  if (money.card_Compared)
    sum = "Charged to the card " + number(money.charged) + "; " + sum;
  else
    sum[0] = 'F';
  // Fees of 500 with 497 settled, 3 lost and 0 to nobody add up. If the card was compared and
  // charged 480, they do not.
  html_Verdict(out, money.adds_Up(), sum + (money.adds_Up() ? ": these add up." : ": these do not add up."));
  out << "</ul>\n";
}

void html_Table(Buffered& out, const Day_Report& report) {
  const Day_Collector& day = *report.day;
  out << "<table>\n<tr><th class=\"n\">Journey</th><th>Closing</th><th>Entry</th><th>Company</th><th>Lines</th>"
         "<th class=\"n\">Weight</th><th class=\"n\">Paid</th><th class=\"n\">Share</th></tr>\n";
  for (const Row& row : day.rows) {
    // A journey's total has other cells than its entries: one empty, one across 4 columns and
    // three numbers, which make up the header's 8 columns.
    if (row.kind == Row::Total) {
      out << "<tr class=\"total\"><td></td><td colspan=\"4\">journey " << row.journey << ": lost " << row.loss
          << "</td><td class=\"n\">" << row.weight << "</td><td class=\"n\">" << row.paid << "</td><td class=\"n\">"
          << row.share << "</td></tr>\n";
      continue;
    }
    std::string lines = number(row.first_Line);
    // The dash is a ready-made reference, so `lines` is written below without html_Text, which
    // would turn its & into &amp;.
    if (row.kind == Row::Pair) lines += "&ndash;" + number(row.last_Line);
    // A direct entry has no weight to show and leaves that cell empty rather than writing a
    // number.
    out << "<tr><td class=\"n\">" << row.journey << "</td><td>" << closing_Name(row.closing) << "</td><td>"
        << kKind_Names[row.kind] << "</td><td>" << html_Letter(row.letter) << "</td><td>" << lines
        << "</td><td class=\"n\">" << (row.kind == Row::Direct ? std::string() : number(row.weight))
        << "</td><td class=\"n\">" << row.paid << "</td><td class=\"n\">" << row.share << "</td></tr>\n";
  }
  out << "</table>\n";
  // `journeys` counts the whole day, so the note appears only when the day has more than the
  // table's limit, and not at exactly that many.
  if (day.journeys > kTable_Journeys) {
    out << "<p>The first " << kTable_Journeys << " journeys of " << day.journeys
        << "; all of them: <code>settlement_report --format csv " << report.date << "</code>.</p>\n";
  }
}

}  // namespace

// Writes the page from top to bottom in one pass; each helper closes the elements it opens, while
// the figures' frame is opened and closed here. `report.day` must be set, as it is followed
// without a test here and in html_Table.
void write_Html(Buffered& out, const Day_Report& report) {
  const Day_Collector& day = *report.day;
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Settlement of " << report.date
      << "</title>\n<style>" << kHtml_Style << "</style>\n</head>\n<body>\n";
  // `kept` includes the ignored lines but not the skipped ones: 100 kept, 4 of them ignored, and 2
  // skipped give 102 lines and 96 settled.
  out << "<h1>Settlement of " << report.date << "</h1>\n<p>From " << transit::daily_Log_Name(report.date) << ": "
      << lines_Count(day.kept + day.skipped.size()) << ": " << day.skipped.size() << " skipped, " << day.ignored.size()
      << " ignored, " << (day.kept - day.ignored.size()) << " settled.</p>\n<div class=\"figures\">\n";
  html_Figure(out, "Receipts", number(day.receipts), number(day.journeys) + " journeys");
  html_Figure(out, "Bus", number(report.sf.settled_Bus_Fee), last_Tag_Text(report.sf.time_Bus));
  html_Figure(out, "Metro", number(report.sf.settled_Metro_Fee), last_Tag_Text(report.sf.time_Metro));
  html_Figure(out, "Lost to rounding", number(day.lost), "credited to nobody");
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
