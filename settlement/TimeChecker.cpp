// The settlement server: its clock loop, the loader of the previous day's
// terminal log, the apportioning of fares between the two companies and the
// writers of the companies' settlement files.
//
// Where things are, in file order: stopping (signals), records (pools),
// the previous-day log loader (Data_Interface, Provider), the fare
// apportioning (settle_Log, Settlement_Starting_Process), the company
// settlement writers, the clock loop (run_Pass, TimeChecker) and the
// directory's one server (start_Server). The loader's loop (load_Log) and
// the walk of the apportioning described below (walk_Tag, close_Journey)
// are in Settlement_Walk.h, which the report shares. The program's entry
// is start_Server, then TimeChecker.
//
// One pass of the clock loop (run_Pass):
//   1. read Clock.txt once: the "time:" line, the 00:00 test and the date
//      in time_txt all come from those bytes (missing: ERROR 01, the loop
//      ends; empty: ERROR 03 and the writers hold);
//   2. sleep 1000 ms (a stop asked for by then abandons the pass);
//   3. at 00:00 settle the day before (a date that is no real date: ERROR
//      04 and the writers hold): take the card's lock (close_Day: waiting
//      for a tag in progress, and saying so), recover a tag a crash left
//      half written (Tag_Journal.cpp), then "SSP", "Data Interface",
//      time_txt becomes the previous date, its log is read and walked tag
//      by tag (no log: ERROR 02 and an empty day; a log that is there but
//      cannot be read whole: ERROR 05 and no settlement at all);
//   4. the bus writer, then the metro writer: hold lines on ordinary
//      passes, the settlement files of the day on a midnight pass, still
//      under the card's lock;
//   5. flush the console, then re-create OK.txt, the marker that a server
//      runs here.
//
// The apportioning. A boarding (on-board 1) is told apart by its fee
// against the standard fare S (transit::kStandard_Fare, common/Fares.h):
// below S a transfer boarding, exactly S a standard boarding that opens a
// new journey, above S a boarding made while the card was still on board
// (a surcharge). The tags since the last closing are the
// open journey; a closing cuts them into entries:
//   - a pair: a later tag L with the earlier tag E before it (normally the
//     alighting and the boarding of one leg), of L's company, weighing L's
//     fee plus E's (a free boarding counting as S);
//   - a single: one tag alone (the latest, when the count is odd), weighing
//     its fee or S;
//   - at a standard-boarding closing an odd latest tag is no entry: its fee
//     goes straight to its company.
// What closes a journey: a standard boarding (before the boarding joins the
// next journey); a surcharged boarding, but only when the count is odd (an
// even count waits for the next closing, the surcharge on top); the end of
// the day. The journey's paid total z (its fees) is shared out in
// proportion to the weights: each entry gets weight * z / y, truncated,
// where y is the sum of the weights. What the truncation cuts off, z less
// the shares, is the rounding loss: it belongs to nobody. A tag with an
// on-board flag other than 0 and 1, or a letter other than B and M where a
// company is needed, is ignored.

#include "TimeChecker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Calendar.h"
#include "Enum_Count.h"
#include "File_IO.h"
#include "Settlement_Observer.h"
#include "Settlement_Walk.h"
#include "System_Calls.h"
#include "Tag_Journal.h"
#include "Text.h"
#include "Trip_Log_Readers.h"

char time_txt[30];

namespace {

// The server's numbered error lines, one per thing it could not use. Each
// is followed by a line "<label> : <what>"; the missing files and the
// unreadable log are then waited on for kMissing_File_Sleep_Ms.
enum class Server_Error { Clock_Missing, Log_Missing, Clock_Empty, Invalid_Date, Log_Unreadable };

// Whether `error` is a server error: one case per error, no default, so
// that an error added above and not here stops the build (see
// Enum_Count.h).
constexpr bool is_Server_Error(Server_Error error) {
  switch (error) {
    case Server_Error::Clock_Missing:
    case Server_Error::Log_Missing:
    case Server_Error::Clock_Empty:
    case Server_Error::Invalid_Date:
    case Server_Error::Log_Unreadable:
      return true;
  }
  return false;
}
constexpr std::size_t kServer_Errors = transit::count_Kinds<Server_Error>(is_Server_Error);

struct Error_Lines {
  Server_Error error;
  const char* number_Line;
  const char* label;
};

constexpr Error_Lines kError_Lines[] = {
    {Server_Error::Clock_Missing, "ERROR 01\n", "FILE NOT FOUND"},
    {Server_Error::Log_Missing, "ERROR 02\n", "FILE NOT FOUND"},
    {Server_Error::Clock_Empty, "ERROR 03\n", "FILE IS EMPTY"},
    {Server_Error::Invalid_Date, "ERROR 04\n", "INVALID DATE"},
    {Server_Error::Log_Unreadable, "ERROR 05\n", "READ ERROR"},
};
static_assert(std::size(kError_Lines) == kServer_Errors, "one row per Server_Error");
constexpr bool error_Rows_At_Their_Index() {
  for (std::size_t i = 0; i < std::size(kError_Lines); ++i) {
    if (static_cast<std::size_t>(kError_Lines[i].error) != i) return false;
  }
  return true;
}
static_assert(error_Rows_At_Their_Index(), "each row at its error's index");

// Writes the numbered error line of `error` and the line naming `what`.
void report_Error(std::FILE* out, Server_Error error, const char* what) {
  const Error_Lines& lines = kError_Lines[static_cast<std::size_t>(error)];
  std::fputs(lines.number_Line, out);
  std::fprintf(out, "%s : %s\n", lines.label, what);
}

// The name the missing-log line gives: the day's log by its general name,
// whatever its date.
constexpr const char* kLog_Generic_Name = "Terminal_Data.txt";
constexpr int kPass_Sleep_Ms = 1000;
using settlement_walk::kMissing_File_Sleep_Ms;
// The longest a sleep goes on once a stop has been asked for.
constexpr int kStop_Check_Ms = 100;

// Records handed out and not yet released, of both kinds, for leak checks.
std::size_t records_Out = 0;

// time_txt up to its terminator.
std::string_view date_Text() { return std::string_view(time_txt, ::strnlen(time_txt, sizeof time_txt)); }

}  // namespace

// ---------------------------------------------------------------------------
// Stopping

namespace {

// The signal of the stop asked for; written by the signal handler.
volatile std::sig_atomic_t stop_Signal = 0;

constexpr int kStop_Signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void on_Stop_Signal(int signal_Number) { request_Stop(signal_Number); }

}  // namespace

void request_Stop(int signal_Number) { stop_Signal = signal_Number; }

int stop_Requested() { return stop_Signal; }

void end_As_Signalled() {
  int stopped_By = stop_Signal;
  if (stopped_By == 0) return;
  std::signal(stopped_By, SIG_DFL);
  std::raise(stopped_By);
  // Only reached when the default action does not end the process.
  std::_Exit(128 + stopped_By);
}

// Sleeps in slices so that a stop asked for meanwhile, even just before a
// slice began, is seen within one slice.
void real_Sleep(int milliseconds) {
  while (milliseconds > 0 && stop_Signal == 0) {
    int slice = std::min(milliseconds, kStop_Check_Ms);
    timespec span{slice / 1000, static_cast<long>(slice % 1000) * 1000000L};
    // A signal cuts the slice short; what is left of it is slept unless
    // that signal asked for the stop.
    while (::nanosleep(&span, &span) != 0 && errno == EINTR && stop_Signal == 0) {
    }
    milliseconds -= slice;
  }
}

// The hold signal of a pass, 1 (hold) on ordinary passes and 0 (write) on
// midnight passes. It computes nothing beyond its argument: it is the one
// place that turns the loop's flag into the writers' signal.
int Wait(int wait) { return wait == 1 ? 1 : 0; }

// ---------------------------------------------------------------------------
// Records

namespace {

template <typename Record>
Record* new_Record() {
  Record* record = new Record{};
  ++records_Out;
  return record;
}

template <typename Record>
void release_Record(Record* record) {
  delete record;
  --records_Out;
}

}  // namespace

CDPTR new_Converted_Data() { return new_Record<Converted_Data>(); }

void release_Converted_Data(CDPTR record) { release_Record(record); }

EDPTR new_Extracted_Data() { return new_Record<Extracted_Data>(); }

void release_Extracted_Data(EDPTR record) { release_Record(record); }

std::size_t records_In_Use() { return records_Out; }

// ---------------------------------------------------------------------------
// Previous-day log loader

namespace {

// Writes "Data Interface", replaces time_txt with the previous date and
// gives the name of that day's log. Gives nothing, time_txt unchanged, when
// time_txt holds no date with a day before it.
std::optional<std::string> previous_Day_Log(std::FILE* out) {
  std::fputs("Data Interface\n", out);
  std::optional<std::int32_t> previous = transit::previous_Date(transit::to_Int32(date_Text()));
  if (!previous) return std::nullopt;
  // Zero-padded so that a year below 1000 still names its log by 8 digits.
  std::snprintf(time_txt, sizeof time_txt, "%08" PRId32 "\n", *previous);
  return transit::daily_Log_Name(date_Text());
}

// What Data_Interface does, with every parsed line handed to `take` in file
// order: replaces time_txt with the previous date, writes the loader's
// console lines and reads that day's log, if there is one. Returns how far
// the log was read (Missing when time_txt holds no date with a day before).
template <typename Take>
Log_Status load_Previous_Day(std::FILE* out, const Sleep_Function& sleep, Take&& take) {
  std::optional<std::string> name = previous_Day_Log(out);
  if (!name) return Log_Status::Missing;
  return settlement_walk::load_Log<true>(name->c_str(), out, sleep, static_cast<Settlement_Observer*>(nullptr),
                                         [&take](const Converted_Data& parsed, std::int64_t) { take(parsed); });
}

// True when a log read to `found` gave less than the whole day.
bool is_Partial(Log_Status found) { return found == Log_Status::Unreadable || found == Log_Status::Read_Failed; }

// Hands `found` to the caller that asked for it.
void report_Status(Log_Status* status, Log_Status found) {
  if (status != nullptr) *status = found;
}

// The tag of a parsed line, as a new record the caller owns.
EDPTR extract(const Converted_Data& line) {
  EDPTR tag = new_Extracted_Data();
  *tag = settlement_walk::tag_Of(line);
  return tag;
}

// The tags of `last_On_Top` (the last on top) moved onto a new stack, the
// first on top; each pop gives its node back before the push that follows
// takes one, so the day never stands on two stacks of nodes at once.
// Frees `last_On_Top`; the caller owns the new stack and its records.
edstack* first_On_Top(edstack* last_On_Top, std::FILE* out) {
  edstack* tags = new edstack;
  ed_init(tags);
  while (ed_isEmpty(last_On_Top) == 0) ed_push(tags, ed_pop(last_On_Top, out));
  ed_free_stack(last_On_Top);
  return tags;
}

}  // namespace

// Kept for its contract (tests hold it to it): the server's own settlement
// does not load the day this way.
cdstack* Data_Interface(std::FILE* out, const Sleep_Function& sleep, Log_Status* status) {
  cdstack* stack = new cdstack;
  cd_init(stack);
  Log_Status found = load_Previous_Day(out, sleep, [stack](const Converted_Data& parsed) {
    CDPTR record = new_Converted_Data();
    *record = parsed;
    cd_push(stack, record);
  });
  if (is_Partial(found)) {
    while (cd_isEmpty(stack) == 0) release_Converted_Data(cd_pop(stack, out));
  }
  report_Status(status, found);
  return stack;
}

// Each line's record is converted as soon as it is parsed, so the day is
// never held twice: its tags go onto a stack in file order, the last on
// top, and are then turned over onto the stack handed out. The server's
// own settlement does not come this way: it takes each tag as it is read
// (settle_Log) and never holds the day.
edstack* Provider(std::FILE* out, const Sleep_Function& sleep, Log_Status* status) {
  edstack* last_On_Top = new edstack;
  ed_init(last_On_Top);
  Log_Status found = load_Previous_Day(
      out, sleep, [last_On_Top](const Converted_Data& parsed) { ed_push(last_On_Top, extract(parsed)); });
  if (is_Partial(found)) {
    while (ed_isEmpty(last_On_Top) == 0) release_Extracted_Data(ed_pop(last_On_Top, out));
  }
  report_Status(status, found);
  return first_On_Top(last_On_Top, out);
}

// ---------------------------------------------------------------------------
// The fare apportioning (the walk itself is in Settlement_Walk.h)

void settlement_walk::report_Log_Missing(std::FILE* out) {
  report_Error(out, Server_Error::Log_Missing, kLog_Generic_Name);
  std::fflush(out);
}

// The numbered error of a log that is there but cannot be read whole, and
// the same pause as for a missing file.
void settlement_walk::report_Log_Unreadable(const char* name, std::FILE* out, const Sleep_Function& sleep) {
  report_Error(out, Server_Error::Log_Unreadable, name);
  std::fflush(out);
  sleep(kMissing_File_Sleep_Ms);
}

std::unique_ptr<Settled_Fee> settle_Log(const char* log_Name, std::FILE* out, const Sleep_Function& sleep,
                                        Settlement_Observer* observer, Log_Status* status) {
  auto sf = std::make_unique<Settled_Fee>();
  Log_Status read = settlement_walk::settle_Into(log_Name, out, sleep, observer, *sf);
  if (status != nullptr) *status = read;
  return sf;
}

std::unique_ptr<Settled_Fee> Settlement_Starting_Process(std::FILE* out, const Sleep_Function& sleep,
                                                         Log_Status* status) {
  std::fputs("SSP\n", out);
  std::optional<std::string> name = previous_Day_Log(out);
  if (!name) {
    if (status != nullptr) *status = Log_Status::Missing;
    return std::make_unique<Settled_Fee>();
  }
  return settle_Log(name->c_str(), out, sleep, nullptr, status);
}

// ---------------------------------------------------------------------------
// Company settlement writers

namespace {

struct Company {
  const char* hold_Line;
  const char* settle_Line;
  const char* file_Prefix;
  char letter;
};

constexpr Company kBus{"Bus Company : get hold\n", "Now Settle(Bus)\n", transit::kBus_Settlement_Prefix, 'B'};
constexpr Company kMetro{"Metro Company : get hold\n", "Now Settle(Metro)\n", transit::kMetro_Settlement_Prefix, 'M'};

// "<settled_Fee>,<last_Tag>,<letter>", the content of a settlement file.
std::string settlement_Content(std::int64_t settled_Fee, const char* last_Tag, char letter) {
  char total[24];
  std::snprintf(total, sizeof total, "%" PRId64, settled_Fee);
  std::string content(total);
  content += ',';
  content += last_Tag;
  content += ',';
  content += letter;
  return content;
}

int company_Interface(const Company& company, std::int64_t settled_Fee, const char* last_Tag, int hold_Signal,
                      std::FILE* out) {
  if (hold_Signal == 1) {
    std::fputs(company.hold_Line, out);
    return 1;
  }
  std::string_view date = date_Text().substr(0, 8);
  std::string name = transit::dated_File_Name(company.file_Prefix, date);
  std::string content = settlement_Content(settled_Fee, last_Tag, company.letter);
  std::fputs(company.settle_Line, out);
  std::fwrite(content.data(), 1, content.size(), out);
  std::fputc('\n', out);
  if (transit::replace_Whole(name.c_str(), content)) return 0;
  std::fprintf(out, "FILE NOT WRITTEN : %s\n", name.c_str());
  return 2;
}

}  // namespace

int Bus_Company_Interface(std::int64_t settled_Fee, const char* last_Tag, int hold_Signal, std::FILE* out) {
  return company_Interface(kBus, settled_Fee, last_Tag, hold_Signal, out);
}

int Metro_Company_Interface(std::int64_t settled_Fee, const char* last_Tag, int hold_Signal, std::FILE* out) {
  return company_Interface(kMetro, settled_Fee, last_Tag, hold_Signal, out);
}

// ---------------------------------------------------------------------------
// Clock loop

namespace {

// One reading of the clock: its first 12 bytes, read once, from which the
// time line, the midnight test and the date all come, so that a clock
// rewritten meanwhile can never give a time of one content and an hour
// and minute of another.
struct Clock_Reading {
  // The clock text: one line of at most 12 characters, a line feed that
  // ends it early included; it ends at a zero byte.
  char time[13];
  // Fields of the 12 characters, each read as a number on its own; a
  // character beyond the end of the file is no digit.
  int hour;
  int minute;
};

// Returns false when Clock.txt is not a regular file that can be read
// (missing, a directory, a FIFO, a device, a read error).
bool read_Clock(Clock_Reading& reading) {
  std::string characters;
  if (!transit::read_Prefix(transit::kClock_File, 12, false, characters)) return false;
  std::string_view text(characters);
  reading.hour = text.size() > 8 ? transit::to_Int32(text.substr(8, 2)) : 0;
  reading.minute = text.size() > 10 ? transit::to_Int32(text.substr(10, 2)) : 0;
  std::size_t feed = text.find('\n');
  std::string line(text.substr(0, feed == std::string_view::npos ? text.size() : feed + 1));
  transit::set_Text(reading.time, line);
  return true;
}

// What a midnight pass holds from before it reads the day until the day's
// settlement files are in place: the card's lock, so that no tag is half
// way through meanwhile and none can begin (a tag of the day either is in
// the log the pass reads, or comes after the files and is refused). It is
// the only lock between a tag and a settlement; see Tag_Journal.cpp.
struct Day_Closing {
  transit::Tag_Lock tag_Lock;
};

// How long a midnight pass waits for a tag in progress before it says so.
constexpr auto kWait_Notice = std::chrono::seconds(2);

// Takes the card's lock for the midnight pass, waiting for a tag in
// progress to end: the console is flushed first, and after kWait_Notice one
// line says what the server waits for ("WAITING FOR A TAG IN PROGRESS").
// A tag that a crash left half written is then recovered, and what the
// recovery did goes to the console: completed when its day is not settled
// yet, so that the settlement pays for it; one of a settled day is left for
// the next terminal, which takes its card line back. Returns false when a
// stop was asked for while it waited.
bool close_Day(Day_Closing& closing, std::FILE* out) {
  std::fflush(out);
  auto since = std::chrono::steady_clock::now();
  bool told = false;
  auto keep_Waiting = [&] {
    if (stop_Requested() != 0) return false;
    if (!told && std::chrono::steady_clock::now() - since >= kWait_Notice) {
      std::fputs("WAITING FOR A TAG IN PROGRESS\n", out);
      std::fflush(out);
      told = true;
    }
    return true;
  };
  if (!closing.tag_Lock.acquire(keep_Waiting)) return false;
  transit::report_Recovery(transit::recover_Tag(transit::Recoverer::Server, keep_Waiting), "\n", out);
  return stop_Requested() == 0;
}

// The midnight pass's settlement: returns the hold signal for the writers,
// 0 after a settlement, 1 when the clock's date cannot be settled, the
// previous day's log cannot be read whole (the last settlement is kept),
// or a stop was asked for while a tag was in progress.
int settle_Previous_Day(Clock_Loop_State& state, Day_Closing& closing, std::FILE* out, const Sleep_Function& sleep) {
  std::string_view date = date_Text();
  std::optional<std::int32_t> previous;
  if (transit::is_Valid_Date_Text(date)) previous = transit::previous_Date(transit::to_Int32(date));
  if (!previous) {
    report_Error(out, Server_Error::Invalid_Date, time_txt);
    return 1;
  }
  if (!close_Day(closing, out)) return 1;
  Log_Status log = Log_Status::Read;
  std::unique_ptr<Settled_Fee> settled = Settlement_Starting_Process(out, sleep, &log);
  if (is_Partial(log)) return 1;
  state.sf = std::move(settled);
  return 0;
}

// What stands at the marker's name, as lstat sees it (a link is not
// followed).
enum class Marker_State { Missing, Empty, Filled_Own, Other, Unknown };

Marker_State marker_State(struct stat& info) {
  transit::os::Result seen = transit::os::link_Status(transit::kOK_Marker, info);
  if (!seen.ok()) return seen.error == ENOENT ? Marker_State::Missing : Marker_State::Unknown;
  if (!S_ISREG(info.st_mode)) return Marker_State::Other;
  if (info.st_size == 0) return Marker_State::Empty;
  // A file with a second name elsewhere is not this directory's to empty.
  return info.st_nlink == 1 ? Marker_State::Filled_Own : Marker_State::Other;
}

// Empties the regular file at the marker's name that lstat saw as `seen`,
// opened without following a link and checked to be that same file.
bool empty_In_Place(const struct stat& seen) {
  int fd = transit::open_Retrying(transit::kOK_Marker, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  bool same = transit::os::status(fd, info).ok() && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
              info.st_dev == seen.st_dev && info.st_ino == seen.st_ino;
  bool emptied = same && transit::os::truncate(fd, 0).ok();
  transit::os::close(fd);
  return emptied;
}

// Leaves OK.txt an empty regular file of this directory. An empty regular
// file is left as it is and a filled one emptied in place, so the marker
// never disappears while a terminal may test for it; anything else at the
// name (a link, a FIFO, a device, a file linked elsewhere) is replaced by a
// new empty file renamed over it, so nothing there is written through or
// opened. A marker missing and impossible to create is not reported;
// something at the name that cannot be replaced (a directory) is.
void recreate_Marker(std::FILE* out) {
  struct stat seen;
  Marker_State state = marker_State(seen);
  if (state == Marker_State::Empty) return;
  if (state == Marker_State::Filled_Own && empty_In_Place(seen)) return;
  if (transit::replace_Whole(transit::kOK_Marker, "") || state == Marker_State::Missing) return;
  std::fprintf(out, "FILE NOT WRITTEN : %s\n", transit::kOK_Marker);
  std::fflush(out);
}

// Takes the marker away: the server that made it no longer runs. Whatever
// stands at the name goes, a link itself and never what it points to; a
// directory stays.
void withdraw_Marker() { (void)transit::os::unlink(transit::kOK_Marker); }

}  // namespace

bool run_Pass(Clock_Loop_State& state, std::FILE* out, const Sleep_Function& sleep) {
  if (stop_Requested() != 0) return false;
  int wait = 1;
  Clock_Reading clock;
  if (!read_Clock(clock)) {
    report_Error(out, Server_Error::Clock_Missing, transit::kClock_File);
    std::fflush(out);
    sleep(kMissing_File_Sleep_Ms);
    return false;
  }
  bool have_Time = clock.time[0] != '\0';
  if (have_Time) {
    std::fprintf(out, "time:%s\n", clock.time);
    transit::set_Text(time_txt, transit::text_Of(clock.time), 8);
  } else {
    report_Error(out, Server_Error::Clock_Empty, transit::kClock_File);
  }
  sleep(kPass_Sleep_Ms);
  // A stop asked for before the settlement starts abandons the pass: no
  // file has been touched yet.
  if (stop_Requested() != 0) return false;
  if (have_Time && clock.hour == 0 && clock.minute == 0) wait = 0;
  int hold = Wait(wait);
  {
    Day_Closing closing;
    if (wait == 0) hold = settle_Previous_Day(state, closing, out, sleep);
    // Stopped while it waited for a tag in progress: nothing was settled,
    // and nothing is left to write.
    if (wait == 0 && hold == 1 && stop_Requested() != 0) {
      std::fflush(out);
      return false;
    }
    Bus_Company_Interface(state.sf->settled_Bus_Fee, state.sf->time_Bus, hold, out);
    Metro_Company_Interface(state.sf->settled_Metro_Fee, state.sf->time_Metro, hold, out);
  }
  // Flushed before the marker appears, so that whoever waits for the marker
  // finds the whole pass on the console.
  std::fflush(out);
  if (stop_Requested() != 0) return false;
  recreate_Marker(out);
  return true;
}

namespace {

// Ends the server on an error it cannot go on from: the marker goes first,
// then the one line that says why. Allocates nothing, so that it works
// when memory has run out.
void stop_On_Error(std::FILE* out, const char* what) {
  withdraw_Marker();
  std::fputs("SERVER STOPPED : ", out);
  std::fputs(what, out);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace

bool TimeChecker(std::FILE* out, const Sleep_Function& sleep) {
  try {
    std::fputs("TimeChecker\n", out);
    Clock_Loop_State state;
    while (run_Pass(state, out, sleep)) {
    }
  } catch (const std::bad_alloc&) {
    stop_On_Error(out, "OUT OF MEMORY");
    return false;
  } catch (const std::exception& error) {
    stop_On_Error(out, error.what());
    return false;
  } catch (...) {
    stop_On_Error(out, "UNKNOWN ERROR");
    return false;
  }
  withdraw_Marker();
  std::fflush(out);
  return true;
}

// ---------------------------------------------------------------------------
// The directory's one server

namespace {

using transit::kServer_Lock;

// What taking the server lock came to.
enum class Lock_Result { Taken, Held_Elsewhere, Not_Needed, Failed };

// An exclusive flock on `fd` without waiting, retried when a signal
// interrupts it: Taken, Held_Elsewhere, or Failed (errno says why).
Lock_Result try_Lock_Exclusive(int fd) {
  transit::os::Result locked = transit::os::lock(fd, LOCK_EX | LOCK_NB);
  if (locked.ok()) return Lock_Result::Taken;
  errno = locked.error;
  return locked.error == EWOULDBLOCK ? Lock_Result::Held_Elsewhere : Lock_Result::Failed;
}

// Who may be a server of this directory. A server writes the directory
// (OK.txt, the settlement files), so a process that holds one of the
// server's locks and cannot write the directory is no server of it: any
// user can bind an abstract name or flock a file it can read, and such a
// holder must not keep the day from being settled. Everything unsure
// counts as a server: unknown credentials, a directory with an access
// control list beyond its mode bits, root or a process that may override
// file permissions.

// The credentials of a process that holds a lock.
struct Holder {
  long pid = 0;
  bool known = false;  // false: nothing could be learnt about it
  uid_t uid = 0;       // effective
  uid_t fs_Uid = 0;
  gid_t gid = 0;  // effective
  gid_t fs_Gid = 0;
  std::vector<gid_t> groups;
  bool groups_Known = false;
  bool overrides_Permissions = false;  // CAP_DAC_OVERRIDE in effect
};

// True when the directory has an access control list beyond its mode bits
// (or when that cannot be told), so that the mode bits do not say who may
// write it.
bool has_Access_List(const char* directory) {
  ssize_t size = ::getxattr(directory, "system.posix_acl_access", nullptr, 0);
  if (size >= 0) return size > 4 + 3 * 8;  // a header and the three entries of the mode bits
  return errno != ENODATA && errno != ENOTSUP;
}

// Whether `holder` may create files in the directory `here` (of ".").
bool may_Write_Directory(const struct stat& here, const Holder& holder) {
  if (!holder.known || holder.uid == 0 || holder.fs_Uid == 0 || holder.overrides_Permissions) return true;
  if (has_Access_List(".")) return true;
  auto in_Group = [&](gid_t group) {
    if (!holder.groups_Known || holder.gid == group || holder.fs_Gid == group) return true;
    return std::find(holder.groups.begin(), holder.groups.end(), group) != holder.groups.end();
  };
  for (uid_t user : {holder.uid, holder.fs_Uid}) {
    mode_t needed;  // write and search, in the class the user falls into
    if (user == here.st_uid) {
      needed = S_IWUSR | S_IXUSR;
    } else if (in_Group(here.st_gid)) {
      needed = S_IWGRP | S_IXGRP;
    } else {
      needed = S_IWOTH | S_IXOTH;
    }
    if ((here.st_mode & needed) == needed) return true;
  }
  return false;
}

// Calls `each` with every line of the file `path` (of /proc), its line feed
// cut off, one at a time: a table of the whole machine is never held.
// False when the file cannot be opened or a read fails.
bool for_Each_Line(const char* path, const std::function<void(std::string_view line)>& each) {
  std::FILE* file = std::fopen(path, "re");
  if (file == nullptr) return false;
  char* line = nullptr;
  std::size_t capacity = 0;
  ssize_t length;
  while ((length = ::getline(&line, &capacity, file)) > 0) {
    std::string_view text(line, static_cast<std::size_t>(length));
    if (text.back() == '\n') text.remove_suffix(1);
    each(text);
  }
  bool whole = std::ferror(file) == 0;
  std::free(line);
  std::fclose(file);
  return whole;
}

// The whole text of a small file of /proc, or nothing.
std::optional<std::string> read_Proc_File(const std::string& path) {
  int fd = transit::open_Retrying(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  transit::os::Result got;
  while ((got = transit::os::read(fd, buffer, sizeof buffer)).ok() && got.value > 0) {
    text.append(buffer, static_cast<std::size_t>(got.value));
    if (text.size() > (1u << 16)) break;  // a status or a command name is far smaller
  }
  transit::os::close(fd);
  if (!got.ok()) return std::nullopt;
  return text;
}

// The numbers after "<key>:" on its line of a /proc/<pid>/status text
// (decimal, or hexadecimal with `base` 16).
std::vector<unsigned long long> status_Numbers(const std::string& status, const char* key, int base = 10) {
  std::vector<unsigned long long> numbers;
  std::string start = std::string(key) + ":";
  for (std::size_t at = 0; at < status.size();) {
    std::size_t end = status.find('\n', at);
    if (end == std::string::npos) end = status.size();
    if (status.compare(at, start.size(), start) == 0) {
      std::string rest = status.substr(at + start.size(), end - at - start.size());
      const char* cursor = rest.c_str();
      for (;;) {
        char* after = nullptr;
        errno = 0;
        unsigned long long number = std::strtoull(cursor, &after, base);
        if (after == cursor || errno != 0) break;
        numbers.push_back(number);
        cursor = after;
      }
      return numbers;
    }
    at = end + 1;
  }
  return numbers;
}

// The credentials of process `pid` as they are now, from /proc.
Holder holder_From_Proc(long pid) {
  Holder holder;
  holder.pid = pid;
  if (pid <= 0) return holder;
  std::optional<std::string> status = read_Proc_File("/proc/" + std::to_string(pid) + "/status");
  if (!status) return holder;
  std::vector<unsigned long long> uids = status_Numbers(*status, "Uid");
  std::vector<unsigned long long> gids = status_Numbers(*status, "Gid");
  std::vector<unsigned long long> capabilities = status_Numbers(*status, "CapEff", 16);
  if (uids.size() != 4 || gids.size() != 4 || capabilities.size() != 1) return holder;
  holder.uid = static_cast<uid_t>(uids[1]);
  holder.fs_Uid = static_cast<uid_t>(uids[3]);
  holder.gid = static_cast<gid_t>(gids[1]);
  holder.fs_Gid = static_cast<gid_t>(gids[3]);
  for (unsigned long long group : status_Numbers(*status, "Groups")) holder.groups.push_back(static_cast<gid_t>(group));
  holder.groups_Known = true;
  holder.overrides_Permissions = (capabilities[0] >> 1) & 1;  // CAP_DAC_OVERRIDE
  holder.known = true;
  return holder;
}

// The console line for a holder that is no server of this directory and
// is therefore ignored: its process id, its command name (unprintable
// bytes as '?') and its user.
std::string ignored_Line(const std::string& what, const Holder& holder) {
  std::string name = "?";
  if (std::optional<std::string> comm = read_Proc_File("/proc/" + std::to_string(holder.pid) + "/comm")) {
    if (!comm->empty() && comm->back() == '\n') comm->pop_back();
    for (char& c : *comm) {
      if (c < 0x20 || c > 0x7e) c = '?';
    }
    if (!comm->empty()) name = *comm;
  }
  return "IGNORED : " + what + " HELD BY PROCESS " + std::to_string(holder.pid) + " (" + name + ") OF USER " +
         std::to_string(holder.uid) + ", WHO CANNOT WRITE THIS DIRECTORY\n";
}

// The server's names. Every server of a directory listens on an abstract
// Unix socket, a name that lives in no file system (so no clean-up of
// files can remove or replace it), made of the directory's device and
// inode: "transit-settlement-server-<dev>-<ino>" (the name that servers of
// the previous version bind), or, when that name is held by a process that
// cannot write the directory, the same name followed by "-" and 16 random
// hexadecimal digits, which nobody can know before the server binds it.
// A server finds the others by the names of that stem in /proc/net/unix
// and asks each for its credentials (SO_PEERCRED, SO_PEERGROUPS, as they
// were when it began to listen, so a holder cannot change them after).
std::string name_Stem(const struct stat& here) {
  char stem[80];
  std::snprintf(stem, sizeof stem, "transit-settlement-server-%llx-%llx", static_cast<unsigned long long>(here.st_dev),
                static_cast<unsigned long long>(here.st_ino));
  return stem;
}

socklen_t abstract_Address(const std::string& name, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  // The first byte of the path stays zero: the name is abstract.
  std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// The abstract names of stem `stem` (the stem alone, or with "-" and more
// after it) bound now, as /proc/net/unix lists them; the stem alone when
// that list cannot be read.
std::set<std::string> bound_Names(const std::string& stem) {
  std::set<std::string> names;
  const std::string marker = " @" + stem;
  bool read = for_Each_Line("/proc/net/unix", [&](std::string_view line) {
    std::size_t at = line.find(marker);
    if (at == std::string_view::npos) return;
    std::string_view name = line.substr(at + 2);
    if (name.size() == stem.size() || name[stem.size()] == '-') names.emplace(name);
  });
  if (!read) names.insert(stem);
  return names;
}

// What is found at a bound name.
enum class Name_Holder {
  Server,   // a process that may write this directory listens on it
  Ignored,  // one that cannot listens on it
  Silent,   // it takes no connection (bound, not listening; or gone)
};

// Asks the process listening on `name` who it is. An ignored holder's line
// is added to `lines`.
Name_Holder probe_Name(const std::string& name, const struct stat& here, std::string& lines) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Name_Holder::Silent;
  sockaddr_un address;
  socklen_t size = abstract_Address(name, address);
  int connected;
  do {
    connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), size);
  } while (connected != 0 && errno == EINTR);
  if (connected != 0) {
    transit::os::close(fd);
    return Name_Holder::Silent;
  }
  Holder holder;
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0) {
    holder.known = true;
    holder.pid = credentials.pid;
    holder.uid = holder.fs_Uid = credentials.uid;
    holder.gid = holder.fs_Gid = credentials.gid;
    std::vector<gid_t> groups(64);
    for (int tries = 0; tries < 4; ++tries) {
      auto bytes = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &bytes) == 0) {
        groups.resize(bytes / sizeof(gid_t));
        holder.groups = groups;
        holder.groups_Known = true;
        break;
      }
      if (errno != ERANGE) break;
      groups.resize(bytes / sizeof(gid_t) + 1);
    }
  }
  transit::os::close(fd);
  if (may_Write_Directory(here, holder)) return Name_Holder::Server;
  lines += ignored_Line("@" + name, holder);
  return Name_Holder::Ignored;
}

// Binds and listens on this server's name: the stem, or when that is
// held the stem and a random suffix. Returns the socket (kept for good)
// and its name, or -1.
int bind_Own_Name(const std::string& stem, std::string& own) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = stem;
    if (attempt > 0) {
      std::uint64_t random = 0;
      if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) break;
      char suffix[20];
      std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(random));
      name += suffix;
    }
    sockaddr_un address;
    socklen_t size = abstract_Address(name, address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0) {
      if (::listen(fd, SOMAXCONN) != 0) break;
      own = name;
      return fd;
    }
    if (errno != EADDRINUSE) break;
  }
  transit::os::close(fd);
  return -1;
}

// The lock that makes one server per directory: this server's own name
// (see name_Stem), bound before anything at the lock file's name is
// touched, then every other name of the stem asked who holds it. A
// process that may write the directory listening on one is another server:
// Held_Elsewhere, and the lock file is not touched. Holders that cannot
// write it are ignored, each with a line added to `lines`. A name that
// takes no connection (a server of the previous version binds without
// listening) is left to the lock file's flock, which every server takes.
// A process that can make no such socket gives Not_Needed: the lock file
// is then the only lock.
Lock_Result take_Directory_Lock(std::string& lines) {
  struct stat here;
  if (!transit::os::path_Status(".", here).ok()) return Lock_Result::Not_Needed;
  std::string stem = name_Stem(here);
  std::string own;
  int fd = bind_Own_Name(stem, own);
  std::set<std::string> names = bound_Names(stem);
  names.insert(stem);
  names.erase(own);
  for (const std::string& name : names) {
    if (probe_Name(name, here, lines) == Name_Holder::Server) {
      if (fd >= 0) transit::os::close(fd);
      return Lock_Result::Held_Elsewhere;
    }
  }
  return fd >= 0 ? Lock_Result::Taken : Lock_Result::Not_Needed;  // the socket stays, listening, for good
}

// The process ids that hold an flock on the file of `info`, from
// /proc/locks (waiters, marked "->", left out).
std::vector<long> flock_Holders(const struct stat& info) {
  std::vector<long> holders;
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  for_Each_Line("/proc/locks", [&](std::string_view text) {
    std::string line(text);
    char type[16] = "";
    char file[64] = "";
    long pid = 0;
    if (std::sscanf(line.c_str(), "%*d: %15s %*15s %*15s %ld %63s", type, &pid, file) == 3 &&
        std::strcmp(type, "FLOCK") == 0 && std::strcmp(file, wanted) == 0) {
      holders.push_back(pid);
    }
  });
  return holders;
}

// Opens the lock file without following a link and without blocking on a
// FIFO, creating it when missing; read-only when this process may not
// write it (an flock needs no more). Created 0644, as by servers of
// earlier versions: a server of another user who may write the directory
// must be able to open it to take its flock. Returns the descriptor or -1.
int open_Lock_File() {
  int fd = transit::open_Retrying(kServer_Lock, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    fd = transit::open_Retrying(kServer_Lock, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  }
  return fd;
}

// The flock on the lock file, which servers of earlier versions take (and
// which keeps this server and such a one apart). Not_Needed in a directory
// where this process can create no file at all: nothing of this server can
// be written there; Not_Needed too when every holder of the flock is a
// process that cannot write the directory (a line for each added to
// `lines`): the server then runs on its name alone. Held_Elsewhere when a
// holder may write it, or cannot be found.
Lock_Result take_File_Lock(std::string& lines) {
  // A link, FIFO or other non-regular file planted at the name is removed
  // first, so that the lock is always a regular file of this directory.
  struct stat seen;
  if (transit::os::link_Status(kServer_Lock, seen).ok() && !S_ISREG(seen.st_mode) && !S_ISDIR(seen.st_mode)) {
    (void)transit::os::unlink(kServer_Lock);
  }
  int fd = open_Lock_File();
  if (fd < 0) return errno == ENOENT ? Lock_Result::Not_Needed : Lock_Result::Failed;
  struct stat info;
  struct stat here;
  if (!transit::os::status(fd, info).ok() || !S_ISREG(info.st_mode) || !transit::os::path_Status(".", here).ok()) {
    transit::os::close(fd);
    return Lock_Result::Failed;
  }
  Lock_Result result = try_Lock_Exclusive(fd);
  // A holder seen in /proc/locks may let go before it is looked up: try
  // again a few times before taking an unseen holder for a server.
  for (int attempt = 0; result == Lock_Result::Held_Elsewhere && attempt < 3; ++attempt) {
    std::vector<long> holders = flock_Holders(info);
    if (holders.empty()) {
      result = try_Lock_Exclusive(fd);
      continue;
    }
    std::string ignored;
    for (long pid : holders) {
      Holder holder = holder_From_Proc(pid);
      if (may_Write_Directory(here, holder)) {
        transit::os::close(fd);
        return Lock_Result::Held_Elsewhere;
      }
      ignored += ignored_Line(kServer_Lock, holder);
    }
    lines += ignored;
    transit::os::close(fd);
    return Lock_Result::Not_Needed;
  }
  if (result != Lock_Result::Taken) transit::os::close(fd);  // a taken lock stays, with its descriptor, for good
  return result;
}

// Both locks, the name first. The lines of ignored holders go to `lines`.
Lock_Result take_Server_Lock(std::string& lines) {
  Lock_Result directory = take_Directory_Lock(lines);
  if (directory == Lock_Result::Held_Elsewhere) return directory;
  return take_File_Lock(lines);
}

}  // namespace

bool start_Server(std::FILE* out) {
  std::signal(SIGXFSZ, SIG_IGN);
  std::string ignored;
  Lock_Result lock = take_Server_Lock(ignored);
  if (lock == Lock_Result::Held_Elsewhere) std::fputs("ANOTHER SERVER IS RUNNING IN THIS DIRECTORY\n", out);
  if (lock == Lock_Result::Failed) std::fprintf(out, "CANNOT LOCK : %s\n", kServer_Lock);
  if (lock == Lock_Result::Held_Elsewhere || lock == Lock_Result::Failed) {
    std::fflush(out);
    return false;
  }
  std::fputs(ignored.c_str(), out);
  // SA_RESTART, so that a signal never cuts a console write or a file read
  // short; the sleeps look for the stop themselves.
  struct sigaction action {};
  action.sa_handler = on_Stop_Signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int stop_By : kStop_Signals) sigaddset(&action.sa_mask, stop_By);
  for (int stop_By : kStop_Signals) {
    // A signal ignored from the start stays ignored: a server started
    // with nohup, or in the background by a shell, is meant to outlive it.
    struct sigaction before {};
    if (::sigaction(stop_By, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(stop_By, &action, nullptr);
  }
  return true;
}
