// The trip-log line shared by the terminal and the settlement server, the
// in-memory record of one line, and the names of the files through which
// the two programs meet.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// One line of a trip log in memory. Field order is part of the contract
// between the programs' units and must not change.
typedef struct Converted_Data {
  char time[13];        // 12 digits YYYYMMDDHHMM and a terminator
  char transportation;  // 'B' or 'M'
  int on_Board;         // 1 boarding, 0 alighting
  int fee;              // card log: balance after the tag; terminal log: fee
  char Terminal_ID[2];  // the terminal digit and a terminator
  int count;            // card and terminal logs: this terminal's daily count
} CD, *CDPTR;

namespace transit {

inline constexpr const char* kClock_File = "Clock.txt";
inline constexpr const char* kCard_Log = "Card_Data.txt";
// The card log as the card history loader names it: the same file as
// kCard_Log, spelled through the current directory. Both spellings are the
// system's own (the loader's and the writers'), kept apart so that neither
// changes the name a program opens.
inline constexpr const char* kCard_Log_Dotted = "./Card_Data.txt";
inline constexpr const char* kOK_Marker = "OK.txt";
inline constexpr const char* kDaily_Log_Prefix = "Terminal_Data_";
inline constexpr const char* kBus_Settlement_Prefix = "Settled_Bus_Fee_";
inline constexpr const char* kMetro_Settlement_Prefix = "Settled_Metro_Fee_";
inline constexpr const char* kLog_Suffix = ".txt";
// The server's lock file (it holds a lock no file clean-up can remove as
// well).
inline constexpr const char* kServer_Lock = ".settlement_server.lock";
// The journal of a tag being written (see Tag_Journal.h), and what a
// journal kept aside for the operator is named, a number from 1 after it.
inline constexpr const char* kTag_Journal = "Card_Data.journal";
inline constexpr const char* kKept_Journal_Prefix = "Card_Data.journal.kept.";

// Longest trip-log line the writers produce: 12 + 1 + 1 + 1 + 11 + 1 + 11 +
// 1 + 1 + 1 + 11 + 3 characters with 32-bit numbers.
inline constexpr std::size_t kMax_Trip_Line = 64;

// The bytes of the trip-log line for `record`, as the format
// "%s%c%s%c%d%c%d%c%c%c%d \r\n" renders time, ",", the transportation letter
// as a one-letter text, ",", on_Board, ",", fee, ",", the first character of
// Terminal_ID, "_" and count. The time is taken up to its terminator (at
// most 12 characters); a zero Terminal_ID character is written as a zero
// byte, as the format does.
std::string format_Trip_Line(const Converted_Data& record);

// "Terminal_Data_" + date + ".txt", where date is taken up to its first
// terminator and at most 8 characters.
std::string daily_Log_Name(std::string_view date);

// `prefix` + date + ".txt", the date taken up to its first terminator and
// at most 8 characters: the name of a day's log or settlement file.
std::string dated_File_Name(const char* prefix, std::string_view date);

// True when `name`, one path component, is the name of a file that the
// terminal or the server reads or writes: Card_Data.txt, Clock.txt, OK.txt,
// the lock file, the tag journal or one kept aside, or a daily log or
// settlement file of any 8 digits in place of its date (a date that is
// none included), so that nobody else writes over one.
bool is_System_File_Name(std::string_view name);

}  // namespace transit
