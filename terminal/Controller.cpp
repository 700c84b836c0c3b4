// What becomes of a tag once its fare is known (see Controller.h).
#include "Controller.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "Calendar.h"
#include "File_IO.h"
#include "Network.h"
#include "Tag_Journal.h"
#include "Text.h"

const char* const kCommand_Wait = "Wait";
const char* const kCommand_Correct = "Correct";
const char* const kCommand_Warning = "Warning";

namespace {

// The highest balance at which a free boarding is still refused.
constexpr int kMetro_Free_Boarding_Floor = 600;
constexpr int kBus_Free_Boarding_Floor = 700;

// The date part of a tag's time is its first 8 characters.
constexpr std::size_t kDate_Length = 8;

// The warning box, in CP949: lines 1 to 5 end with CR and LF, line 6 has no
// line end.
constexpr const char kWarning_Box[] =
    "\xA6\xA3"
    "\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1"
    "\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1"
    "\xA6\xA4\r\n"
    "\xA6\xA2WARNING!  WARNING!  WARNING!  WARNING!\xA6\xA2\r\n"
    "\xA6\xA2!!!!!!!!SETTLEMENT IS NOT READY!!!!!!!\xA6\xA2\r\n"
    "\xA6\xA2!!!!!!!!!!!!!TERMINATING!!!!!!!!!!!!!!\xA6\xA2\r\n"
    "\xA6\xA2!!!!!PLEASE CHECK 'OK.txt' file!!!!!!!\xA6\xA2\r\n"
    "\xA6\xA6"
    "\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1"
    "\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1\xA6\xA1"
    "\xA6\xA5";

// True when the two-character field holds exactly the one-letter text of
// `letter`.
bool is_Code(const char (&field)[2], char letter) { return field[0] == letter && field[1] == '\0'; }

// True for a boarding that costs nothing (a transfer boarding) at the
// transportation `letter` whose balance is at most `floor`.
bool is_Refused_Free_Boarding(const Fare_Result& result, char letter, int floor) {
  return result.on_Board == 1 && result.fee == 0 && is_Code(result.transportation, letter) && result.remaining <= floor;
}

// True when the tag must be refused for want of money.
bool is_Refused(const Fare_Result& result) {
  if (result.remaining < 0) return true;
  if (is_Refused_Free_Boarding(result, 'M', kMetro_Free_Boarding_Floor)) return true;
  return is_Refused_Free_Boarding(result, 'B', kBus_Free_Boarding_Floor);
}

// The date of the tag time `time` (a 13-character field), up to its
// terminator.
std::string_view date_Of(const char (&time)[13]) { return std::string_view(time, ::strnlen(time, kDate_Length)); }

// The daily log's name for the tag's `date`, or nothing (having reported
// the clock) when that is no real date.
bool daily_Log_Of(std::string_view date, std::string& name, std::FILE* out) {
  if (!transit::is_Valid_Date_Text(date)) {
    report_File_Error(transit::kClock_File, out);
    return false;
  }
  name = transit::daily_Log_Name(date);
  return true;
}

// The record of one log line for `result`, with `amount` in its amount
// column.
Converted_Data convert(const Fare_Result& result, int amount) {
  Converted_Data record{};
  transit::set_Text(record.time, transit::text_Of(result.time));
  record.transportation = result.transportation[0];
  record.on_Board = result.on_Board;
  record.fee = amount;
  record.Terminal_ID[0] = result.Terminal_ID[0];
  record.Terminal_ID[1] = result.Terminal_ID[1];
  record.count = result.count;
  return record;
}

// Appends the line of `record`, its count already raised, to the log
// `name` in one write, keeping the log's lock in `held` when given; reports
// the log when it cannot be opened or the write fails (the log then keeps
// no part of the line).
bool append_Line(const std::string& name, const Converted_Data& record, std::FILE* out,
                 transit::Held_Append* held = nullptr) {
  transit::Held_Append own;
  transit::Held_Append& append = held != nullptr ? *held : own;
  if (append.append(name.c_str(), transit::format_Trip_Line(record), true)) return true;
  report_File_Error(name, out);
  return false;
}

bool is_Terminal_Digit(char id) { return transit::is_Terminal_Digit(id); }

}  // namespace

void report_File_Error(std::string_view name, std::FILE* out) {
  std::fwrite(name.data(), 1, name.size(), out);
  std::fputs(" Error... \r\n", out);
}

// Shows `signal` on the display (the console `out`). Commands are told
// apart by the identity of their constant; any other writes an error line.
void HardWare_Interface(HardWare_Signal signal, std::FILE* out) {
  if (signal.command == kCommand_Wait) return;
  if (signal.command == kCommand_Correct) {
    std::fprintf(out, "FEE : %d\r\n", signal.fee);
    std::fprintf(out, "CARD BALANCE : %d\r\n", signal.remaining);
    return;
  }
  if (signal.command == kCommand_Warning) {
    std::fputs("NOT ENOUGH MONEY.\r\n", out);
    return;
  }
  std::fputs("Print Error!! \r\n", out);
}

// Sends the "Wait" command, which shows nothing: the display's idle state
// while the controller decides, kept as a command of its own so that a real
// display could show it.
void Wait(Fare_Result result, std::FILE* out) {
  HardWare_Interface(HardWare_Signal{kCommand_Wait, result.fee, result.remaining}, out);
}

// Shows the fee and the balance after the tag.
void Print_Result(Fare_Result result, std::FILE* out) {
  HardWare_Interface(HardWare_Signal{kCommand_Correct, result.fee, result.remaining}, out);
}

// Shows the refusal line.
void Print_Warning(Fare_Result result, std::FILE* out) {
  HardWare_Interface(HardWare_Signal{kCommand_Warning, result.fee, result.remaining}, out);
}

namespace {

// The line of the tag for the card log (the balance after it) and for the
// day log (its fee), each with the count raised by 1, as the writers make
// them.
Converted_Data card_Line_Of(const Fare_Result& result) {
  Converted_Data record = convert(result, result.remaining);
  record.count = transit::saturating_Add(record.count, 1);
  return record;
}

Converted_Data day_Line_Of(const Fare_Result& result) {
  Converted_Data record = convert(result, result.fee);
  record.count = transit::saturating_Add(record.count, 1);
  return record;
}

// Why the day's line of an accepted tag cannot be written, found before
// anything is: the line's error, shown where the writer would show it.
enum class Day_Log_State { Ready, Bad_Date, Bad_Terminal, Unwritable };

}  // namespace

// Decides one tag: refuses it (one line, no file written) when the balance
// after the fee is negative or a free boarding leaves at most 600 at the
// metro or 700 on the bus; otherwise passes the settlement gate (which may
// end the program) and records the tag in both logs or in neither, as one
// transaction under the card's lock (`lock`, or one taken here), in the
// steps W2 to W7 of Tag_Journal.cpp:
//   1. a tag whose day has been settled is refused ("DAY <date> IS
//      SETTLED. TAG REFUSED.\r\n"), before any file is created;
//   2. both logs are opened and locked, card log first, and the bytes and
//      offsets of both lines fixed;
//   3. fee and balance are shown;
//   4. the intent record (both lines) is written to the journal and synced;
//   5. the card line is written and synced, the bus shows the day log's
//      name, the day line is written and synced;
//   6. the journal is emptied.
// A day line that cannot be written takes the card line back. When that
// take-back (or the card log's own, after a card line that failed) cannot
// be made, the journal keeps the record and the console says so ("TAG
// <time> NOT TAKEN BACK YET: THE NEXT TAG FINISHES IT \r\n"): the next tag,
// the next start of a terminal or the server's midnight finishes the job
// from it, as after a crash between 4 and 6 (begin_Tag).
void Controller(Fare_Result result, std::FILE* out, transit::Tag_Lock* lock) {
  Wait(result, out);
  if (is_Refused(result)) {
    Print_Warning(result, out);
    return;
  }
  Check_Settlement(result, out);
  transit::Tag_Lock own_Lock;
  if (lock == nullptr || !lock->held()) {
    lock = &own_Lock;
    if (!begin_Tag(own_Lock, out)) return;
  }

  Converted_Data card_Record = card_Line_Of(result);
  Converted_Data day_Record = day_Line_Of(result);
  std::string_view date = date_Of(result.time);
  Day_Log_State day_State = Day_Log_State::Ready;
  if (!transit::is_Valid_Date_Text(date)) {
    day_State = Day_Log_State::Bad_Date;
  } else if (!is_Terminal_Digit(day_Record.Terminal_ID[0])) {
    day_State = Day_Log_State::Bad_Terminal;
  }
  // Under the card's lock, which the server holds from before it reads the
  // day until its settlement files are in place: a tag that gets here
  // first is in the day's settlement, one that comes after is refused.
  if (day_State == Day_Log_State::Ready && transit::is_Day_Settled(date)) {
    std::fputs("DAY ", out);
    std::fwrite(date.data(), 1, date.size(), out);
    std::fputs(" IS SETTLED. TAG REFUSED.\r\n", out);
    return;
  }

  transit::Held_Append card;
  transit::Held_Append day;
  bool card_Ready = card.prepare(transit::kCard_Log, transit::format_Trip_Line(card_Record), true);
  std::string day_Name;
  if (day_State == Day_Log_State::Ready) {
    day_Name = transit::daily_Log_Name(date);
    if (card_Ready && !day.prepare(day_Name.c_str(), transit::format_Trip_Line(day_Record), true)) {
      day_State = Day_Log_State::Unwritable;
    }
  }

  Print_Result(result, out);
  if (!card_Ready) {
    report_File_Error(transit::kCard_Log, out);
    return;
  }
  if (day_State == Day_Log_State::Bad_Date) {
    report_File_Error(transit::kClock_File, out);
    return;
  }
  if (day_State == Day_Log_State::Bad_Terminal) {
    std::fputs("Terminal_ID Error!!! \r\n", out);
    return;
  }
  if (day_State == Day_Log_State::Unwritable) {
    if (day_Record.Terminal_ID[0] == '0') std::fputs(day_Name.c_str(), out);
    report_File_Error(day_Name, out);
    return;
  }

  std::string time(transit::text_Of(result.time));
  transit::Tag_Intent intent{
      time, {transit::kCard_Log, card.offset(), card.bytes()}, {day_Name, day.offset(), day.bytes()}};
  if (!transit::write_Intent(intent)) {
    report_File_Error(transit::kTag_Journal, out);
    return;
  }
  // Whether the logs hold the tag whole or not at all, every change synced.
  bool whole_Or_Undone = true;
  if (!card.commit(true)) {
    report_File_Error(transit::kCard_Log, out);
    whole_Or_Undone = card.undone();
  } else {
    if (day_Record.Terminal_ID[0] == '0') std::fputs(day_Name.c_str(), out);
    if (!day.commit(true)) {
      whole_Or_Undone = day.undone() && card.take_Back();
      report_File_Error(day_Name, out);
    }
  }
  day.release();
  card.release();
  if (!whole_Or_Undone) {
    std::fputs(("TAG " + time + " NOT TAKEN BACK YET: THE NEXT TAG FINISHES IT \r\n").c_str(), out);
    return;
  }
  (void)transit::clear_Intent();
}

void show_Recovery(const transit::Recovery_Report& report, std::FILE* out) {
  transit::report_Recovery(report, " \r\n", out);
}

bool begin_Tag(transit::Tag_Lock& lock, std::FILE* out) {
  (void)lock.acquire();
  transit::Recovery_Report report = transit::recover_Tag(transit::Recoverer::Terminal);
  show_Recovery(report, out);
  if (report.outcome == transit::Recovery::Failed || report.outcome == transit::Recovery::Deferred) {
    lock.release();
    return false;
  }
  return true;
}

// Returns only when OK.txt is a regular file that can be opened for
// reading; its content is never read. Otherwise Settlement_Interface ends
// the program.
void Check_Settlement(Fare_Result result, std::FILE* out) {
  int ready = 0;
  while (ready == 0) {
    int present = transit::can_Read(transit::kOK_Marker) ? 1 : 0;
    ready = Settlement_Interface(present, date_Of(result.time), out);
  }
}

// With `present` 1: makes sure the daily log of `date` exists (reporting
// the clock, and creating nothing, when `date` is no real date) and returns
// 1. With anything else: writes the warning box to `out`, flushes every
// stream and ends the program with exit status 0.
int Settlement_Interface(int present, std::string_view date, std::FILE* out) {
  if (present == 1) {
    std::string name;
    // A settled day's log is not made again: its tag is refused.
    if (daily_Log_Of(date, name, out) && !transit::is_Day_Settled(date)) transit::ensure_Exists(name.c_str());
    return 1;
  }
  std::fwrite(kWarning_Box, 1, sizeof kWarning_Box - 1, out);
  std::fflush(out);
  std::exit(0);
}

// Has the card log receive the tag's line, whose amount is the balance
// after the tag.
bool Check_Card(Fare_Result result, std::FILE* out, transit::Held_Append* held) {
  return Card_Data_Interface(convert(result, result.remaining), out, held);
}

// Has the day's terminal log receive the tag's line, whose amount is the
// fee.
bool Terminal_Record(Fare_Result result, std::FILE* out) {
  return Terminal_Data_Interface(convert(result, result.fee), out);
}

// Appends the line of `record`, its count plus 1, to Card_Data.txt in one
// write; reports the log on `out` when it cannot be opened for appending
// or the write fails.
bool Card_Data_Interface(Converted_Data record, std::FILE* out, transit::Held_Append* held) {
  record.count = transit::saturating_Add(record.count, 1);
  return append_Line(transit::kCard_Log, record, out, held);
}

// Appends the line of `record`, its count plus 1, in one write to the
// daily log named from the date of the record's time. For the bus the
// log's name is first written to `out` with no line end. Reports a time
// that is no real date (as the clock), a terminal id that is no terminal's
// digit (Network.h), or a log that cannot be opened for appending or
// written, and then writes nothing.
bool Terminal_Data_Interface(Converted_Data record, std::FILE* out) {
  std::string name;
  if (!daily_Log_Of(date_Of(record.time), name, out)) return false;
  char id = record.Terminal_ID[0];
  if (!is_Terminal_Digit(id)) {
    std::fputs("Terminal_ID Error!!! \r\n", out);
    return false;
  }
  record.count = transit::saturating_Add(record.count, 1);
  // The bus terminal echoes the name of the log it writes, with no line end;
  // the stations do not. The operator's only sign of which day's log a bus
  // tag went to.
  if (id == '0') std::fputs(name.c_str(), out);
  return append_Line(name, record, out);
}

void ignore_File_Size_Signal() { std::signal(SIGXFSZ, SIG_IGN); }
