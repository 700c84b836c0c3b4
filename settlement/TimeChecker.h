// The settlement server: its clock loop, the loader of the previous day's
// terminal log, the apportioning of fares between the two companies and the
// writers of the companies' settlement files.
//
// Seams: every function that writes the console takes the stream it uses,
// and every function that waits takes the sleep it calls; the program
// passes stdout and real_Sleep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>

#include "Settlement_Observer.h"
#include "Settlement_Records.h"
#include "Stack.h"
#include "Trip_Log.h"
#include "Trip_Log_Readers.h"

// The date that the server's functions hand to one another: the current
// date (8 characters and a terminator) after each clock read, the previous
// day's date and a line feed after the loader has run. Readers take at most
// its first 8 characters.
extern char time_txt[30];

// Waits `milliseconds`.
using Sleep_Function = std::function<void(int milliseconds)>;

// Sleeps the calling thread for `milliseconds`.
void real_Sleep(int milliseconds);

// What the clock loop keeps from one pass to the next: the last settlement,
// or a record of zero totals and empty times before the first midnight.
struct Clock_Loop_State {
  std::unique_ptr<Settled_Fee> sf = std::make_unique<Settled_Fee>();
};

// Writes "TimeChecker" and runs passes until one ends the program: returns
// (for exit status 0) once the clock file is missing.
void TimeChecker(std::FILE* out = stdout, const Sleep_Function& sleep = real_Sleep);

// One pass of the clock loop: reads the clock, sleeps 1000 ms, settles the
// previous day when the clock shows 00:00 of a real date, lets the writers
// write or hold, flushes `out` and re-creates OK.txt. Returns false, after
// its error lines and a 5000 ms sleep, when Clock.txt cannot be opened;
// true otherwise.
bool run_Pass(Clock_Loop_State& state, std::FILE* out, const Sleep_Function& sleep);

// 1 when `wait` is 1, otherwise 0.
int Wait(int wait);

// The loader's line parser, with the format in common/ (the server's rule
// of Trip_Log_Readers.h): six fields cut as the standard tokenizer does
// ("," four times, "_", ","), the line ending at its first zero byte;
// false when the line does not yield all six fields.
using transit::parse_Log_Line;

// Replaces time_txt with the previous day's date and a line feed and loads
// that day's terminal log: a new stack (the caller owns it and its records)
// of one record per parsed line, the last line on top. A missing log gives
// an empty stack after "ERROR 02", "FILE NOT FOUND : Terminal_Data.txt"
// and a 5000 ms sleep; a line without all six fields is left out with
// "SKIPPED LINE : <its line number>". When time_txt holds no real date with
// a day before it, time_txt is left as it is and the stack is empty.
cdstack* Data_Interface(std::FILE* out = stdout, const Sleep_Function& sleep = real_Sleep);

// The previous day's tags as a new stack of Extracted_Data, the first line
// of the log on top, after the same console lines and with the same change
// of time_txt as Data_Interface. The caller owns the stack and its records.
edstack* Provider(std::FILE* out = stdout, const Sleep_Function& sleep = real_Sleep);

// How far a settlement read its day's log. Only a log read to its end
// (Read) or one that is not there (Missing: a day of no tags) gives the
// day's settlement; after Unreadable or Read_Failed the result holds only
// what was read, which is not the day.
enum class Log_Status {
  Read,         // read to its end
  Missing,      // no such file
  Unreadable,   // there, but not a regular file that could be opened
  Read_Failed,  // a read failed before the end: the lines after it were never seen
};

// Writes "SSP", then replaces time_txt with the previous date as Provider
// does and settles that day's log (settle_Log). Returns a new record that
// the caller owns; never null. When `status` is not null it is set to how
// far the log was read (Missing also when time_txt holds no date with a
// day before it).
std::unique_ptr<Settled_Fee> Settlement_Starting_Process(std::FILE* out = stdout,
                                                         const Sleep_Function& sleep = real_Sleep,
                                                         Log_Status* status = nullptr);

// Settles the day of the log file `log_Name` on its own, leaving time_txt
// as it is: reads its lines as the loader does, with the same console lines
// to `out` (a log that cannot be opened: "ERROR 02", "FILE NOT FOUND :
// Terminal_Data.txt", a 5000 ms sleep and a day of no tags; "SKIPPED LINE :
// <n>" for a line left out), and splits their fares. Each tag goes to the
// apportioning as soon as its line is read, so memory does not grow with
// the day, only with its longest open journey. `observer` (null: nobody
// watches; it is not owned) is told of every line, tag and closing. The
// result is complete only once the loader has reached the end of the log:
// when `status` is not null it is set to how far the log was read, and a
// caller must not take the result for the day unless that is Read or
// Missing. Returns a new record that the caller owns; never null.
std::unique_ptr<Settled_Fee> settle_Log(const char* log_Name, std::FILE* out, const Sleep_Function& sleep,
                                        Settlement_Observer* observer = nullptr, Log_Status* status = nullptr);

// A company's settlement writer. With `hold_Signal` 1 writes only the hold
// line and returns 1. Otherwise writes the settle line and the result line
// to `out` and replaces the company's file for the date in time_txt with
// "<settled_Fee>,<last_Tag>,<letter>": returns 0 when written, and 2 after
// "FILE NOT WRITTEN : <name>" when the file could not be written (the old
// file, if any, is then unchanged and no temporary file is left).
int Bus_Company_Interface(std::int64_t settled_Fee, const char* last_Tag, int hold_Signal,
                          std::FILE* out = stdout);
int Metro_Company_Interface(std::int64_t settled_Fee, const char* last_Tag, int hold_Signal,
                            std::FILE* out = stdout);

// Records of the loader and the apportioning, each kind from a pool of
// slots of its own size; a released record's memory is the next one of its
// kind handed out. A new record is zero-filled; it is owned by the caller
// until released. Throws std::bad_alloc when the system has no memory left.
CDPTR new_Converted_Data();
void release_Converted_Data(CDPTR record);
EDPTR new_Extracted_Data();
void release_Extracted_Data(EDPTR record);

// Number of records currently handed out, for leak checks.
std::size_t records_In_Use();
