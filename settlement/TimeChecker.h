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

// Sleeps the calling thread for `milliseconds`, or less: it wakes within
// about 100 ms once a stop has been asked for (request_Stop).
void real_Sleep(int milliseconds);

// ---------------------------------------------------------------------------
// Running as the directory's one server, and stopping

// Readies the process to serve the working directory: ignores SIGXFSZ (a
// write past a file size limit then fails and is reported instead of
// killing the server), takes the directory's server locks, and has SIGINT,
// SIGTERM and SIGHUP ask for a stop (request_Stop), but for one that was
// ignored when the program started, which stays ignored.
//
// The locks, held until the process ends, however it ends:
//   - a name no clean-up of files can remove: an abstract Unix socket,
//     listening, named "transit-settlement-server-<dev>-<ino>" after the
//     directory's device and inode (hexadecimal), or, when a process that
//     cannot write the directory holds that name, the same name followed
//     by "-" and 16 random hexadecimal digits. Before it goes on, the
//     server asks the process listening on each name of that stem (as
//     /proc/net/unix lists them) for the credentials it listened with;
//   - an flock on ".settlement_server.lock" (created 0644 without
//     following a link, so that a server of another user who may write
//     the directory can open it too; a link or other non-regular file at
//     that name is replaced), the lock that servers of earlier versions
//     take. When it is held, its holders are found in /proc/locks.
// A holder of either that may write the directory (by its owner, group and
// mode bits; root, a process that may override file permissions, unknown
// credentials and a directory with an access control list all count as
// may) is taken for another server. One that cannot is no server of this
// directory: it is ignored, with the line
//   "IGNORED : <@name or lock file> HELD BY PROCESS <pid> (<command>) OF
//   USER <uid>, WHO CANNOT WRITE THIS DIRECTORY"
// (one line; the command name with unprintable bytes as '?') written
// before "TimeChecker"; a server whose lock file is held only so runs on
// its name alone. A name that takes no connection (a server of the
// previous version binds without listening) is left to the lock file.
// The directory's own flock is not one of these locks: it is the card's
// lock, which terminals take for each tag and the server at each midnight.
//
// Returns false after one line on `out` when another server holds either
// ("ANOTHER SERVER IS RUNNING IN THIS DIRECTORY"; the lock file is then
// not touched when a name is what is held), or when the lock file cannot
// be used ("CANNOT LOCK : <its name>"); the program then ends with a
// non-zero status. A directory in which this process can create no file at
// all needs no lock file: nothing of this server can be written there; a
// process that can make no socket is locked by the lock file alone.
bool start_Server(std::FILE* out = stdout);

// Asks the clock loop to stop, for `signal_Number` (0 withdraws the request).
// Safe to call from a signal handler.
void request_Stop(int signal_Number);

// The signal of the stop asked for, or 0 when none has been.
int stop_Requested();

// Once TimeChecker has returned after a stop for a signal: ends the process
// by that signal, its default action restored, so that whoever started it
// sees the usual status. Returns when no stop was asked for.
void end_As_Signalled();

// How far the loader read a day's log. Only a log read to its end (Read)
// or one that is not there (Missing: a day of no tags) gives the day's
// settlement; after Unreadable or Read_Failed what was read is not the
// day, and the server writes no settlement file for it.
enum class Log_Status {
  Read,         // read to its end
  Missing,      // nothing at its name, or no date with a day before it
  Unreadable,   // there, but not a regular file that could be opened
  Read_Failed,  // a read failed before the end: the lines after it were never seen
};

// What the clock loop keeps from one pass to the next: the last settlement,
// or a record of zero totals and empty times before the first midnight.
struct Clock_Loop_State {
  std::unique_ptr<Settled_Fee> sf = std::make_unique<Settled_Fee>();
};

// Writes "TimeChecker" and runs passes until one ends the loop: once the
// clock file cannot be read (for exit status 0) or a stop has been asked
// for. The server then no longer runs, so it removes OK.txt and flushes
// `out` before it returns true. A pass that throws (no memory left, or
// any other exception) ends the loop too: OK.txt is removed first, so that
// no terminal charges a tag while no server runs, then "SERVER STOPPED :
// <what>" is written ("OUT OF MEMORY" for std::bad_alloc, the exception's
// own text for any other std::exception, "UNKNOWN ERROR" for anything
// else) and `out` flushed, and it returns false: the program then ends
// with a non-zero status. A settlement file the pass had begun to write is
// whole, old or new (the bus file may be new and the metro file still
// old); the next server's midnight pass writes both again.
bool TimeChecker(std::FILE* out = stdout, const Sleep_Function& sleep = real_Sleep);

// One pass of the clock loop: reads the clock once (the time line, the
// midnight test and the date all come from that one reading), sleeps
// 1000 ms, settles the previous day when the clock shows 00:00 of a real
// date (under the card's lock: waited for while a tag is in progress, with
// "WAITING FOR A TAG IN PROGRESS" after 2 s, and held until both files are
// written, after the recovery of a tag a crash left half written, whose
// lines it writes), lets the writers write or hold, flushes `out` and re-creates
// OK.txt as an empty regular file without writing through whatever stands
// at that name ("FILE NOT WRITTEN : OK.txt" when something there cannot be
// replaced, a directory say). A previous-day log that cannot be read whole
// settles nothing: the writers hold and the last settlement is kept.
// Returns false, after its error lines and a 5000 ms sleep, when Clock.txt
// cannot be read (missing, not a regular file, a read error); false too,
// without re-creating OK.txt, once a stop has been asked for: a pass that
// sees it before its settlement starts (or while it waits for a tag) ends
// there, one that sees it later finishes its writes first. True otherwise.
bool run_Pass(Clock_Loop_State& state, std::FILE* out, const Sleep_Function& sleep);

// The hold signal the company writers get from a pass's `wait`: 1 (hold)
// on an ordinary pass, 0 (write) on a midnight pass.
int Wait(int wait);

// The loader's line parser, with the format in common/ (the server's rule
// of Trip_Log_Readers.h): six fields cut as the standard tokenizer does
// ("," four times, "_", ","), the line ending at its first zero byte;
// false when the line does not yield all six fields.
using transit::parse_Log_Line;

// Data_Interface and the cd_ stack are kept for their contract (tests hold
// them to it); the server's own settlement does not load the day this way
// but takes each tag as it is read (settle_Log).
//
// Replaces time_txt with the previous day's date and a line feed and loads
// that day's terminal log: a new stack (the caller owns it and its records)
// of one record per parsed line, the last line on top. A missing log gives
// an empty stack after "ERROR 02", "FILE NOT FOUND : Terminal_Data.txt"
// and a 5000 ms sleep; a line without all six fields is left out with
// "SKIPPED LINE : <its line number>". A log that is there but cannot be
// read whole gives an empty stack after "ERROR 05", "READ ERROR : <its
// file name>" and a 5000 ms sleep. When time_txt holds no real date with a
// day before it, time_txt is left as it is and the stack is empty. How the
// log was found goes to `status` when it is not null.
cdstack* Data_Interface(std::FILE* out = stdout, const Sleep_Function& sleep = real_Sleep,
                        Log_Status* status = nullptr);

// The previous day's tags as a new stack of Extracted_Data, the first line
// of the log on top, after the same console lines, with the same change of
// time_txt and the same `status` as Data_Interface. The caller owns the
// stack and its records.
edstack* Provider(std::FILE* out = stdout, const Sleep_Function& sleep = real_Sleep, Log_Status* status = nullptr);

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
// Terminal_Data.txt", a 5000 ms sleep and a day of no tags; one that is
// there but cannot be read whole: "ERROR 05", "READ ERROR : <log_Name>" and
// a 5000 ms sleep; "SKIPPED LINE : <n>" for a line left out), and splits
// their fares. Each tag goes to the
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
// "<settled_Fee>,<last_Tag>,<letter>" through transit::replace_Whole (a
// new temporary file renamed over it: nothing at either name is written
// through): returns 0 when written, and 2 after "FILE NOT WRITTEN : <name>"
// when the file could not be written (the old file, if any, is then
// unchanged and no temporary file is left).
int Bus_Company_Interface(std::int64_t settled_Fee, const char* last_Tag, int hold_Signal, std::FILE* out = stdout);
int Metro_Company_Interface(std::int64_t settled_Fee, const char* last_Tag, int hold_Signal, std::FILE* out = stdout);

// Records of the loader and the apportioning, from the heap. A new record
// is zero-filled; it is owned by the caller until released. Throws
// std::bad_alloc when the system has no memory left.
CDPTR new_Converted_Data();
void release_Converted_Data(CDPTR record);
EDPTR new_Extracted_Data();
void release_Extracted_Data(EDPTR record);

// Number of records currently handed out, for leak checks.
std::size_t records_In_Use();
