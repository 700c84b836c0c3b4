// The fare engine: the tag menu, the fourteen fare rules, the two loaders
// that rebuild the card's and the terminal's state from the trip logs, and
// the selector that picks one fare case per tag.
//
// Console seam: every function that reads or writes the console takes the
// streams it uses; the program passes stdin and stdout.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>

#include "Tag_Journal.h"
#include "Terminal_Records.h"

// What one call of calculator_Selector came to.
enum class Selector_Outcome {
  Tag,           // `result` holds the chosen rule's result
  Clock_Error,   // the clock could not be read, is no real date and
                 // time, or shows 9999-12-31, a day that could never be
                 // settled; the tag was not processed
  Log_Error,     // a trip log is there but could not be read whole; its
                 // error line is shown and the tag was not processed
  End_Of_Input,  // standard input ended while a menu waited
};

struct Selection {
  Selector_Outcome outcome;
  Fare_Result result;
};

// Shows the tag menu on `out` and reads the operator's choice from `in`
// until it is valid. Returns the Tag_Choice (0 to kMetro_Stations), or nothing when `in`
// ends while a menu waits. Flushes `out` before every read.
std::optional<Tag_Choice> board_Info(std::FILE* in = stdin, std::FILE* out = stdout);

// One tag's fare case: menu, clock, both loaders, exactly one fare rule.
// The clock is read once; the result's time is that reading's first 12
// characters, a real date and time (hour 00 to 23, minute 00 to 59) of a
// day that has a day after it (transit::is_Tag_Time).
// Between the menu and the clock the card's lock is taken into `lock`
// (begin_Tag), and left held there for the controller to record the tag
// under; without `lock` it is released on return. A tag left half written
// that cannot be recovered ends the call as Log_Error.
Selection calculator_Selector(std::FILE* in = stdin, std::FILE* out = stdout, transit::Tag_Lock* lock = nullptr);

// Fills `card` (all but `time`) from "./Card_Data.txt", read only, from
// its last three lines; `count` is capped at 3 (see Card_Info). Returns
// false when the log is there but cannot be read whole (see
// card_Data_From).
bool card_Data(Card_Info* card);

// Fills `terminal` from `choice` and counts its lines in the daily log of
// `date`, creating that log empty when it is missing. Writes its messages
// to `out`. A log that cannot be created is reported ("<name> Error...
// \r\n") and counts 0. Returns false, having reported the log the same
// way, when the log is there but cannot be read whole: a symbolic link,
// anything but a regular file, no read permission, a read error.
bool terminal_Data(Terminal_Info* terminal, const char* date, Tag_Choice choice, std::FILE* out = stdout);

// The fourteen fare rules. Each writes its trace line to `out`.
Fare_Result Calculate_Bus_On_Standard(Card_Info card, Terminal_Info terminal, std::FILE* out = stdout);
Fare_Result Calculate_Bus_On_Transfer(Card_Info card, Terminal_Info terminal, std::FILE* out = stdout);
Fare_Result Calculate_Bus_On_Unchecked(Card_Info card, Terminal_Info terminal, std::FILE* out = stdout);
Fare_Result Calculate_Bus_On_Unchecked2(Card_Info card, Terminal_Info terminal, std::FILE* out = stdout);
Fare_Result Calculate_Bus_On_Unchecked3(Card_Info card, Terminal_Info terminal, std::FILE* out = stdout);
Fare_Result Calculate_Metro_On_Standard(Card_Info card, Terminal_Info terminal, std::FILE* out = stdout);
Fare_Result Calculate_Metro_On_Transfer(Card_Info card, Terminal_Info terminal, std::FILE* out = stdout);
Fare_Result Calculate_Metro_On_Unchecked(Card_Info card, Terminal_Info terminal, std::FILE* out = stdout);
Fare_Result Calculate_Metro_On_Unchecked2(Card_Info card, Terminal_Info terminal, std::FILE* out = stdout);
Fare_Result Calculate_Metro_On_Unchecked3(Card_Info card, Terminal_Info terminal, std::FILE* out = stdout);
Fare_Result Calculate_Bus_Off_Standard(Card_Info card, Terminal_Info terminal, std::FILE* out = stdout);
Fare_Result Calculate_Bus_Off_Transfered(Card_Info card, Terminal_Info terminal, std::FILE* out = stdout);
Fare_Result Calculate_Metro_Off_Standard(Card_Info card, Terminal_Info terminal, std::FILE* out = stdout);
Fare_Result Calculate_Metro_Off_Transfered(Card_Info card, Terminal_Info terminal, std::FILE* out = stdout);

// The loaders' scans with the read block size as a parameter, so that tests
// can put line and column boundaries across blocks. card_Data and
// terminal_Data use them with their usual blocks.

// Fills `card` (all but `time`) from the card log at `path`, opened read
// only under the shared lock and read backwards from its end
// (transit::Card_Log_Tail) until its last three lines are in; `count` is
// the log's lines capped at 3. A missing or empty log is a card without
// history. Returns false when the log is there but cannot be read whole: a
// symbolic link, anything but a regular file, no read permission, a read
// error (the card's history is then unknown).
bool card_Data_From(const char* path, Card_Info* card, std::size_t block_Size);

// Reads the open descriptor `fd` from its current position to its end and
// counts the lines whose fifth column begins with `terminal_ID` (a text of
// at most one character) by the terminal's rule
// (transit::count_Terminal_Lines). Returns -1 when a read fails. Does not
// close `fd`.
long long count_Terminal_Tags(int fd, std::string_view terminal_ID, std::size_t block_Size);
