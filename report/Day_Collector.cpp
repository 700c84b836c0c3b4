// What the settlement of a day told the report (see Day_Collector.h).
#include "Day_Collector.h"

#include <cstring>

namespace report {

// Gathers what a day's settlement reports, line by line and journey by journey, into figures,
// table rows and chart bars. Kept lines feed the day's sums and, as asked, the hour and twin
// lists. A journey runs from closing_Begin, through its credits and entries, to closing_End, which
// files the bar built up in between, so the calls must come in that order. The key made here
// leaves byte 15 at zero, because keys are compared whole.
void twin_Key(const Converted_Data& record, char (&key)[24]) {
  std::memset(key, 0, sizeof key);
  std::memcpy(key, record.time, 12);
  key[12] = record.transportation;
  key[13] = record.Terminal_ID[0];
  key[14] = record.Terminal_ID[1];
  std::memcpy(key + 16, &record.on_Board, 4);
  std::memcpy(key + 20, &record.count, 4);
}

bool key_Less(const Day_Line& a, const Day_Line& b) {
  // Bytes are compared, not numbers, so the order serves to bring equal keys together; line
  // numbers then settle ties.
  int order = std::memcmp(a.key, b.key, sizeof a.key);
  return order != 0 ? order < 0 : a.line < b.line;
}

void Day_Collector::kept_Line(std::int64_t line, const Converted_Data& record) {
  ++kept;
  receipts += record.fee;
  traffic.add(record);
  if (wants_.hours) note_Hour(line, record);
  if (wants_.twins) {
    Day_Line day_Line{};
    twin_Key(record, day_Line.key);
    day_Line.line = line;
    day_Line.fee = record.fee;
    day_Lines.push_back(day_Line);
  }
}

void Day_Collector::ignored_Tag(std::int64_t line, const Extracted_Data& tag) {
  ignored.add(line);
  nobody += tag.fee;
}

void Day_Collector::closing_Begin(Closing_Kind kind) {
  ++journeys;
  closing_ = kind;
  // The bar, the earliest line and the share sum belong to one journey; without this reset the
  // last one's amounts would carry over.
  bar_ = Journey_Bar{};
  bar_.journey = journeys;
  earliest_ = 0;
  shares_ = 0;
}

void Day_Collector::direct_Credit(std::int64_t line, const Extracted_Data& tag) {
  credit_Bar(tag.transportation, tag.fee);
  note_Line(line);
  // A direct credit's row has its fee as both paid and share, and stays out of shares_, so the
  // total row's share covers entries only.
  add_Row({Row::Direct, journeys, closing_, tag.transportation, line, line, 0, tag.fee, tag.fee, 0});
}

void Day_Collector::entry(const Settlement_Entry& e) {
  credit_Bar(e.letter, e.share);
  shares_ += e.share;
  note_Line(e.first_Line);
  Row::Kind kind = e.kind == Entry_Kind::Pair ? Row::Pair : Row::Single;
  add_Row({kind, journeys, closing_, e.letter, e.first_Line, e.last_Line, e.weight, e.paid, e.share, 0});
}

void Day_Collector::closing_End(std::int64_t z, std::int64_t y, std::int64_t loss) {
  lost += loss;
  bar_.loss = loss;
  add_Row({Row::Total, journeys, closing_, ' ', 0, 0, y, z, shares_, loss});
  if (!wants_.table) return;
  if (earliest_ > 0 && static_cast<std::size_t>(earliest_) < line_Hours.size())
    bar_.hour = line_Hours[static_cast<std::size_t>(earliest_)];
  // One bar beyond the limit is kept on purpose: the 401st tells the chart to draw hours instead.
  // The hour sums below take in every journey.
  if (bars.size() <= kChart_Journeys) bars.push_back(bar_);
  Journey_Bar& hour = hours[static_cast<std::size_t>(bar_.hour)];
  hour.journey += 1;
  hour.bus += bar_.bus;
  hour.metro += bar_.metro;
  hour.nobody += bar_.nobody;
  hour.loss += bar_.loss;
}

void Day_Collector::note_Hour(std::int64_t line, const Converted_Data& record) {
  std::size_t at = static_cast<std::size_t>(line);
  if (line_Hours.size() <= at) line_Hours.resize(at + 1, 24);
  bool digits = record.time[8] >= '0' && record.time[8] <= '9' && record.time[9] >= '0' && record.time[9] <= '9';
  int hour = digits ? (record.time[8] - '0') * 10 + (record.time[9] - '0') : 24;
  // Time 201412120830 gives 8, while 99 or a non-digit gives 24, which keeps the value a valid
  // index into the 25 hours.
  line_Hours[at] = static_cast<std::uint8_t>(hour < 24 ? hour : 24);
}

void Day_Collector::credit_Bar(char letter, std::int64_t amount) {
  if (letter == 'B')
    bar_.bus += amount;
  else if (letter == 'M')
    bar_.metro += amount;
  else {
    bar_.nobody += amount;
    nobody += amount;
  }
}

}  // namespace report
