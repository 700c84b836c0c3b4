// A statement as one self-contained page: the period's figures, a stacked
// bar per day by company on a value axis, the days that need a look, the
// companies, the traffic and a table of the days. The page keeps each
// day's numbers (a few dozen bytes a day) until the chart can be scaled,
// and a note for each day that needs a look.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Html_Common.h"
#include "Statement.h"
#include "Svg_Chart.h"
#include "Traffic.h"
#include "Trip_Log.h"
#include "Wording.h"

namespace report {

namespace {

// The page's own style, after the style both pages share (kPage_Style).
constexpr const char* kStyle =
    ".loss{fill:#d6342c;background:#d6342c}.loss-mark{fill:#d6342c}"
    ".nobody{fill:#999;background:#999}.look{fill:#d6342c}"
    ".key{display:inline-block;width:12px;height:12px;margin:0 4px 0 12px;vertical-align:middle}"
    ".chart{overflow-x:auto}.good{color:#1d7a3a}.bad{color:#b3261e}"
    "table{border-collapse:collapse;font-size:.9em}td,th{padding:2px 8px;border-bottom:1px solid #eee;text-align:left}"
    "td.n,th.n{text-align:right}tr.total td{border-bottom:1px solid #999;font-style:italic}"
    "tr.look td{color:#b3261e}svg text{font-size:10px;fill:#444}";

// What the page keeps of a day: its figures and, when it needs a look,
// what is wrong in words.
struct Kept_Day {
  Day_Figures figures;
  // Empty when the day needs no look. The chart's marker, the list of days and the red table rows
  // all go by this emptiness, not by the state.
  std::string note;
};

// What is wrong with one settlement file of a day, or nothing.
std::string file_Note(const char* company, const File_Check& file) {
  // The checks go from absent to unreadable to different, so the content is quoted only from a
  // file that was read. A matching file gives an empty string, which look_Note skips.
  std::string name = "the " + std::string(company) + " file " + file.name;
  if (!file.present) return name + " is missing";
  if (!file.readable) return name + " cannot be read";
  if (file.matches()) return "";
  return name + " says " + file.content + ", the recomputation " + file.expected;
}

// The words for a day that needs a look.
std::string look_Note(const Day_Figures& day, const Settlement_Check& files) {
  // The first three states concern the day as a whole and return a finished sentence without
  // touching `files`. The other states are explained file by file, so a day with one missing and
  // one different file gets both reasons.
  std::string date = date_Text(day.date);
  switch (day.state) {
    case Day_State::Unreadable:
      return transit::daily_Log_Name(date) + " cannot be read: the day is left out of the totals.";
    case Day_State::No_Log:
      return "There is no " + transit::daily_Log_Name(date) +
             " and no settlement file: a day without tags that the server did not settle, or a log that is gone.";
    case Day_State::Not_Settled:
      return "The day has not been settled: " + how_To_Settle(date) + ".";
    default:
      break;
  }
  std::string note;
  for (const std::string& part : {file_Note("bus", files.bus), file_Note("metro", files.metro)}) {
    if (part.empty()) continue;
    // The first part gets a capital by ASCII arithmetic, which works because file_Note starts its
    // text with a lower-case "the". A second part follows after a semicolon: "The bus file ... is
    // missing; the metro file ... cannot be read."
    note += note.empty() ? std::string(1, static_cast<char>(part[0] - 'a' + 'A')) + part.substr(1) : "; " + part;
  }
  return note + ".";
}

std::string mm_Dd(std::int32_t date) {
  char text[8];
  // For 20150203, dividing by 100 gives 201502, whose last two digits are the month 02; the last
  // two digits of the date itself are the day 03. The result is "02-03".
  std::snprintf(text, sizeof text, "%02d-%02d", static_cast<int>(date / 100 % 100), static_cast<int>(date % 100));
  return text;
}

class Statement_Html final : public Statement_Writer {
 public:
  explicit Statement_Html(Buffered& out) : out_(out) {}

  // Nothing can be written yet: the top of the page already shows the period's totals, which are
  // known only in end().
  void begin(const Period&) override {}

  void day(const Day_Figures& day, const Settlement_Check& files) override {
    // The note is worded now because the settlement files are at hand only during this call;
    // afterwards just the text is kept.
    days_.push_back({day, needs_Look(day.state) ? look_Note(day, files) : std::string()});
  }

  void end(const Period& period) override {
    std::string title = "Statement of " + html_Escape(period_Words(date_Text(period.from), date_Text(period.to)));
    out_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << title
         << "</title>\n<style>" << kPage_Style << kStyle << "</style>\n</head>\n<body>\n<h1>" << title << "</h1>\n<p>"
         << period.days << (period.days == 1 ? " day, " : " days, ") << period.tags
         << " tags, each day settled with the server's own arithmetic and checked against its settlement "
            "files.</p>\n<div class=\"figures\">\n";
    figure("Receipts", period.receipts, number(period.tags) + " tags");
    figure("Bus", period.bus.total, "tags on " + days_Text(period.bus.days));
    figure("Metro", period.metro.total, "tags on " + days_Text(period.metro.days));
    figure("Lost to rounding", period.lost, "shares are rounded down");
    figure("Credited to nobody", period.nobody, "tags of no company");
    out_ << "</div>\n<h2>Days</h2>\n";
    chart();
    looks();
    companies(period);
    write_Traffic_Html(out_, period.traffic);
    table();
    out_ << "</body>\n</html>\n";
  }

 private:
  static std::string days_Text(std::int64_t days) { return number(days) + (days == 1 ? " day" : " days"); }

  void figure(const char* label, std::int64_t value, const std::string& note) {
    // The note is escaped, while the label goes out as it is: callers pass plain literals without
    // markup.
    out_ << "<div class=\"figure\"><span>" << label << "</span><b>" << value << "</b><span>" << html_Escape(note)
         << "</span></div>\n";
  }

  // One stacked bar per day: bus at the bottom, then metro, nobody's and
  // the loss, on an axis of the largest day's receipts; a day that needs
  // a look has a marker under its bar. Bars are at most 90 pixels apart,
  // at least 1.
  void chart() {
    constexpr std::int64_t kLeft = 56;
    constexpr std::int64_t kTop = 18;
    constexpr std::int64_t kHeight = 200;
    constexpr std::int64_t kLoss_Pixels = 3;
    std::int64_t largest = 0;
    for (const Kept_Day& kept : days_) {
      const Day_Figures& d = kept.figures;
      largest = std::max(largest, positive(d.bus) + positive(d.metro) + positive(d.nobody) + positive(d.lost));
    }
    Value_Axis axis = value_Axis(largest);
    std::int64_t count = static_cast<std::int64_t>(days_.size());
    std::int64_t pitch = std::clamp<std::int64_t>(880 / std::max<std::int64_t>(count, 1), 1, 90);
    std::int64_t bar_Width = pitch > 4 ? pitch - 2 : pitch;
    std::int64_t label_Every = (44 + pitch - 1) / pitch;
    std::int64_t width = pitch * count;
    std::int64_t base = kTop + kHeight;
    out_ << "<div class=\"chart\"><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << (kLeft + width + 30)
         << "\" height=\"" << (base + 34) << "\" role=\"img\" aria-label=\"receipts per day\">\n";
    svg_Value_Axis(out_, axis, kLeft, width, kTop, kHeight, "units");
    for (std::int64_t i = 0; i < count; ++i) {
      const Kept_Day& kept = days_[static_cast<std::size_t>(i)];
      const Day_Figures& d = kept.figures;
      std::int64_t x = kLeft + i * pitch + (pitch > 4 ? 1 : 0);
      std::string title = date_Text(d.date) + ": " + state_Text(d);
      if (d.counted()) {
        title += "; bus " + number(d.bus) + ", metro " + number(d.metro) + ", lost " + number(d.lost);
        if (d.nobody != 0) title += ", nobody " + number(d.nobody);
      }
      out_ << "<g class=\"day\"><title>" << html_Escape(title) << "</title>";
      std::int64_t y = base;
      auto piece = [&](const char* part, std::int64_t amount) {
        if (amount <= 0) return;
        std::int64_t h = std::max<std::int64_t>(scaled(amount, axis, kHeight), 1);
        y -= h;
        out_ << "<rect class=\"" << part << "\" x=\"" << x << "\" y=\"" << y << "\" width=\"" << bar_Width
             << "\" height=\"" << h << "\"/>";
      };
      piece("bus", d.bus);
      piece("metro", d.metro);
      piece("nobody", d.nobody);
      // A day's loss is a few units beside thousands of receipts: it is drawn
      // at least kLoss_Pixels high and marked above the bar by a triangle,
      // so that it shows at any scale.
      if (d.lost > 0) {
        std::int64_t h = std::max<std::int64_t>(scaled(d.lost, axis, kHeight), kLoss_Pixels);
        y -= h;
        out_ << "<rect class=\"loss\" x=\"" << x << "\" y=\"" << y << "\" width=\"" << bar_Width << "\" height=\"" << h
             << "\"/>";
        std::int64_t half = std::clamp<std::int64_t>(bar_Width / 2, 2, 5);
        out_ << "<path class=\"loss-mark\" d=\"M" << (x + bar_Width / 2 - half) << " " << (y - 10) << "h" << 2 * half
             << "l-" << half << " 8z\"/>";
      }
      // Where there is room: the day's receipts above its bar (and its
      // loss's marker), or, for a day without any, its state.
      if (pitch >= 50) {
        bool empty = y == base;
        std::int64_t above = d.lost > 0 ? 14 : 4;
        out_ << "<text x=\"" << (x + bar_Width / 2) << "\" y=\"" << (y - above) << "\" text-anchor=\"middle\">"
             << (empty ? html_Escape(state_Text(d)) : number(d.receipts)) << "</text>";
      }
      if (!kept.note.empty()) {
        std::int64_t middle = x + bar_Width / 2;
        out_ << "<path class=\"look\" d=\"M" << middle << " " << (base + 2) << "l4 7h-8z\"/>";
      }
      if (i % label_Every == 0) {
        out_ << "<text x=\"" << (x + bar_Width / 2) << "\" y=\"" << (base + 22) << "\" text-anchor=\"middle\">"
             << mm_Dd(d.date) << "</text>";
      }
      out_ << "</g>\n";
    }
    out_ << "</svg></div>\n<p><span class=\"key bus\"></span>bus<span class=\"key metro\"></span>metro"
            "<span class=\"key nobody\"></span>nobody (tags of no company's letter)<span class=\"key loss\"></span>"
            "lost to rounding, marked above its bar<span class=\"key look\" "
            "style=\"background:#d6342c;clip-path:polygon(50% 0,100% 100%,0 "
            "100%)\"></span>needs a look</p>\n";
  }

  void looks() {
    out_ << "<h2>Days that need a look</h2>\n";
    // Counted before anything is listed, so that a period without such days gets a sentence in
    // place of an empty list.
    std::size_t count = 0;
    for (const Kept_Day& kept : days_) count += kept.note.empty() ? 0u : 1u;
    if (count == 0) {
      out_ << "<p class=\"good\">None: every day's settlement files match the recomputation, or the day is quiet "
              "or not due yet.</p>\n";
      return;
    }
    out_ << "<ul>\n";
    for (const Kept_Day& kept : days_) {
      if (kept.note.empty()) continue;
      // The note can quote what a settlement file contains, so it has to be escaped before it
      // enters the page.
      out_ << "<li class=\"bad\"><b>" << date_Text(kept.figures.date) << "</b> "
           << html_Escape(state_Text(kept.figures)) << ": " << html_Escape(kept.note) << "</li>\n";
    }
    out_ << "</ul>\n";
  }

  void companies(const Period& period) {
    out_ << "<h2>Companies</h2>\n<table>\n<tr><th>Company</th><th class=\"n\">Total</th><th class=\"n\">Days with "
            "tags</th><th>Not settled</th><th>Differ</th></tr>\n";
    auto company = [&](const char* name, const Company_Period& c) {
      // The day lists need no escaping: Day_List::text() yields digits, hyphens, commas and
      // spaces, or "none".
      out_ << "<tr><td>" << name << "</td><td class=\"n\">" << c.total << "</td><td class=\"n\">" << c.days
           << "</td><td>" << c.not_Settled.text() << "</td><td>" << c.differ.text() << "</td></tr>\n";
    };
    company("bus", period.bus);
    company("metro", period.metro);
    out_ << "</table>\n";
    if (period.unreadable.size() > 0)
      out_ << "<p class=\"bad\">Logs that cannot be read, left out of the totals: " << period.unreadable.text()
           << ".</p>\n";
  }

  void table() {
    out_ << "<h2>Each day</h2>\n<table>\n<tr><th>Date</th><th>Settlement files</th><th class=\"n\">Tags</th>"
            "<th class=\"n\">Receipts</th><th class=\"n\">Bus</th><th class=\"n\">Metro</th><th class=\"n\">Lost</th>"
            "<th class=\"n\">Nobody</th></tr>\n";
    for (const Kept_Day& kept : days_) {
      const Day_Figures& d = kept.figures;
      out_ << (kept.note.empty() ? "<tr><td>" : "<tr class=\"look\"><td>") << date_Text(d.date) << "</td><td>"
           << html_Escape(state_Text(d)) << "</td>";
      // The order has to follow the header cells above. A day that is not counted shows dashes, so
      // that its zeros are not taken for a day without receipts.
      for (std::int64_t value : {d.tags, d.receipts, d.bus, d.metro, d.lost, d.nobody}) {
        out_ << "<td class=\"n\">";
        if (d.counted())
          out_ << value;
        else
          out_ << "-";
        out_ << "</td>";
      }
      out_ << "</tr>\n";
    }
    out_ << "</table>\n";
  }

  // Keeps the scale in step with piece(), which skips amounts that are not above 0.
  static std::int64_t positive(std::int64_t value) { return std::max<std::int64_t>(value, 0); }

  // Held by reference: the buffer has to outlive this writer.
  Buffered& out_;
  std::vector<Kept_Day> days_;
};

}  // namespace

std::unique_ptr<Statement_Writer> statement_Html_Writer(Buffered& out) { return std::make_unique<Statement_Html>(out); }

}  // namespace report
