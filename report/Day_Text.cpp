// The day's report in text (see Day_Text.h).
#include "Day_Text.h"

#include <cstdio>
#include <string>

#include "Traffic.h"
#include "Trip_Log.h"
#include "Wording.h"

namespace report {

namespace {

// Prints one settled day as plain text from a Day_Report that is already filled in. write_Day_Text
// sets the order: the day's figures, the journey table through text_Row, then text_Reconciliation
// and the traffic section. Rows and figures are formatted into fixed local buffers and then passed
// to the caller's Buffered. Nothing is settled or compared here, so settlement, file check, card
// check and money must all be complete before the call.
void text_Row(Buffered& out, const Row& row) {
  char line[160];
  // A total has no closing, entry, company or lines, so its label takes the width of those four
  // columns and the gaps between them: 10+1+6+1+4+1+15 = 38. Changing one of those widths means
  // changing this one too.
  if (row.kind == Row::Total) {
    std::string label = "total, lost " + number(row.loss);
    std::snprintf(line, sizeof line, "%7s %-38s %9s %9s %9s\n", "", label.c_str(), number(row.weight).c_str(),
                  number(row.paid).c_str(), number(row.share).c_str());
    out << line;
    return;
  }
  std::string lines = number(row.first_Line);
  if (row.kind == Row::Pair) lines.append("-").append(number(row.last_Line));
  // A Direct row leaves the weight cell blank, so that it isn't read as a weight of zero.
  std::string weight = row.kind == Row::Direct ? "" : number(row.weight);
  // The kind indexes kKind_Names directly, so that table must keep the order of Row's kinds.
  std::snprintf(line, sizeof line, "%7s %-10s %-6s %-4s %-15s %9s %9s %9s\n", number(row.journey).c_str(),
                closing_Name(row.closing), kKind_Names[row.kind], console_Letter(row.letter).c_str(), lines.c_str(),
                weight.c_str(), number(row.paid).c_str(), number(row.share).c_str());
  out << line;
}

// The note follows the number with no gap of its own, so a caller that passes one puts the spaces
// in front of it.
void text_Figure(Buffered& out, const char* label, std::int64_t value, const std::string& note) {
  char line[160];
  std::snprintf(line, sizeof line, "%-17s%9s%s\n", label, number(value).c_str(), note.c_str());
  out << line;
}

std::string not_Settled_Advice(const std::string& date) { return "  Not settled: " + how_To_Settle(date) + ".\n"; }

void text_Reconciliation(Buffered& out, const Day_Report& report) {
  char line[400];
  out << "Settlement files\n";
  for (const File_Check* check : {&report.files.bus, &report.files.metro}) {
    std::snprintf(line, sizeof line, "  %-32s%s\n", check->name.c_str(), check->verdict().c_str());
    out << line;
    // The two values are shown just for a file that was read and disagrees; otherwise the verdict
    // above says it all. The content comes from outside the program, hence text_Safe.
    if (check->readable && !check->matches()) {
      out << "    file " << text_Safe(check->content) << "; recomputed " << check->expected << "\n";
    }
  }
  // Open is tested first, so a day that is not yet due is never given the advice to settle it.
  if (report.files.open)
    out << "  Open, " << not_Yet_Due(report.files.clock_Date) << ".\n";
  else if (!report.files.settled())
    out << not_Settled_Advice(report.date);
  out << "\n";
  const Card_Check& card = report.card;
  // Missing is split off before compared(), so that a card log that isn't there and one that can't
  // be read get different messages.
  if (card.status == transit::Open_Status::Missing) {
    out << "Card log Card_Data.txt: not there, not compared\n";
  } else if (!card.compared()) {
    out << "Card log Card_Data.txt: cannot be read, not compared\n";
  } else {
    out << "Card log Card_Data.txt\n";
    out << "  day-log lines without a twin: " << card.day_Lines_Alone.text() << "\n";
    out << "  card lines without a twin: " << card.card_Lines_Alone.text() << "\n";
    if (card.unreadable_Lines.size() > 0)
      out << "  card lines that cannot be read: " << card.unreadable_Lines.text() << "\n";
    if (card.breaks.empty()) out << "  balance chain: unbroken\n";
    for (const Balance_Break& broken : card.breaks) {
      out << "  balance break: card line " << broken.line << " has " << broken.balance << ", expected "
          << broken.expected << "\n";
    }
    // more_Breaks counts the breaks beyond those listed above, so the two together give the full
    // number.
    if (card.more_Breaks > 0) out << "  and " << card.more_Breaks << " more balance breaks\n";
  }
  out << "\nMoney\n";
  const Money& money = report.money;
  auto money_Line = [&](const char* label, std::int64_t value) {
    std::snprintf(line, sizeof line, "  %-24s%9s\n", label, number(value).c_str());
    out << line;
  };
  // Without a card comparison the charged sum has no meaning, so the line is left out instead of
  // showing a figure.
  if (money.card_Compared) money_Line("charged to the card", money.charged);
  money_Line("fees in the day's log", money.fees);
  money_Line("settled to the companies", money.settled);
  money_Line("lost to rounding", money.lost);
  money_Line("credited to nobody", money.nobody);
  out << (money.adds_Up() ? "  These add up.\n" : "  These do not add up.\n");
}

}  // namespace

// report.day is dereferenced at once and must point to the collector that watched this day's
// settlement.
void write_Day_Text(Buffered& out, const Day_Report& report) {
  const Day_Collector& day = *report.day;
  out << "Settlement of " << report.date << "\n";
  out << "Log " << transit::daily_Log_Name(report.date) << ": ";
  // kept includes the ignored lines but not the skipped ones. With 100 kept, 3 skipped and 5
  // ignored, the line says 103 lines, 3 skipped, 5 ignored, 95 settled.
  if (report.log_Missing)
    out << "missing: a day without tags\n";
  else
    out << lines_Count(day.kept + day.skipped.size()) << ": " << day.skipped.size() << " skipped, "
        << day.ignored.size() << " ignored, " << (day.kept - day.ignored.size()) << " settled\n";
  text_Figure(out, "Receipts", day.receipts, "");
  text_Figure(out, "Journeys", day.journeys, "");
  text_Figure(out, "Bus", report.sf.settled_Bus_Fee, "  " + last_Tag_Text(report.sf.time_Bus));
  text_Figure(out, "Metro", report.sf.settled_Metro_Fee, "  " + last_Tag_Text(report.sf.time_Metro));
  text_Figure(out, "Lost to rounding", day.lost, "");
  out << "Ignored lines: " << day.ignored.text() << "\n";
  out << "Skipped lines: " << day.skipped.text() << "\n\n";
  char header[160];
  // These widths repeat those of the row format in text_Row; the columns stay aligned only if both
  // change together.
  std::snprintf(header, sizeof header, "%7s %-10s %-6s %-4s %-15s %9s %9s %9s\n", "Journey", "Closing", "Entry", "Co",
                "Lines", "Weight", "Paid", "Share");
  out << header;
  if (day.journeys == 0) out << "        (no journeys)\n";
  for (const Row& row : day.rows) text_Row(out, row);
  // journeys counts the whole day while the table stops at kTable_Journeys. If that limit were 50,
  // a day of 70 journeys would announce 20 more, and a day of exactly 50 none.
  if (day.journeys > kTable_Journeys) {
    out << "... and " << (day.journeys - kTable_Journeys) << " more journeys; all of them: settlement_report"
        << " --format csv " << report.date << "\n";
  }
  out << "\n";
  text_Reconciliation(out, report);
  out << "\n";
  write_Traffic_Text(out, day.traffic);
}

}  // namespace report
