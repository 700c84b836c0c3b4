// The tag transaction: the card's lock, the intent record and the recovery.
//
// THE WRITER (a terminal, Controller.cpp), each step under the card's lock:
//   W1. take the card's lock; recover what a crash left (R below);
//   W2. read the clock and the card's state, count the day, price the tag;
//       a tag dated a day already settled is refused here, before any
//       file is created or written;
//   W3. open and size both logs (the card log, then the day log), so both
//       lines and their offsets are fixed;
//   W4. write the intent record into Card_Data.journal, fdatasync it (the
//       directory too when the journal was created just now);       sync 1
//   W5. append the card line, fdatasync it (the directory too when the log
//       was empty: its name may be new);                            sync 2
//   W6. append the day line, fdatasync it (likewise);                sync 3
//   W7. empty the journal (ftruncate to 0, not synced).
// A day line that cannot be written takes the card line back (cut and
// synced) before W7; a take-back that fails skips W7, so the record stays
// for the next recovery. A steady-state tag (both logs there, the journal
// there and empty) thus makes three data syncs and syncs no directory.
//
// THE SERVER (TimeChecker.cpp), at each midnight pass: takes the card's
// lock (waiting, and saying so, while a tag is in progress), recovers as
// Recoverer::Server, then reads the day, settles it and writes both
// settlement files, and only then lets the lock go. The card's lock is the
// one lock between a tag and a settlement: a tag holds it from its clock
// reading to its last append, the settlement from its first read to its
// last write, so a tag is wholly before the settlement (and in it) or
// wholly after it (and refused at W2). What only the card's lock gives:
// the recovery never acts on a tag in progress, whose record would read as
// a tag cut short and be emptied under its writer. So the server holds no
// lock of its own on the day log across the settlement (the day log's
// flock, which a tag holds from W3 to W7, would order the lines but not
// the recovery); the logs' flocks stay only to keep readers (the report,
// the loaders) from seeing an append half done.
//
// INVARIANTS, whenever the card's lock is free:
//   I1. An empty or torn journal means every tag is whole: its two lines
//       are both in their logs, or neither is. (A torn record was cut short
//       at W4, before its sync and so before any append.)
//   I2. A whole record names the only tag that may be partly written: its
//       card line at a known offset of Card_Data.txt, its day line at a
//       known offset of its day's log; the day line is begun only once the
//       card line is synced (W5 before W6).
//   I3. While a record stands, nothing past its offsets can be another
//       tag's: every writer held the card's lock. So bytes there that are
//       zeros, or a prefix of the recorded line then zeros (a power cut
//       that kept a file's new size but not its data), are the tag's own
//       torn write, and may be cut.
//   I4. Recovery acts on the evidence only: the bytes at the recorded
//       offsets compared with the recorded lines. Logs that hold anything
//       else there, or are shorter than the offsets, were changed by hand:
//       no log is touched and the record is kept aside for the operator.
//       A record is acted on only when it names Card_Data.txt and the log
//       of its own tag's day, two distinct files, with offsets and lengths
//       a terminal writes, lines of the written shape and a checksum that
//       holds; anything else is damaged and kept aside, no log touched.
//   I5. A record is emptied only once its tag is whole or wholly undone,
//       with every change synced; a recovery cut short anywhere leaves it,
//       and running the recovery again comes to the same end.
//   I6. No lock is taken twice: the two logs must be distinct files (by
//       device and inode) before the second is locked, and a completion
//       writes through the descriptor the inspection locked.
//
// THE RECOVERY'S DECISIONS (R). Each log's line is in one of four states:
//   absent  - the log ends at the recorded offset (or is missing and the
//             offset is 0);
//   torn    - the log ends inside the recorded line, holding a prefix of
//             it, perhaps followed by zeros, or only zeros (I3);
//   whole   - the recorded line stands at the recorded offset;
//   changed - anything else (I4).
//
//   card     day       settled  who       action                 outcome
//   -------  --------  -------  --------  ---------------------  ------------
//   absent   absent    any      any       none                   NOT RECORDED
//   torn     absent    any      any       cut card               NOT RECORDED
//   absent/  not       any      any       keep aside (I2: a day  LEFT AS FOUND
//    torn     absent                       line before its card
//                                          line is no tag's)
//   whole    whole     any      any       none                   COMPLETED
//   whole    absent    no       any       add day line           COMPLETED
//   whole    torn      no       any       add day line over it   COMPLETED
//   whole    absent/   yes      terminal  cut day if torn, cut   TAKEN BACK
//             torn                        card (card line last)
//   whole    absent/   yes      terminal  keep aside (lines      LEFT AS FOUND
//             torn                        follow the card line)
//   whole    absent/   yes      server    none, record stays     LEFT FOR A
//             torn                        for a terminal         TERMINAL
//   whole    changed   any      any       keep aside             LEFT AS FOUND
//   changed  any       any      any       keep aside             LEFT AS FOUND
//
// Before the table: an empty or torn journal is nothing to do (I1; a torn
// one is emptied); a damaged one is kept aside (DAMAGED); a log or the
// journal that cannot be read or written leaves the record (NOT RECOVERED).
// "Cut" is ftruncate back to the recorded offset and fdatasync; "add" is a
// write of the whole line at the recorded offset and fdatasync (and the
// directory's fsync when the log was empty or missing); "keep aside"
// renames the journal to
// Card_Data.journal.kept.<n> and syncs the directory.
#include "Tag_Journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <optional>

#include "Calendar.h"
#include "File_IO.h"
#include "System_Calls.h"
#include "Trip_Log.h"
#include "Trip_Log_Readers.h"

namespace transit {

namespace {

constexpr std::string_view kRecord_Start = "TAG ";
constexpr std::string_view kRecord_End = "END ";
constexpr std::size_t kChecksum_Digits = 8;
constexpr std::size_t kTime_Digits = 12;

// Longest journal the recovery reads: two trip lines and their headers fit
// many times over; anything longer is no record of this program's.
constexpr std::size_t kMax_Journal = 4096;

// Longest line a record may carry: a trip line and the line feed that goes
// first when a hand-edited log does not end with one.
constexpr std::size_t kMax_Recorded_Line = kMax_Trip_Line + 1;

// Highest offset a record may name: far beyond any log, and far from
// overflowing an offset plus a line.
constexpr long long kMax_Offset = 1LL << 50;

constexpr std::string_view kKept_Prefix = kKept_Journal_Prefix;

// CRC-32 (the IEEE polynomial, reflected), bit by bit: a record is a few
// hundred bytes, written and read once per tag.
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string checksum_Text(std::string_view bytes) {
  char text[kChecksum_Digits + 1];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc32(bytes)));
  return std::string(text, kChecksum_Digits);
}

void pause_Briefly() {
  timespec span{0, 10 * 1000 * 1000};
  while (::nanosleep(&span, &span) != 0 && errno == EINTR) {
  }
}

// Takes the exclusive lock on `fd`, waiting as `keep_Waiting` allows (empty:
// for good). True when taken, or when the file system has no such locks.
bool lock_Exclusive(int fd, const std::function<bool()>& keep_Waiting) {
  for (;;) {
    int operation = keep_Waiting ? LOCK_EX | LOCK_NB : LOCK_EX;
    os::Result locked = os::lock(fd, operation);
    if (locked.ok()) return true;
    // A file system without advisory locks serves a single terminal.
    if (locked.error != EWOULDBLOCK) return locked.error == ENOLCK || locked.error == EOPNOTSUPP;
    if (!keep_Waiting()) return false;
    pause_Briefly();
  }
}

bool write_All_At(int fd, std::string_view bytes, off_t offset) { return os::write_All_At(fd, bytes, offset).ok(); }

bool truncate_To(int fd, off_t length) { return os::truncate(fd, length).ok(); }

// What reading a journal whole came to.
enum class Read_Result { Read, Too_Long, Failed };

// Reads the whole of the open file `fd`, at most `limit` bytes.
Read_Result read_All(int fd, std::size_t limit, std::string& out) {
  out.clear();
  char buffer[1024];
  off_t at = 0;
  for (;;) {
    os::Result got = os::read_At(fd, buffer, sizeof buffer, at);
    if (!got.ok()) return Read_Result::Failed;
    if (got.value == 0) return Read_Result::Read;
    out.append(buffer, static_cast<std::size_t>(got.value));
    if (out.size() > limit) return Read_Result::Too_Long;
    at += static_cast<off_t>(got.value);
  }
}

// ---------------------------------------------------------------------------
// Reading a record

// Parsing outcome of one step: Short when the bytes run out before the
// step is done (a torn record), Bad when a byte contradicts the format.
enum class Step { Ok, Short, Bad };

// Takes the text up to the next line feed off the front of `text`.
Step take_Line(std::string_view& text, std::string_view& line) {
  std::size_t feed = text.find('\n');
  if (feed == std::string_view::npos) return Step::Short;
  line = text.substr(0, feed);
  text.remove_prefix(feed + 1);
  return Step::Ok;
}

bool all_Digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Takes "<path> <offset> <length>\n<bytes>" off the front of `text`.
Step take_Append(std::string_view& text, Intent_Append& append) {
  std::string_view header;
  if (Step step = take_Line(text, header); step != Step::Ok) return step;
  std::size_t second = header.rfind(' ');
  if (second == std::string_view::npos || second == 0) return Step::Bad;
  std::size_t first = header.rfind(' ', second - 1);
  if (first == std::string_view::npos || first == 0) return Step::Bad;
  std::string_view offset_Text = header.substr(first + 1, second - first - 1);
  std::string_view length_Text = header.substr(second + 1);
  if (!all_Digits(offset_Text) || !all_Digits(length_Text)) return Step::Bad;
  if (offset_Text.size() > 18 || length_Text.size() > 4) return Step::Bad;
  long long offset = 0;
  std::size_t length = 0;
  std::from_chars(offset_Text.data(), offset_Text.data() + offset_Text.size(), offset);
  std::from_chars(length_Text.data(), length_Text.data() + length_Text.size(), length);
  if (offset > kMax_Offset || length == 0 || length > kMax_Recorded_Line) return Step::Bad;
  if (text.size() < length) return Step::Short;
  append.path = std::string(header.substr(0, first));
  append.offset = static_cast<off_t>(offset);
  append.bytes = std::string(text.substr(0, length));
  text.remove_prefix(length);
  return Step::Ok;
}

// The trip line a recorded append carries, without the line feed that may
// go first; nothing when it is not exactly a line the terminal writes.
std::optional<Converted_Data> recorded_Line(std::string_view bytes) {
  if (bytes.starts_with('\n')) bytes.remove_prefix(1);
  Converted_Data record{};
  if (!parse_Log_Line(bytes, record)) return std::nullopt;
  if (format_Trip_Line(record) != bytes) return std::nullopt;
  return record;
}

// True when a whole record's contents are what a terminal writes: its
// tag's time, Card_Data.txt and the log of that time's day (two distinct
// names), and two lines of that time that differ in their amount only.
bool is_Sound(const Tag_Intent& intent) {
  if (intent.time.size() != kTime_Digits || !is_Tag_Time(intent.time)) return false;
  if (intent.card.path != kCard_Log) return false;
  if (intent.day.path != daily_Log_Name(std::string_view(intent.time).substr(0, 8))) return false;
  std::optional<Converted_Data> card = recorded_Line(intent.card.bytes);
  std::optional<Converted_Data> day = recorded_Line(intent.day.bytes);
  if (!card || !day) return false;
  if (text_Of(card->time) != intent.time || text_Of(day->time) != intent.time) return false;
  return card->transportation == day->transportation && card->on_Board == day->on_Board &&
         card->Terminal_ID[0] == day->Terminal_ID[0] && card->count == day->count;
}

// Parses the record in `text`, which holds no zero bytes.
Record_Kind parse_Record(std::string_view text, Tag_Intent& intent) {
  std::string_view whole = text;
  std::size_t start = std::min(text.size(), kRecord_Start.size());
  if (text.substr(0, start) != kRecord_Start.substr(0, start)) return Record_Kind::Damaged;
  if (text.size() < kRecord_Start.size()) return Record_Kind::Torn;
  text.remove_prefix(kRecord_Start.size());
  std::string_view time;
  Step step = take_Line(text, time);
  if (step == Step::Ok) step = take_Append(text, intent.card);
  if (step == Step::Ok) step = take_Append(text, intent.day);
  if (step == Step::Short) return Record_Kind::Torn;
  if (step == Step::Bad) return Record_Kind::Damaged;
  std::size_t body = whole.size() - text.size();
  std::string_view end;
  std::size_t shown = std::min(text.size(), kRecord_End.size());
  if (text.substr(0, shown) != kRecord_End.substr(0, shown)) return Record_Kind::Damaged;
  if (take_Line(text, end) != Step::Ok) return Record_Kind::Torn;
  if (!text.empty() || end.size() != kRecord_End.size() + kChecksum_Digits) return Record_Kind::Damaged;
  if (end.substr(kRecord_End.size()) != checksum_Text(whole.substr(0, body))) return Record_Kind::Damaged;
  intent.time = std::string(time);
  return is_Sound(intent) ? Record_Kind::Whole : Record_Kind::Damaged;
}

// ---------------------------------------------------------------------------
// The logs a record names

// How far an append a record names has reached in its log.
enum class Line_State { Absent, Torn, Whole, Changed };

// One log a record names, open for reading and cutting back, locked.
struct Log_View {
  int fd = -1;
  off_t size = 0;
  dev_t device = 0;
  ino_t inode = 0;
  Line_State state = Line_State::Absent;
  Log_View() = default;
  Log_View(const Log_View&) = delete;
  Log_View& operator=(const Log_View&) = delete;
  ~Log_View() {
    if (fd >= 0) os::close(fd);
  }
};

// True when `found` (the bytes of the log from the recorded offset) is a
// prefix of `line` then only zeros, or only zeros, and shorter than or as
// long as the line: the tag's own torn write (I3).
bool is_Torn_Write(std::string_view found, std::string_view line) {
  if (found.size() > line.size()) return false;
  std::size_t same = 0;
  while (same < found.size() && found[same] == line[same]) ++same;
  for (std::size_t at = same; at < found.size(); ++at) {
    if (found[at] != '\0') return false;
  }
  return true;
}

// What opening one log for recovery came to.
enum class Open_Result { Opened, Missing, Failed, Stopped };

// Opens the log of `append` (never creating it), makes sure it is a regular
// file other than `other` (null: none to compare), locks it and tells how
// far the append has reached.
Open_Result inspect(const Intent_Append& append, Log_View& log, const Log_View* other,
                    const std::function<bool()>& keep_Waiting) {
  log.fd = open_Retrying(append.path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK);
  if (log.fd < 0) {
    if (errno != ENOENT) return Open_Result::Failed;
    log.state = append.offset == 0 ? Line_State::Absent : Line_State::Changed;
    return Open_Result::Missing;
  }
  struct stat info;
  if (!os::status(log.fd, info).ok() || !S_ISREG(info.st_mode)) return Open_Result::Failed;
  log.device = info.st_dev;
  log.inode = info.st_ino;
  // Two names of one file: locking it a second time would wait on itself.
  if (other != nullptr && other->fd >= 0 && other->device == log.device && other->inode == log.inode) {
    log.state = Line_State::Changed;
    return Open_Result::Opened;
  }
  if (!lock_Exclusive(log.fd, keep_Waiting)) return Open_Result::Stopped;
  if (!os::status(log.fd, info).ok()) return Open_Result::Failed;
  log.size = info.st_size;
  if (log.size < append.offset) {
    log.state = Line_State::Changed;
    return Open_Result::Opened;
  }
  if (log.size == append.offset) {
    log.state = Line_State::Absent;
    return Open_Result::Opened;
  }
  std::size_t there =
      static_cast<std::size_t>(std::min<off_t>(log.size - append.offset, static_cast<off_t>(append.bytes.size() + 1)));
  std::string found(there, '\0');
  if (!read_Block_At(log.fd, found.data(), there, append.offset)) return Open_Result::Failed;
  if (found.size() >= append.bytes.size() && found.compare(0, append.bytes.size(), append.bytes) == 0) {
    log.state = Line_State::Whole;
  } else if (is_Torn_Write(found, append.bytes)) {
    log.state = Line_State::Torn;
  } else {
    log.state = Line_State::Changed;
  }
  return Open_Result::Opened;
}

// Cuts `log` back to `offset` and syncs it.
bool cut_Back(const Log_View& log, off_t offset) { return truncate_To(log.fd, offset) && sync_Data(log.fd); }

// Writes the day line at its recorded offset, where the log now ends, and
// syncs it; a log that is missing is created first (and its name synced).
// The recorded bytes already hold the line feed that a log without one at
// its end needed.
bool add_Line(Log_View& log, const Intent_Append& append) {
  bool created = false;
  if (log.fd < 0) {
    log.fd = open_Retrying(append.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (log.fd < 0) return false;
    (void)os::lock(log.fd, LOCK_EX);
    created = true;
  }
  if (!write_All_At(log.fd, append.bytes, append.offset) || !sync_Data(log.fd)) {
    (void)truncate_To(log.fd, append.offset);
    return false;
  }
  return !created && append.offset != 0 ? true : sync_Directory_Of(append.path.c_str());
}

// ---------------------------------------------------------------------------
// The decision table

// What the recovery does, once both logs have been looked at.
enum class Action {
  None,           // both lines in, or neither
  Cut_Card,       // a torn card line goes
  Complete,       // the day line is written at its offset
  Take_Back,      // the card line goes (a torn day line first)
  Keep_Aside,     // the logs do not match: the journal is kept aside
  Leave_Pending,  // the server leaves a take-back to a terminal
};

struct Decision {
  Action action;
  Recovery outcome;
};

// The recovery's decision for the states of the two lines, as the table at
// the top of this file gives it.
Decision decide(Line_State card, Line_State day, bool day_Settled, Recoverer who, bool card_Line_Last) {
  switch (card) {
    case Line_State::Absent:
    case Line_State::Torn:
      if (day != Line_State::Absent) return {Action::Keep_Aside, Recovery::Left};
      return {card == Line_State::Torn ? Action::Cut_Card : Action::None, Recovery::Not_Recorded};
    case Line_State::Changed:
      return {Action::Keep_Aside, Recovery::Left};
    case Line_State::Whole:
      break;
  }
  switch (day) {
    case Line_State::Whole:
      return {Action::None, Recovery::Completed};
    case Line_State::Changed:
      return {Action::Keep_Aside, Recovery::Left};
    case Line_State::Absent:
    case Line_State::Torn:
      break;
  }
  if (!day_Settled) return {Action::Complete, Recovery::Completed};
  if (who == Recoverer::Server) return {Action::Leave_Pending, Recovery::Deferred};
  if (!card_Line_Last) return {Action::Keep_Aside, Recovery::Left};
  return {Action::Take_Back, Recovery::Taken_Back};
}

// Renames the journal to the first free "Card_Data.journal.kept.<n>" and
// syncs the directory. False when it cannot.
bool keep_Aside(std::string& kept_As) {
  for (int n = 1; n < 10000; ++n) {
    std::string name = std::string(kKept_Prefix) + std::to_string(n);
    os::Result moved = os::rename_No_Replace(kTag_Journal, name.c_str());
    if (moved.ok()) {
      kept_As = name;
      return sync_Directory_Of(kTag_Journal);
    }
    if (moved.error != EEXIST) return false;
  }
  return false;
}

// The journal emptied, or `failed` when it cannot be.
Recovery emptied(Recovery outcome) { return clear_Intent() ? outcome : Recovery::Failed; }

}  // namespace

Tag_Lock::~Tag_Lock() { release(); }

bool Tag_Lock::acquire(const std::function<bool()>& keep_Waiting) {
  release();
  fd_ = open_Retrying(".", O_RDONLY | O_DIRECTORY);
  if (fd_ >= 0 && !lock_Exclusive(fd_, keep_Waiting)) {
    release();
    return false;
  }
  held_ = true;
  return true;
}

void Tag_Lock::release() {
  if (fd_ >= 0) os::close(fd_);
  fd_ = -1;
  held_ = false;
}

std::string format_Intent(const Tag_Intent& intent) {
  std::string text(kRecord_Start);
  text += intent.time;
  text += '\n';
  for (const Intent_Append* append : {&intent.card, &intent.day}) {
    text += append->path;
    text += ' ';
    text += std::to_string(static_cast<long long>(append->offset));
    text += ' ';
    text += std::to_string(append->bytes.size());
    text += '\n';
    text += append->bytes;
  }
  std::string sum = checksum_Text(text);
  text += kRecord_End;
  text += sum;
  text += '\n';
  return text;
}

Record_Kind parse_Intent(std::string_view text, Tag_Intent& intent) {
  if (text.empty()) return Record_Kind::Empty;
  // A power cut that kept the journal's new size but not all its data
  // leaves zeros after what reached the disk.
  std::size_t kept = text.find_last_not_of('\0');
  if (kept == std::string_view::npos) return Record_Kind::Torn;
  std::string_view written = text.substr(0, kept + 1);
  if (written.find('\0') != std::string_view::npos) return Record_Kind::Damaged;
  Tag_Intent parsed;
  Record_Kind kind = parse_Record(written, parsed);
  // Zeros after a whole record are no part of it.
  if (kind == Record_Kind::Whole && written.size() != text.size()) return Record_Kind::Damaged;
  if (kind == Record_Kind::Whole) intent = std::move(parsed);
  return kind;
}

bool write_Intent(const Tag_Intent& intent) {
  bool created = false;
  int fd = open_Retrying(kTag_Journal, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) {
    fd = open_Retrying(kTag_Journal, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, 0666);
    created = fd >= 0;
  }
  if (fd < 0) return false;
  struct stat info {};
  // A journal that is a second name of another file is no journal to write.
  bool own = os::status(fd, info).ok() && S_ISREG(info.st_mode) && info.st_nlink == 1;
  bool written =
      own && (info.st_size == 0 || truncate_To(fd, 0)) && write_All_At(fd, format_Intent(intent), 0) && sync_Data(fd);
  // Left empty, or torn: either is read as no record.
  if (own && !written) (void)truncate_To(fd, 0);
  if (!os::close(fd).ok()) written = false;
  // The journal's name must reach the disk before the first append does.
  return written && (!created || sync_Directory_Of(kTag_Journal));
}

bool clear_Intent() {
  int fd = open_Retrying(kTag_Journal, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT;
  struct stat info;
  bool cleared = os::status(fd, info).ok() && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
                 (info.st_size == 0 || truncate_To(fd, 0));
  os::close(fd);
  return cleared;
}

bool is_Day_Settled(std::string_view date) {
  struct stat info;
  for (const char* prefix : {kBus_Settlement_Prefix, kMetro_Settlement_Prefix}) {
    if (os::link_Status(dated_File_Name(prefix, date).c_str(), info).ok()) return true;
  }
  return false;
}

Recovery_Report recover_Tag(Recoverer who, const std::function<bool()>& keep_Waiting) {
  Recovery_Report report;
  int fd = -1;
  Open_Status opened = open_Regular(kTag_Journal, fd, O_NOFOLLOW);
  if (opened == Open_Status::Missing) return report;
  if (opened != Open_Status::Opened) {
    report.outcome = Recovery::Failed;
    return report;
  }
  struct stat info {};
  bool own_Name = os::status(fd, info).ok() && info.st_nlink == 1;
  std::string text;
  Read_Result read = read_All(fd, kMax_Journal, text);
  os::close(fd);
  if (read == Read_Result::Failed) {
    report.outcome = Recovery::Failed;
    return report;
  }
  Tag_Intent intent;
  // A journal too long for a record, or one with a second name (another
  // file's bytes), is no record of this program's.
  Record_Kind kind = Record_Kind::Damaged;
  if (read == Read_Result::Read && own_Name) kind = parse_Intent(text, intent);
  switch (kind) {
    case Record_Kind::Empty:
      return report;
    case Record_Kind::Torn:
      // I1: cut short before any append. Emptied so it is not read again.
      if (!clear_Intent()) report.outcome = Recovery::Failed;
      return report;
    case Record_Kind::Damaged:
      report.outcome = keep_Aside(report.kept_As) ? Recovery::Damaged : Recovery::Failed;
      return report;
    case Record_Kind::Whole:
      break;
  }
  report.time = intent.time;
  report.outcome = Recovery::Failed;

  Log_View card_Log;
  Open_Result card_Open = inspect(intent.card, card_Log, nullptr, keep_Waiting);
  if (card_Open == Open_Result::Failed || card_Open == Open_Result::Stopped) return report;
  Log_View day_Log;
  Open_Result day_Open = inspect(intent.day, day_Log, &card_Log, keep_Waiting);
  if (day_Open == Open_Result::Failed || day_Open == Open_Result::Stopped) return report;
  bool settled = is_Day_Settled(std::string_view(intent.time).substr(0, 8));
  bool card_Last = card_Log.size == intent.card.offset + static_cast<off_t>(intent.card.bytes.size());
  Decision decision = decide(card_Log.state, day_Log.state, settled, who, card_Last);

  switch (decision.action) {
    case Action::None:
      report.outcome = emptied(decision.outcome);
      break;
    case Action::Cut_Card:
      if (cut_Back(card_Log, intent.card.offset)) report.outcome = emptied(decision.outcome);
      break;
    case Action::Complete:
      // Written at the recorded offset, the line covers a torn one whole:
      // torn bytes are never more than the line (I3).
      if (add_Line(day_Log, intent.day)) report.outcome = emptied(decision.outcome);
      break;
    case Action::Take_Back:
      if (day_Log.state == Line_State::Torn && !cut_Back(day_Log, intent.day.offset)) break;
      if (cut_Back(card_Log, intent.card.offset)) report.outcome = emptied(decision.outcome);
      break;
    case Action::Keep_Aside:
      if (keep_Aside(report.kept_As)) report.outcome = decision.outcome;
      break;
    case Action::Leave_Pending:
      report.outcome = decision.outcome;
      break;
  }
  return report;
}

void report_Recovery(const Recovery_Report& report, std::string_view line_End, std::FILE* out) {
  auto line = [&](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fwrite(line_End.data(), 1, line_End.size(), out);
  };
  if (report.outcome == Recovery::Nothing) return;
  if (report.outcome == Recovery::Damaged) {
    line("TAG JOURNAL DAMAGED, KEPT AS " + report.kept_As + ": NO LOG WAS CHANGED");
    return;
  }
  if (report.outcome == Recovery::Failed && report.time.empty()) {
    line(std::string(kTag_Journal) + " Error...");
    return;
  }
  const char* what = nullptr;
  switch (report.outcome) {
    case Recovery::Nothing:
    case Recovery::Damaged:
      return;
    case Recovery::Completed:
      what = "COMPLETED";
      break;
    case Recovery::Taken_Back:
      what = "TAKEN BACK";
      break;
    case Recovery::Not_Recorded:
      what = "NOT RECORDED";
      break;
    case Recovery::Left:
      what = "LEFT AS FOUND";
      break;
    case Recovery::Deferred:
      what = "LEFT FOR A TERMINAL";
      break;
    case Recovery::Failed:
      what = "NOT RECOVERED";
      break;
  }
  line("INTERRUPTED TAG " + report.time + " " + what);
  if (!report.kept_As.empty()) {
    line("TAG JOURNAL KEPT AS " + report.kept_As + ": COMPARE IT WITH " + kCard_Log + " AND THE DAY'S LOG");
  }
}

}  // namespace transit
