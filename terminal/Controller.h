// What becomes of a tag once its fare is known: the refusal thresholds,
// the display, the settlement readiness gate and the two trip-log writers.
//
// Console seam: every function that writes the console takes the stream it
// uses; the program passes stdout.
#pragma once

#include <cstdio>
#include <string_view>

#include "File_IO.h"
#include "Tag_Journal.h"
#include "Terminal_Records.h"
#include "Trip_Log.h"

// One command to the display. The display tells the commands apart by the
// identity of the constant `command` points to.
struct HardWare_Signal {
  const char* command;
  int fee;
  int remaining;
};

extern const char* const kCommand_Wait;
extern const char* const kCommand_Correct;
extern const char* const kCommand_Warning;

// Decides and records one tag (see Controller.cpp). `lock`, when it is
// held, is the card's lock that the tag's pricing was done under; without
// one the controller takes the lock itself.
void Controller(Fare_Result result, std::FILE* out = stdout, transit::Tag_Lock* lock = nullptr);

// Starts a tag's transaction: takes the card's lock (waiting for another
// terminal's tag to end) and recovers the tag that a crash may have left
// half written, writing its lines (transit::report_Recovery) to `out` when
// it found one. Returns false, holding nothing, when the tag left behind
// could not be recovered ("INTERRUPTED TAG <time> NOT RECOVERED \r\n", or
// "Card_Data.journal Error... \r\n" for a journal that cannot be read): the
// next tag must then not be priced from the logs as they are.
bool begin_Tag(transit::Tag_Lock& lock, std::FILE* out = stdout);

// Writes the console lines of a recovery (transit::report_Recovery), each
// ending with a blank, a carriage return and a line feed.
void show_Recovery(const transit::Recovery_Report& report, std::FILE* out = stdout);
void Wait(Fare_Result result, std::FILE* out = stdout);
void Print_Result(Fare_Result result, std::FILE* out = stdout);
void Print_Warning(Fare_Result result, std::FILE* out = stdout);
void HardWare_Interface(HardWare_Signal signal, std::FILE* out = stdout);

// The terminal's one line for a file it could not use, "<name> Error...
// \r\n": the clock, either log, or the day log it could not create.
void report_File_Error(std::string_view name, std::FILE* out = stdout);

// Returns only when OK.txt is present; otherwise shows the warning box on
// `out` and ends the program with exit status 0. The daily log it makes
// sure of is that of the date of the tag's time.
void Check_Settlement(Fare_Result result, std::FILE* out = stdout);
int Settlement_Interface(int present, std::string_view date, std::FILE* out = stdout);

// The writers return whether the tag's line is in the log. With `held`,
// the card log's lock stays in it, so the line can still be taken back.
bool Check_Card(Fare_Result result, std::FILE* out = stdout, transit::Held_Append* held = nullptr);
bool Terminal_Record(Fare_Result result, std::FILE* out = stdout);
bool Card_Data_Interface(Converted_Data record, std::FILE* out = stdout, transit::Held_Append* held = nullptr);
bool Terminal_Data_Interface(Converted_Data record, std::FILE* out = stdout);

// Called once at the start of the program: a write past the file size
// limit then fails with EFBIG, and is undone like one on a full disk,
// instead of ending the process between a write and its undo.
void ignore_File_Size_Signal();
