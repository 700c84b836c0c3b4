// The fare engine: the tag menu, the fourteen fare rules, the loaders that
// rebuild the card's and the terminal's state from the trip logs, and the
// selector that picks one fare case per tag.
//
// Where things are. calculator_Selector, the entry point that the main loop
// calls once per tag, is the last function of this file; above it, in this
// order: text fields, the log readers' use (the readers themselves, with
// the trip-log line's splitting rules, are in common/Trip_Log_Readers.h),
// the tag menu (board_Info), the fare rules (kRules and apply_Rule), the
// decision tree (choose_Rule and its three branches), then the public
// functions.
//
// One tag's path:
//   board_Info         the operator's choice: 0 the bus, 1 to kMetro_Stations
//                      a station (common/Network.h)
//   Clock.txt          read once; its first 12 characters are the tag's time
//                      and its first 8 the date that names the day's log
//   card_Data          Card_Info from the card log's last three lines and
//                      whether it holds 0, 1, 2 or more lines
//   terminal_Data      Terminal_Info and this terminal's count in the day log
//   choose_Rule        exactly one of the fourteen rules, which prints its
//                      "TYPE" trace line and returns the Fare_Result
//
// The decision, first match wins. "Same day" compares the dates YYYYMMDD;
// N, L and P are the times of now, the card's last and its previous tag.
// There are two windows, each held when the minutes between two times are
// at most its constant: the transfer window, N - L within
// kTransfer_Window_Minutes, and the leg window, L - P within
// kLeg_Window_Minutes. S is kStandard_Fare (common/Fares.h); the other
// fees are the rules' rows of kRules.
//
//   card state                 condition                      bus rule (fee)        metro rule (fee)
//   no line in the card log    -                              On_Standard (S)       On_Standard (S)
//   same day, not on board     last leg the other mode,       On_Transfer (0)       On_Transfer (0)
//                              N - L in the transfer window
//                              otherwise                      On_Standard (S)       On_Standard (S)
//   same day, on board,        L - P in the leg window and    On_Unchecked (1650)   On_Unchecked (1750)
//   more than one line, last   the leg before was by bus
//   leg the other mode: it     (bus) or metro (metro)
//   boards without a tag-off   otherwise                      On_Unchecked2 (1250)  On_Unchecked3 (S)
//   same day, on board,        L - P in the leg window,       Off_Transfered        Off_Transfered
//   otherwise: it alights      previous tag an alighting of   (100 per 240 min,     (300 per step,
//                              the other mode on the last     at most 600)          at most 600)
//                              tag's date
//                              otherwise                      Off_Standard (0)      Off_Standard
//                                                                                   (200 per step
//                                                                                   beyond the first)
//   another day, on board      last leg the other mode        On_Unchecked (1650)   On_Unchecked (1750)
//                              last leg the same mode         On_Unchecked3 (1750)  On_Unchecked2 (1650)
//   another day, not on board  -                              On_Standard (S)       On_Standard (S)
//
// So Unchecked2 and Unchecked3 both mean "boarded while still on board",
// and the suffix only tells which branch found it: on the bus, Unchecked2
// is the same-day case outside the leg window and Unchecked3 the another-day
// case; at the metro it is the other way round. The fee is what the
// settlement server reads back (see kStandard_Fare): below S a transfer
// boarding, exactly S a standard boarding that opens a journey, above it a
// boarding made while still on board.

#include "Calculator_Selector.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "Calendar.h"
#include "Controller.h"
#include "Fares.h"
#include "File_IO.h"
#include "Network.h"
#include "System_Calls.h"
#include "Text.h"
#include "Trip_Log.h"
#include "Trip_Log_Readers.h"

namespace {

using transit::kNew_Card_Balance;
using transit::kStandard_Fare;

// The free-transfer window: a card not on board that boards the other
// transportation at most this many minutes after its last tag (N - L)
// boards free.
constexpr std::int64_t kTransfer_Window_Minutes = 120;
// The leg window: a card on board whose last tag came at most this many
// minutes after the tag before it (L - P) made one leg with it, which the
// supplements and the surcharges of a missed tag-off look at.
constexpr std::int64_t kLeg_Window_Minutes = 120;

// ---------------------------------------------------------------------------
// Text fields

using transit::set_Text;
using transit::text_Of;

// The characters of `text` from position `at` (counted from 0), at most
// `count` of them; empty when the text is shorter.
std::string_view piece_Of(std::string_view text, std::size_t at, std::size_t count) {
  if (at >= text.size()) return {};
  return text.substr(at, count);
}

// 60 x hour + minute of a time text, hour from characters 9 and 10 and minute
// from 11 and 12, each read as a decimal number (no digits give 0).
std::int64_t minutes_Of_Day(std::string_view time) {
  std::int64_t hour = transit::to_Int32(piece_Of(time, 8, 2));
  std::int64_t minute = transit::to_Int32(piece_Of(time, 10, 2));
  return 60 * hour + minute;
}

// ---------------------------------------------------------------------------
// Log readers' use (the readers themselves are in Trip_Log_Readers.h)

// The card log's last three lines lie within a few hundred bytes of its
// end, so its backward read starts with one page.
constexpr std::size_t kCard_Tail_Block = 4096;

void clear_Card(Card_Info* card) {
  card->on_Board = 0;
  card->prev_on_Board = 0;
  card->balance = 0;
  set_Text(card->Terminal_ID, {});
  set_Text(card->last_Tag_Time, {});
  set_Text(card->prev_Tag_Time, {});
  set_Text(card->last_Transportation, {});
  set_Text(card->prev_Transportation, {});
  card->count = 0;
}

// Fills `card` (all but `time`) from the last lines of a card log.
void fill_Card(const transit::Card_Log_Tail& tail, Card_Info* card) {
  int lines = tail.lines();
  if (lines >= 1) {
    const transit::Terminal_Columns& last = tail.columns_From_End(1);
    set_Text(card->last_Tag_Time, text_Of(last.time));
    set_Text(card->last_Transportation, text_Of(last.transportation));
    card->on_Board = last.on_Board;
    card->balance = last.fee;
    set_Text(card->Terminal_ID, text_Of(last.Terminal_ID));
  }
  if (lines >= 2) {
    const transit::Terminal_Columns& previous = tail.columns_From_End(2);
    set_Text(card->prev_Tag_Time, text_Of(previous.time));
    set_Text(card->prev_Transportation, text_Of(previous.transportation));
    card->prev_on_Board = previous.on_Board;
  }
  if (lines >= 3) {
    set_Text(card->prev_Transportation, text_Of(tail.columns_From_End(3).transportation));
  }
  card->count = lines;
}

// ---------------------------------------------------------------------------
// Tag menu

const char kFirst_Menu[] =
    "=================================== \n"
    "Choosing Tag\n"
    "1.Metro \t2.Bus\n"
    "=================================== \n";

// The station menu: each station's number and name, a tab between two.
constexpr transit::Built_Text<512> station_Menu() {
  transit::Built_Text<512> menu;
  menu << "=================================== \n"
       << "Choose Station ? \n";
  for (int station = 1; station <= transit::kMetro_Stations; ++station) {
    menu << transit::terminal_Digit(static_cast<std::size_t>(station)) << ". " << transit::kStation_Names[station - 1]
         << (station < transit::kMetro_Stations ? '\t' : '\n');
  }
  menu << "=================================== \n";
  return menu;
}
constexpr transit::Built_Text<512> kStation_Menu = station_Menu();

using transit::is_Space;

// One white-space separated token of the console: a number when it is an
// optional sign and decimal digits whose value fits an int.
struct Menu_Token {
  bool ended = false;  // no token: the input ended
  bool number = false;
  int value = 0;
};

// Reads and consumes one whole token, however long; the white space that
// ends it is left in the stream.
Menu_Token read_Token(std::FILE* in) {
  int c;
  do {
    c = std::getc(in);
  } while (c != EOF && is_Space(c));
  if (c == EOF) return Menu_Token{true, false, 0};
  constexpr std::int64_t kBeyond = static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 2;
  bool negative = false;
  bool digits = false;
  bool well_Formed = true;
  std::int64_t value = 0;
  for (std::size_t at = 0; c != EOF && !is_Space(c); c = std::getc(in), ++at) {
    if (at == 0 && (c == '+' || c == '-')) {
      negative = c == '-';
      continue;
    }
    if (c < '0' || c > '9') {
      well_Formed = false;
      continue;
    }
    digits = true;
    value = std::min(value * 10 + (c - '0'), kBeyond);
  }
  if (c != EOF) std::ungetc(c, in);
  if (negative) value = -value;
  bool fits = value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
  if (!well_Formed || !digits || !fits) return Menu_Token{false, false, 0};
  return Menu_Token{false, true, static_cast<int>(value)};
}

bool is_Number(const Menu_Token& token, int low, int high) {
  return token.number && token.value >= low && token.value <= high;
}

// ---------------------------------------------------------------------------
// Fare rules

using Fee_Function = int (*)(const Card_Info& card, const Terminal_Info& terminal);

enum Rule_Index {
  kBus_On_Standard,
  kBus_On_Transfer,
  kBus_On_Unchecked,
  kBus_On_Unchecked2,
  kBus_On_Unchecked3,
  kMetro_On_Standard,
  kMetro_On_Transfer,
  kMetro_On_Unchecked,
  kMetro_On_Unchecked2,
  kMetro_On_Unchecked3,
  kBus_Off_Standard,
  kBus_Off_Transfered,
  kMetro_Off_Standard,
  kMetro_Off_Transfered,
  kRule_Count,  // the number of rules, not a rule
};

struct Rule_Spec {
  Rule_Index index;  // the row's own index, checked below
  const char* name;
  int fixed_Fee;
  Fee_Function fee;  // when set, computes the fee in place of fixed_Fee
  bool negates;      // the new on-board flag is the negation of the card's
};

// 100 for every full 240 minutes between the times of day of the card's
// last tag and now (dates ignored), at most 600.
int bus_Time_Supplement(const Card_Info& card, const Terminal_Info&) {
  std::int64_t difference = minutes_Of_Day(text_Of(card.last_Tag_Time)) - minutes_Of_Day(text_Of(card.time));
  std::int64_t fee = difference / 240 * 100;
  if (fee < 0) fee = -fee;
  if (fee > 599) fee = 600;
  return static_cast<int>(fee);
}

// The difference of the numbers of this station and of the terminal of the
// card's last tag.
std::int64_t station_Difference(const Card_Info& card, const Terminal_Info& terminal) {
  std::int64_t here = transit::to_Int32(text_Of(terminal.Terminal_ID));
  std::int64_t there = transit::to_Int32(text_Of(card.Terminal_ID));
  return here > there ? here - there : there - here;
}

// 200 for each step round the loop (transit::loop_Steps) beyond the first;
// a difference beyond the loop, 200 for each.
int metro_Standard_Supplement(const Card_Info& card, const Terminal_Info& terminal) {
  std::int64_t difference = station_Difference(card, terminal);
  std::int64_t steps = transit::loop_Steps(difference);
  if (difference < transit::kMetro_Stations) steps = std::max<std::int64_t>(steps - 1, 0);
  return transit::clamp_To_Int32(steps * 200);
}

// 300 for each step round the loop, at most 600.
int metro_Transfer_Supplement(const Card_Info& card, const Terminal_Info& terminal) {
  std::int64_t fee = transit::loop_Steps(station_Difference(card, terminal)) * 300;
  return static_cast<int>(fee > 599 ? 600 : fee);
}

constexpr Rule_Spec kRules[] = {
    {kBus_On_Standard, "Calculate_Bus_On_Standard", kStandard_Fare, nullptr, true},
    {kBus_On_Transfer, "Calculate_Bus_On_Transfer", 0, nullptr, true},
    {kBus_On_Unchecked, "Calculate_Bus_On_Unchecked", 1650, nullptr, false},
    {kBus_On_Unchecked2, "Calculate_Bus_On_Unchecked2", 1250, nullptr, false},
    {kBus_On_Unchecked3, "Calculate_Bus_On_Unchecked3", 1750, nullptr, false},
    {kMetro_On_Standard, "Calculate_Metro_On_Standard", kStandard_Fare, nullptr, true},
    {kMetro_On_Transfer, "Calculate_Metro_On_Transfer", 0, nullptr, true},
    {kMetro_On_Unchecked, "Calculate_Metro_On_Unchecked", 1750, nullptr, false},
    {kMetro_On_Unchecked2, "Calculate_Metro_On_Unchecked2", 1650, nullptr, false},
    {kMetro_On_Unchecked3, "Calculate_Metro_On_Unchecked3", kStandard_Fare, nullptr, false},
    {kBus_Off_Standard, "Calculate_Bus_Off_Standard", 0, nullptr, true},
    {kBus_Off_Transfered, "Calculate_Bus_Off_Transfered", 0, bus_Time_Supplement, true},
    {kMetro_Off_Standard, "Calculate_Metro_Off_Standard", 0, metro_Standard_Supplement, true},
    {kMetro_Off_Transfered, "Calculate_Metro_Off_Transfered", 0, metro_Transfer_Supplement, true},
};

// Each row sits at its own index, and there is one row per rule: a table
// edited out of order does not compile.
constexpr bool rows_At_Their_Index() {
  for (std::size_t i = 0; i < std::size(kRules); ++i) {
    if (static_cast<std::size_t>(kRules[i].index) != i) return false;
  }
  return true;
}
static_assert(std::size(kRules) == kRule_Count, "one row per rule");
static_assert(rows_At_Their_Index(), "each row at its rule's index");

// Fills the result of one tag under `rule` and writes the rule's trace line.
Fare_Result apply_Rule(Rule_Index index, const Card_Info& card, const Terminal_Info& terminal, std::FILE* out) {
  const Rule_Spec& rule = kRules[index];
  Fare_Result result{};
  int fee = rule.fee != nullptr ? rule.fee(card, terminal) : rule.fixed_Fee;
  set_Text(result.time, text_Of(card.time));
  set_Text(result.transportation, text_Of(terminal.transportation));
  result.on_Board = rule.negates ? (card.on_Board == 0 ? 1 : 0) : card.on_Board;
  result.balance = card.balance;
  result.fee = fee;
  result.remaining = transit::saturating_Sub(card.balance, fee);
  set_Text(result.Terminal_ID, text_Of(terminal.Terminal_ID));
  result.count = terminal.count;
  std::fprintf(out, "\n TYPE: <<%s>> \n", rule.name);
  return result;
}

// ---------------------------------------------------------------------------
// Fare case selector

using Rule = Fare_Result (*)(Card_Info card, Terminal_Info terminal, std::FILE* out);

// The date part (up to 8 characters) of a time text.
std::string_view day_Of(std::string_view time) { return time.substr(0, std::min<std::size_t>(time.size(), 8)); }

// Minutes from `earlier` to `later`: elapsed minutes when both are valid
// timestamps, otherwise the difference of their times of day.
std::int64_t window(std::string_view later, std::string_view earlier) {
  std::optional<std::int64_t> later_Minutes = transit::timestamp_Minutes(later);
  std::optional<std::int64_t> earlier_Minutes = transit::timestamp_Minutes(earlier);
  if (later_Minutes && earlier_Minutes) return *later_Minutes - *earlier_Minutes;
  return minutes_Of_Day(later) - minutes_Of_Day(earlier);
}

// A card not on board boards on the day of its last tag.
Rule boarding_Same_Day(const Card_Info& card, bool bus) {
  bool in_Window = window(text_Of(card.time), text_Of(card.last_Tag_Time)) <= kTransfer_Window_Minutes;
  std::string_view last = text_Of(card.last_Transportation);
  if (bus) return last == "M" && in_Window ? Calculate_Bus_On_Transfer : Calculate_Bus_On_Standard;
  return last == "B" && in_Window ? Calculate_Metro_On_Transfer : Calculate_Metro_On_Standard;
}

// A card on board is tagged on the day of its last tag: it alights, or it
// boards the other transportation without having tagged off.
Rule on_Board_Same_Day(const Card_Info& card, const Terminal_Info& terminal, bool bus) {
  std::string_view last = text_Of(card.last_Transportation);
  std::string_view previous = text_Of(card.prev_Transportation);
  bool in_Window = window(text_Of(card.last_Tag_Time), text_Of(card.prev_Tag_Time)) <= kLeg_Window_Minutes;
  bool boards_Other = card.count > 1 && last != text_Of(terminal.transportation);
  if (boards_Other && bus)
    return in_Window && previous == "B" ? Calculate_Bus_On_Unchecked : Calculate_Bus_On_Unchecked2;
  if (boards_Other) return in_Window && previous == "M" ? Calculate_Metro_On_Unchecked : Calculate_Metro_On_Unchecked3;
  bool transfer_Leg = in_Window && card.prev_on_Board != 1 &&
                      day_Of(text_Of(card.last_Tag_Time)) == day_Of(text_Of(card.prev_Tag_Time));
  if (bus) return transfer_Leg && previous == "M" ? Calculate_Bus_Off_Transfered : Calculate_Bus_Off_Standard;
  return transfer_Leg && previous == "B" ? Calculate_Metro_Off_Transfered : Calculate_Metro_Off_Standard;
}

// The card's last tag was on another day.
Rule another_Day(const Card_Info& card, bool bus) {
  std::string_view last = text_Of(card.last_Transportation);
  if (bus && card.on_Board == 1) return last == "M" ? Calculate_Bus_On_Unchecked : Calculate_Bus_On_Unchecked3;
  if (bus) return Calculate_Bus_On_Standard;
  if (card.on_Board == 1) return last == "B" ? Calculate_Metro_On_Unchecked : Calculate_Metro_On_Unchecked2;
  return Calculate_Metro_On_Standard;
}

// The fare case of a card with history.
Rule choose_Rule(const Card_Info& card, const Terminal_Info& terminal) {
  bool bus = text_Of(terminal.transportation) == "B";
  if (day_Of(text_Of(card.last_Tag_Time)) != day_Of(text_Of(card.time))) return another_Day(card, bus);
  if (card.on_Board == 0) return boarding_Same_Day(card, bus);
  return on_Board_Same_Day(card, terminal, bus);
}

struct Terminal_Identity {
  char transportation[2];
  char Terminal_ID[2];
};

// The identity of each terminal by its Tag_Choice: the bus, then the
// stations.
constexpr std::array<Terminal_Identity, transit::kTerminals> identities() {
  std::array<Terminal_Identity, transit::kTerminals> identities{};
  for (std::size_t terminal = 0; terminal < transit::kTerminals; ++terminal)
    identities[terminal] = {{terminal == 0 ? 'B' : 'M', '\0'}, {transit::terminal_Digit(terminal), '\0'}};
  return identities;
}
constexpr std::array<Terminal_Identity, transit::kTerminals> kIdentities = identities();

// "잘못 입력" (wrong input) in CP949, and its line feed.
constexpr char kWrong_Input[] = "\xC0\xDF\xB8\xF8 \xC0\xD4\xB7\xC2\n";

}  // namespace

// ---------------------------------------------------------------------------

std::optional<Tag_Choice> board_Info(std::FILE* in, std::FILE* out) {
  for (;;) {
    std::fputs(kFirst_Menu, out);
    std::fflush(out);
    Menu_Token kind = read_Token(in);
    if (kind.ended) return std::nullopt;
    if (is_Number(kind, 2, 2)) return 0;
    if (!is_Number(kind, 1, 1)) {
      std::fputs("Warning, Try again.\n", out);
      continue;
    }
    std::fputs(kStation_Menu.c_str(), out);
    std::fflush(out);
    Menu_Token station = read_Token(in);
    if (station.ended) return std::nullopt;
    if (is_Number(station, 1, transit::kMetro_Stations)) return station.value;
    std::fputs("Put the right input.\n", out);
  }
}

bool card_Data_From(const char* path, Card_Info* card, std::size_t block_Size) {
  clear_Card(card);
  int fd = -1;
  transit::Open_Status status = transit::open_Regular(path, fd, O_NOFOLLOW);
  if (status == transit::Open_Status::Missing) return true;
  if (status != transit::Open_Status::Opened) return false;
  transit::lock_Shared(fd);
  transit::Card_Log_Tail tail;
  transit::Read_Status read = tail.read(fd, block_Size);
  transit::os::close(fd);
  if (read != transit::Read_Status::Whole) return false;
  fill_Card(tail, card);
  return true;
}

bool card_Data(Card_Info* card) { return card_Data_From(transit::kCard_Log_Dotted, card, kCard_Tail_Block); }

long long count_Terminal_Tags(int fd, std::string_view terminal_ID, std::size_t block_Size) {
  long long matches = 0;
  if (transit::count_Terminal_Lines(fd, terminal_ID, block_Size, matches) != transit::Read_Status::Whole) return -1;
  return matches;
}

bool terminal_Data(Terminal_Info* terminal, const char* date, Tag_Choice choice, std::FILE* out) {
  terminal->count = 0;
  set_Text(terminal->transportation, {});
  set_Text(terminal->Terminal_ID, {});
  if (choice >= 0 && static_cast<std::size_t>(choice) < transit::kTerminals) {
    const Terminal_Identity& identity = kIdentities[static_cast<std::size_t>(choice)];
    set_Text(terminal->transportation, identity.transportation);
    set_Text(terminal->Terminal_ID, identity.Terminal_ID);
  } else {
    std::fputs(kWrong_Input, out);
  }
  std::string name = transit::daily_Log_Name(std::string_view(date, ::strnlen(date, 8)));
  std::string path = "./" + name;
  int fd = -1;
  transit::Open_Status status = transit::open_Regular(path.c_str(), fd, O_NOFOLLOW);
  // A missing log is created empty, but for a settled day, whose tag is
  // refused. One that cannot be created holds no tag to count; the writer
  // will report it again.
  if (status == transit::Open_Status::Missing && transit::is_Day_Settled(std::string_view(date, ::strnlen(date, 8)))) {
    return true;
  }
  if (status == transit::Open_Status::Missing) {
    if (!transit::ensure_Exists(path.c_str())) {
      report_File_Error(name, out);
      return true;
    }
    status = transit::open_Regular(path.c_str(), fd, O_NOFOLLOW);
    if (status == transit::Open_Status::Missing) return true;  // removed again at once
  }
  long long count = -1;
  if (status == transit::Open_Status::Opened) {
    transit::lock_Shared(fd);
    count = count_Terminal_Tags(fd, text_Of(terminal->Terminal_ID), transit::kLog_Read_Block);
    transit::os::close(fd);
  }
  if (count < 0) {
    report_File_Error(name, out);
    return false;
  }
  terminal->count = transit::clamp_To_Int32(count);
  return true;
}

Fare_Result Calculate_Bus_On_Standard(Card_Info card, Terminal_Info terminal, std::FILE* out) {
  return apply_Rule(kBus_On_Standard, card, terminal, out);
}
Fare_Result Calculate_Bus_On_Transfer(Card_Info card, Terminal_Info terminal, std::FILE* out) {
  return apply_Rule(kBus_On_Transfer, card, terminal, out);
}
Fare_Result Calculate_Bus_On_Unchecked(Card_Info card, Terminal_Info terminal, std::FILE* out) {
  return apply_Rule(kBus_On_Unchecked, card, terminal, out);
}
Fare_Result Calculate_Bus_On_Unchecked2(Card_Info card, Terminal_Info terminal, std::FILE* out) {
  return apply_Rule(kBus_On_Unchecked2, card, terminal, out);
}
Fare_Result Calculate_Bus_On_Unchecked3(Card_Info card, Terminal_Info terminal, std::FILE* out) {
  return apply_Rule(kBus_On_Unchecked3, card, terminal, out);
}
Fare_Result Calculate_Metro_On_Standard(Card_Info card, Terminal_Info terminal, std::FILE* out) {
  return apply_Rule(kMetro_On_Standard, card, terminal, out);
}
Fare_Result Calculate_Metro_On_Transfer(Card_Info card, Terminal_Info terminal, std::FILE* out) {
  return apply_Rule(kMetro_On_Transfer, card, terminal, out);
}
Fare_Result Calculate_Metro_On_Unchecked(Card_Info card, Terminal_Info terminal, std::FILE* out) {
  return apply_Rule(kMetro_On_Unchecked, card, terminal, out);
}
Fare_Result Calculate_Metro_On_Unchecked2(Card_Info card, Terminal_Info terminal, std::FILE* out) {
  return apply_Rule(kMetro_On_Unchecked2, card, terminal, out);
}
Fare_Result Calculate_Metro_On_Unchecked3(Card_Info card, Terminal_Info terminal, std::FILE* out) {
  return apply_Rule(kMetro_On_Unchecked3, card, terminal, out);
}
Fare_Result Calculate_Bus_Off_Standard(Card_Info card, Terminal_Info terminal, std::FILE* out) {
  return apply_Rule(kBus_Off_Standard, card, terminal, out);
}
Fare_Result Calculate_Bus_Off_Transfered(Card_Info card, Terminal_Info terminal, std::FILE* out) {
  return apply_Rule(kBus_Off_Transfered, card, terminal, out);
}
Fare_Result Calculate_Metro_Off_Standard(Card_Info card, Terminal_Info terminal, std::FILE* out) {
  return apply_Rule(kMetro_Off_Standard, card, terminal, out);
}
Fare_Result Calculate_Metro_Off_Transfered(Card_Info card, Terminal_Info terminal, std::FILE* out) {
  return apply_Rule(kMetro_Off_Transfered, card, terminal, out);
}

Selection calculator_Selector(std::FILE* in, std::FILE* out, transit::Tag_Lock* lock) {
  Selection selection{Selector_Outcome::End_Of_Input, Fare_Result{}};
  std::optional<Tag_Choice> choice = board_Info(in, out);
  if (!choice) return selection;

  // The card's lock from here to the end of the tag: the clock and the
  // card's state are read, and the tag priced, while no other terminal can
  // record a tag of the card. A tag that a crash left half written is
  // recovered first.
  transit::Tag_Lock own_Lock;
  if (lock == nullptr) lock = &own_Lock;
  if (!begin_Tag(*lock, out)) {
    selection.outcome = Selector_Outcome::Log_Error;
    return selection;
  }

  // The one reading of the clock for this tag: the tag's time, from which
  // the writers and the gate also take the day. A day with no day after it
  // (9999-12-31) could never be settled, so it is no time for a tag.
  std::string clock;
  bool read = transit::read_Prefix(transit::kClock_File, 13, true, clock);
  if (!read || !transit::is_Tag_Time(std::string_view(clock).substr(0, 12))) {
    report_File_Error(transit::kClock_File, out);
    selection.outcome = Selector_Outcome::Clock_Error;
    return selection;
  }
  std::string_view echoed = std::string_view(clock).substr(0, clock.find('\0'));
  std::fputs("<CLOCK: ", out);
  std::fwrite(echoed.data(), 1, echoed.size(), out);
  std::fputs(" >> \n", out);
  char now[13];
  set_Text(now, std::string_view(clock).substr(0, 12));
  char date[9];
  set_Text(date, std::string_view(clock).substr(0, 8));

  // A log that is there but cannot be read whole stops the tag before any
  // rule: its error line, nothing charged, nothing written.
  selection.outcome = Selector_Outcome::Log_Error;
  Card_Info card{};
  if (!card_Data(&card)) {
    report_File_Error(transit::kCard_Log, out);
    return selection;
  }
  Terminal_Info terminal{};
  if (!terminal_Data(&terminal, date, *choice, out)) return selection;
  set_Text(card.time, text_Of(now));
  if (terminal.count == 0) set_Text(terminal.transportation, *choice == 0 ? "B" : "M");

  Rule rule;
  if (card.count == 0) {
    card.on_Board = 0;
    card.balance = kNew_Card_Balance;
    set_Text(terminal.transportation, *choice == 0 ? "B" : "M");
    rule = *choice == 0 ? Calculate_Bus_On_Standard : Calculate_Metro_On_Standard;
  } else {
    rule = choose_Rule(card, terminal);
  }
  selection.result = rule(card, terminal, out);
  selection.outcome = Selector_Outcome::Tag;
  return selection;
}
