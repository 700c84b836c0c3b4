#include "TimeChecker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <optional>
#include <string>

#include "Calendar.h"
#include "File_IO.h"
#include "Slot_Pool.h"
#include "Text.h"

char time_txt[30];

namespace {

constexpr const char* kClock_Missing_Line = "FILE NOT FOUND : Clock.txt\n";
constexpr const char* kLog_Missing_Line = "FILE NOT FOUND : Terminal_Data.txt\n";
constexpr int kPass_Sleep_Ms = 1000;
constexpr int kMissing_File_Sleep_Ms = 5000;
// The longest a sleep goes on once a stop has been asked for.
constexpr int kStop_Check_Ms = 100;
constexpr int kStandard_Fare = 1050;

// One pool per kind of record, each slot the size of its record: a day of
// millions of tags is held as Extracted_Data, 24 bytes each, and never as
// the 32-byte Converted_Data of its lines.
static_assert(sizeof(Converted_Data) % alignof(void*) == 0 && sizeof(Extracted_Data) % alignof(void*) == 0);
transit::Slot_Pool<sizeof(Converted_Data)> line_Pool;
transit::Slot_Pool<sizeof(Extracted_Data)> tag_Pool;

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

int Wait(int wait) { return wait == 1 ? 1 : 0; }

// ---------------------------------------------------------------------------
// Records

CDPTR new_Converted_Data() { return new (line_Pool.take()) Converted_Data{}; }

void release_Converted_Data(CDPTR record) { line_Pool.give_Back(record); }

EDPTR new_Extracted_Data() { return new (tag_Pool.take()) Extracted_Data{}; }

void release_Extracted_Data(EDPTR record) { tag_Pool.give_Back(record); }

std::size_t records_In_Use() { return line_Pool.in_Use() + tag_Pool.in_Use(); }

// ---------------------------------------------------------------------------
// Previous-day log loader

namespace {

// A line's text as the standard tokenizer walks it: from `at` to `end`,
// where a zero byte also ends the text.
struct Line_Text {
  const char* at;
  const char* end;
};

// Cuts the next field as the standard tokenizer does with the one
// separator `separator`: leading separators are skipped, the field ends at
// the next separator, which is consumed, or at the end of the text.
// Returns false when nothing but separators is left.
bool cut_Field(Line_Text& text, char separator, std::string_view& field) {
  const char* at = text.at;
  while (at < text.end && *at == separator) ++at;
  if (at == text.end || *at == '\0') {
    text.at = text.end;
    return false;
  }
  const char* start = at;
  while (at < text.end && *at != separator && *at != '\0') ++at;
  field = std::string_view(start, static_cast<std::size_t>(at - start));
  if (at < text.end && *at == separator) {
    text.at = at + 1;
    return true;
  }
  text.at = text.end = at;  // the text ended with this field
  return true;
}

using transit::is_Space;

bool is_Digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::int64_t kNumber_Limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;

// Reads the digits from `at` on (up to `end`) as a magnitude capped at
// kNumber_Limit, leaving `at` at the first non-digit. The first 18 digits
// cannot overflow and are taken without capping; past them the value is
// capped before every step.
[[gnu::always_inline]] inline std::int64_t digits_Magnitude(const char*& at, const char* end) {
  std::int64_t magnitude = 0;
  const char* uncapped_End = end - at > 18 ? at + 18 : end;
  for (; at < uncapped_End && is_Digit(*at); ++at) magnitude = magnitude * 10 + (*at - '0');
  for (; at < end && is_Digit(*at); ++at) magnitude = std::min(magnitude, kNumber_Limit) * 10 + (*at - '0');
  return std::min(magnitude, kNumber_Limit);
}

// A capped magnitude with its sign, saturated at the signed 32-bit range.
std::int32_t signed_Number(bool negative, std::int64_t magnitude) {
  if (negative) return static_cast<std::int32_t>(-magnitude);
  return static_cast<std::int32_t>(magnitude < kNumber_Limit ? magnitude : kNumber_Limit - 1);
}

// A field as a number, the standard way: leading white space, an optional
// sign, the digits up to the first non-digit, 0 without digits; saturated
// at the limits of the signed 32-bit range. The same conversion as
// transit::to_Int32 for a field, which holds no zero byte, in one scan.
std::int32_t field_Number(std::string_view field) {
  const char* at = field.data();
  const char* end = at + field.size();
  while (at < end && is_Space(*at)) ++at;
  bool negative = false;
  if (at < end && (*at == '+' || *at == '-')) negative = *at++ == '-';
  return signed_Number(negative, digits_Magnitude(at, end));
}

// The six fields cut by the general rule, in one record.
bool parse_Any_Line(std::string_view line, Converted_Data& record) {
  // time, transportation, on-board, amount, terminal (ends at "_"), count.
  static constexpr char kSeparators[6] = {',', ',', ',', ',', '_', ','};
  Line_Text text{line.data(), line.data() + line.size()};
  std::string_view fields[6];
  for (std::size_t i = 0; i < 6; ++i) {
    if (!cut_Field(text, kSeparators[i], fields[i])) return false;
  }
  transit::bounded_Copy(record.time, fields[0], 12);
  record.time[12] = '\0';
  record.transportation = fields[1][0];
  record.on_Board = field_Number(fields[2]);
  record.fee = field_Number(fields[3]);
  transit::bounded_Copy(record.Terminal_ID, fields[4], sizeof record.Terminal_ID);
  record.count = field_Number(fields[5]);
  return true;
}

// True when one of the 12 characters from `at` on is "," or a zero byte.
bool has_Comma_Or_Zero(const char* at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::uint64_t first = 0;
  std::uint32_t rest = 0;
  std::memcpy(&first, at, 8);
  std::memcpy(&rest, at + 8, 4);
  // The 4 bytes beyond the 12 are filled with 0xFF, neither "," nor zero.
  std::uint64_t second = rest | 0xFFFFFFFF00000000u;
  auto has_Zero_Byte = [](std::uint64_t word) { return ((word - kOnes) & ~word & kHighs) != 0; };
  constexpr std::uint64_t kCommas = kOnes * static_cast<unsigned char>(',');
  return has_Zero_Byte(first) || has_Zero_Byte(second) || has_Zero_Byte(first ^ kCommas) ||
         has_Zero_Byte(second ^ kCommas);
}

// The lines the terminal writes, read in one pass: 12 characters free of
// separators and zero bytes, ",", one character, ",", digits, ",", digits
// with an optional minus, ",", one character, "_", a digit and whatever
// follows. For such a line the general rule yields exactly these fields.
// Returns false, having filled nothing that matters, for any other shape.
bool parse_Written_Line(std::string_view line, Converted_Data& record) {
  const char* at = line.data();
  const char* end = at + line.size();
  if (line.size() < 22 || at[12] != ',' || at[14] != ',' || at[13] == ',' || at[13] == '\0') return false;
  if (has_Comma_Or_Zero(at)) return false;
  std::memcpy(record.time, at, 12);
  record.time[12] = '\0';
  record.transportation = at[13];
  at += 15;
  if (!is_Digit(*at)) return false;
  record.on_Board = signed_Number(false, digits_Magnitude(at, end));
  if (at == end || *at++ != ',' || at == end) return false;
  bool negative = *at == '-';
  if (negative) ++at;
  if (at == end || !is_Digit(*at)) return false;
  record.fee = signed_Number(negative, digits_Magnitude(at, end));
  if (end - at < 4 || at[0] != ',' || at[1] == '_' || at[1] == '\0' || at[2] != '_' || !is_Digit(at[3])) return false;
  record.Terminal_ID[0] = at[1];
  record.Terminal_ID[1] = '\0';
  at += 3;
  record.count = signed_Number(false, digits_Magnitude(at, end));
  return true;
}

}  // namespace

bool parse_Log_Line(std::string_view line, Converted_Data& record) {
  return parse_Written_Line(line, record) || parse_Any_Line(line, record);
}

namespace {

// What Data_Interface does, with every parsed line handed to `take` in file
// order: replaces time_txt with the previous date, writes the loader's
// console lines and reads that day's log, if there is one. Returns how the
// log was found; after Unreadable the lines taken are not the whole day.
template <typename Take>
Log_Status load_Previous_Day(std::FILE* out, const Sleep_Function& sleep, Take&& take) {
  std::fputs("Data Interface\n", out);
  std::optional<std::int32_t> previous = transit::previous_Date(transit::to_Int32(date_Text()));
  if (!previous) return Log_Status::Read_Whole;
  // Zero-padded so that a year below 1000 still names its log by 8 digits.
  std::snprintf(time_txt, sizeof time_txt, "%08" PRId32 "\n", *previous);
  std::string name = transit::daily_Log_Name(date_Text());
  transit::Line_Reader reader;
  transit::Open_Status opened = reader.open(name.c_str());
  if (opened == transit::Open_Status::Missing) {
    std::fputs("ERROR 02\n", out);
    std::fputs(kLog_Missing_Line, out);
    std::fflush(out);
    sleep(kMissing_File_Sleep_Ms);
    return Log_Status::Missing;
  }
  std::string_view line;
  std::int64_t line_Number = 0;
  Converted_Data parsed;
  while (opened == transit::Open_Status::Opened && reader.next(line)) {
    ++line_Number;
    if (!parse_Log_Line(line, parsed)) {
      std::fprintf(out, "SKIPPED LINE : %" PRId64 "\n", line_Number);
      continue;
    }
    take(parsed);
  }
  if (opened == transit::Open_Status::Opened && !reader.failed()) return Log_Status::Read_Whole;
  // A log cut short by a read error, or one that is no regular file, is
  // no day's whole log: settling it would pay out wrong totals.
  std::fputs("ERROR 05\n", out);
  std::fprintf(out, "READ ERROR : %s\n", name.c_str());
  std::fflush(out);
  sleep(kMissing_File_Sleep_Ms);
  return Log_Status::Unreadable;
}

// Hands `status` to the caller that asked for it.
void report_Status(Log_Status* status, Log_Status found) {
  if (status != nullptr) *status = found;
}

// The tag of a parsed line, as a new record the caller owns.
EDPTR extract(const Converted_Data& line) {
  EDPTR tag = new_Extracted_Data();
  std::memcpy(tag->time, line.time, 12);
  tag->time[12] = '\0';
  tag->transportation = line.transportation;
  tag->fee = line.fee;
  tag->on_Board = line.on_Board;
  return tag;
}

}  // namespace

cdstack* Data_Interface(std::FILE* out, const Sleep_Function& sleep, Log_Status* status) {
  cdstack* stack = new cdstack;
  cd_init(stack);
  Log_Status found = load_Previous_Day(out, sleep, [stack](const Converted_Data& parsed) {
    CDPTR record = new_Converted_Data();
    *record = parsed;
    cd_push(stack, record);
  });
  if (found == Log_Status::Unreadable) {
    while (cd_isEmpty(stack) == 0) release_Converted_Data(cd_pop(stack, out));
  }
  report_Status(status, found);
  return stack;
}

// Each line's record is converted as soon as it is parsed, so the day is
// never held twice: its tags go onto a stack in file order, the last on
// top, and are then moved one by one onto the stack handed out, each push
// taking the node that the pop before it gave back.
edstack* Provider(std::FILE* out, const Sleep_Function& sleep, Log_Status* status) {
  edstack* tags = new edstack;
  ed_init(tags);
  edstack* last_On_Top = new edstack;
  ed_init(last_On_Top);
  Log_Status found = load_Previous_Day(
      out, sleep, [last_On_Top](const Converted_Data& parsed) { ed_push(last_On_Top, extract(parsed)); });
  if (found == Log_Status::Unreadable) {
    while (ed_isEmpty(last_On_Top) == 0) release_Extracted_Data(ed_pop(last_On_Top, out));
  }
  while (ed_isEmpty(last_On_Top) == 0) ed_push(tags, ed_pop(last_On_Top, out));
  ed_free_stack(last_On_Top);
  report_Status(status, found);
  return tags;
}

// ---------------------------------------------------------------------------
// Fare apportioning

namespace {

__extension__ typedef __int128 Wide;

std::int64_t clamp_To_Int64(Wide value) {
  if (value > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (value < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Adds `amount` to the total of the company of `letter` (nobody's for a
// letter other than B and M), saturating instead of overflowing.
void credit(Settled_Fee& sf, char letter, std::int64_t amount) {
  std::int64_t* total = letter == 'M' ? &sf.settled_Metro_Fee : letter == 'B' ? &sf.settled_Bus_Fee : nullptr;
  if (total == nullptr) return;
  *total = clamp_To_Int64(static_cast<Wide>(*total) + amount);
}

// Notes `tag` as its company's latest tag (no company for another letter).
void note_Time(Settled_Fee& sf, const Extracted_Data& tag) {
  char* time = tag.transportation == 'M' ? sf.time_Metro : tag.transportation == 'B' ? sf.time_Bus : nullptr;
  // A tag's time is terminated at index 12 and zero-filled after its text,
  // so copying all 13 places is the bounded copy of 13 characters.
  if (time != nullptr) std::memcpy(time, tag.time, sizeof tag.time);
}

// The fee of a tag as the price of its part of a leg: a free boarding
// counts as the standard fare.
std::int64_t priced(int fee) { return fee != 0 ? fee : kStandard_Fare; }

// One entry of a closing: a single tag, or a later tag L and the earlier
// tag E below it.
struct Entry {
  char letter;
  std::int64_t weight;
  std::int64_t paid;
};

Entry single_Entry(const Extracted_Data& tag) { return {tag.transportation, priced(tag.fee), tag.fee}; }

Entry pair_Entry(const Extracted_Data& later, const Extracted_Data& earlier) {
  return {later.transportation, later.fee + priced(earlier.fee), static_cast<std::int64_t>(later.fee) + earlier.fee};
}

// weight × z ÷ y, the product exact, the quotient truncated toward zero.
std::int64_t share_Of(std::int64_t weight, std::int64_t z, std::int64_t y) {
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(weight, z, &product)) return product / y;
  return clamp_To_Int64(static_cast<Wide>(weight) * z / y);
}

// What a closing does with an odd tag on top of the pending ones.
enum class Odd_Top { Credited_Directly, Single_Entry };

// Closes the journey pending on `pending`: an odd top tag first (credited
// directly or made a single entry), then the rest in pairs; the paid total
// z is shared out between the entries in proportion to their weights. The
// tags are popped, released and `pending` is left empty. A closing whose
// weights sum to 0 or less credits nothing.
void close_Journey(edstack* pending, Settled_Fee& sf, Odd_Top odd_Top) {
  if (ed_getCount(pending) % 2 != 0 && odd_Top == Odd_Top::Credited_Directly) {
    EDPTR tag = ed_pop(pending);
    credit(sf, tag->transportation, tag->fee);
    release_Extracted_Data(tag);
  }
  bool single_First = ed_getCount(pending) % 2 != 0;
  // First pass over the pending tags, in the order of the pops to come:
  // the totals y and z.
  std::int64_t y = 0;
  std::int64_t z = 0;
  const ed_node* node = pending->top;
  if (single_First) {
    Entry entry = single_Entry(*node->ed);
    y += entry.weight;
    z += entry.paid;
    node = node->next;
  }
  for (; node != nullptr; node = node->next->next) {
    Entry entry = pair_Entry(*node->ed, *node->next->ed);
    y += entry.weight;
    z += entry.paid;
  }
  // Second pass: the same entries, popped, and their shares.
  bool first = true;
  while (ed_isEmpty(pending) == 0) {
    EDPTR later = ed_pop(pending);
    EDPTR earlier = first && single_First ? nullptr : ed_pop(pending);
    first = false;
    Entry entry = earlier == nullptr ? single_Entry(*later) : pair_Entry(*later, *earlier);
    if (y > 0) credit(sf, entry.letter, share_Of(entry.weight, z, y));
    release_Extracted_Data(later);
    if (earlier != nullptr) release_Extracted_Data(earlier);
  }
}

// How the walk handles a tag, by the first matching row.
enum class Tag_Kind { Kept, Standard_Boarding, Surcharged_Boarding, Ignored };

Tag_Kind kind_Of(const Extracted_Data& tag) {
  bool company = tag.transportation == 'M' || tag.transportation == 'B';
  if (tag.on_Board == 0) return company ? Tag_Kind::Kept : Tag_Kind::Ignored;
  if (tag.on_Board != 1) return Tag_Kind::Ignored;
  if (tag.fee < kStandard_Fare) return company ? Tag_Kind::Kept : Tag_Kind::Ignored;
  if (tag.fee == kStandard_Fare) return Tag_Kind::Standard_Boarding;
  return Tag_Kind::Surcharged_Boarding;
}

// Handles one tag of the day; takes ownership of it.
void walk_Tag(EDPTR tag, edstack* pending, Settled_Fee& sf) {
  switch (kind_Of(*tag)) {
    case Tag_Kind::Ignored:
      release_Extracted_Data(tag);
      return;
    case Tag_Kind::Standard_Boarding:
      close_Journey(pending, sf, Odd_Top::Credited_Directly);
      break;
    case Tag_Kind::Surcharged_Boarding:
      if (ed_getCount(pending) % 2 != 0) close_Journey(pending, sf, Odd_Top::Single_Entry);
      break;
    case Tag_Kind::Kept:
      break;
  }
  note_Time(sf, *tag);
  ed_push(pending, tag);
}

}  // namespace

std::unique_ptr<Settled_Fee> Settlement_Starting_Process(std::FILE* out, const Sleep_Function& sleep,
                                                         Log_Status* status) {
  std::fputs("SSP\n", out);
  edstack* ED_Stack = Provider(out, sleep, status);
  auto sf = std::make_unique<Settled_Fee>();
  edstack* Stack_for_Settle = new edstack;
  ed_init(Stack_for_Settle);
  while (ed_isEmpty(ED_Stack) == 0) {
    walk_Tag(ed_pop(ED_Stack, out), Stack_for_Settle, *sf);
    if (ed_isEmpty(ED_Stack) != 0) close_Journey(Stack_for_Settle, *sf, Odd_Top::Single_Entry);
  }
  ed_free_stack(ED_Stack);
  ed_free_stack(Stack_for_Settle);
  return sf;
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

constexpr Company kBus{"Bus Company : get hold\n", "Now Settle(Bus)\n", "Settled_Bus_Fee_", 'B'};
constexpr Company kMetro{"Metro Company : get hold\n", "Now Settle(Metro)\n", "Settled_Metro_Fee_", 'M'};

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
  std::string name = std::string(company.file_Prefix).append(date).append(transit::kLog_Suffix);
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
  transit::bounded_Copy(reading.time, line.c_str(), 12);
  reading.time[12] = '\0';
  return true;
}

// The midnight pass's settlement: returns the hold signal for the writers,
// 0 after a settlement, 1 when the clock's date cannot be settled or the
// previous day's log cannot be read whole (the last settlement is kept).
int settle_Previous_Day(Clock_Loop_State& state, std::FILE* out, const Sleep_Function& sleep) {
  std::string_view date = date_Text();
  if (!transit::is_Valid_Date_Text(date) || !transit::previous_Date(transit::to_Int32(date))) {
    std::fputs("ERROR 04\n", out);
    std::fprintf(out, "INVALID DATE : %s\n", time_txt);
    return 1;
  }
  Log_Status log = Log_Status::Read_Whole;
  std::unique_ptr<Settled_Fee> settled = Settlement_Starting_Process(out, sleep, &log);
  if (log == Log_Status::Unreadable) return 1;
  state.sf = std::move(settled);
  return 0;
}

// What stands at the marker's name, as lstat sees it (a link is not
// followed).
enum class Marker_State { Missing, Empty, Filled_Own, Other, Unknown };

Marker_State marker_State(struct stat& info) {
  if (::lstat(transit::kOK_Marker, &info) != 0) return errno == ENOENT ? Marker_State::Missing : Marker_State::Unknown;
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
  bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_dev == seen.st_dev &&
              info.st_ino == seen.st_ino;
  bool emptied = same && ::ftruncate(fd, 0) == 0;
  ::close(fd);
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
void withdraw_Marker() { (void)::unlink(transit::kOK_Marker); }

}  // namespace

bool run_Pass(Clock_Loop_State& state, std::FILE* out, const Sleep_Function& sleep) {
  if (stop_Requested() != 0) return false;
  int wait = 1;
  Clock_Reading clock;
  if (!read_Clock(clock)) {
    std::fputs("ERROR 01\n", out);
    std::fputs(kClock_Missing_Line, out);
    std::fflush(out);
    sleep(kMissing_File_Sleep_Ms);
    return false;
  }
  bool have_Time = clock.time[0] != '\0';
  if (have_Time) {
    std::fprintf(out, "time:%s\n", clock.time);
    transit::bounded_Copy(time_txt, clock.time, 8);
    time_txt[8] = '\0';
  } else {
    std::fputs("ERROR 03\n", out);
    std::fputs("FILE IS EMPTY : Clock.txt\n", out);
  }
  sleep(kPass_Sleep_Ms);
  // A stop asked for before the settlement starts abandons the pass: no
  // file has been touched yet.
  if (stop_Requested() != 0) return false;
  if (have_Time && clock.hour == 0 && clock.minute == 0) wait = 0;
  int hold = Wait(wait);
  if (wait == 0) hold = settle_Previous_Day(state, out, sleep);
  Bus_Company_Interface(state.sf->settled_Bus_Fee, state.sf->time_Bus, hold, out);
  Metro_Company_Interface(state.sf->settled_Metro_Fee, state.sf->time_Metro, hold, out);
  // Flushed before the marker appears, so that whoever waits for the marker
  // finds the whole pass on the console.
  std::fflush(out);
  if (stop_Requested() != 0) return false;
  recreate_Marker(out);
  return true;
}

void TimeChecker(std::FILE* out, const Sleep_Function& sleep) {
  std::fputs("TimeChecker\n", out);
  Clock_Loop_State state;
  while (run_Pass(state, out, sleep)) {
  }
  withdraw_Marker();
  std::fflush(out);
}

// ---------------------------------------------------------------------------
// The directory's one server

namespace {

constexpr const char* kServer_Lock = ".settlement_server.lock";

// What taking the server lock came to.
enum class Lock_Result { Taken, Held_Elsewhere, Not_Needed, Failed };

// Opens the lock file without following a link and without blocking on a
// FIFO, creating it when missing; read-only when this process may not
// write it (an flock needs no more). Returns the descriptor or -1.
int open_Lock_File() {
  int fd = transit::open_Retrying(kServer_Lock, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    fd = transit::open_Retrying(kServer_Lock, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  }
  return fd;
}

Lock_Result take_Server_Lock() {
  // A link, FIFO or other non-regular file planted at the name is removed
  // first, so that the lock is always a regular file of this directory.
  struct stat seen;
  if (::lstat(kServer_Lock, &seen) == 0 && !S_ISREG(seen.st_mode) && !S_ISDIR(seen.st_mode)) {
    (void)::unlink(kServer_Lock);
  }
  int fd = open_Lock_File();
  if (fd < 0) return errno == ENOENT ? Lock_Result::Not_Needed : Lock_Result::Failed;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Lock_Result::Failed;
  }
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return Lock_Result::Taken;  // the descriptor stays open, and the lock held, for good
  int error = errno;
  ::close(fd);
  return error == EWOULDBLOCK ? Lock_Result::Held_Elsewhere : Lock_Result::Failed;
}

}  // namespace

bool start_Server(std::FILE* out) {
  std::signal(SIGXFSZ, SIG_IGN);
  Lock_Result lock = take_Server_Lock();
  if (lock == Lock_Result::Held_Elsewhere) std::fputs("ANOTHER SERVER IS RUNNING IN THIS DIRECTORY\n", out);
  if (lock == Lock_Result::Failed) std::fprintf(out, "CANNOT LOCK : %s\n", kServer_Lock);
  if (lock == Lock_Result::Held_Elsewhere || lock == Lock_Result::Failed) {
    std::fflush(out);
    return false;
  }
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
