#include "Tag_Journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>

#include "File_IO.h"
#include "Trip_Log.h"

namespace transit {

namespace {

constexpr std::string_view kRecord_Start = "TAG ";
constexpr std::string_view kRecord_End = "END\n";

// Longest journal the recovery reads: two trip lines and their headers fit
// many times over; anything longer is no record of this program's.
constexpr std::size_t kMax_Journal = 4096;

void pause_Briefly() {
  timespec span{0, 10 * 1000 * 1000};
  while (::nanosleep(&span, &span) != 0 && errno == EINTR) {
  }
}

// Takes the exclusive lock on `fd`, waiting as `keep_Waiting` allows.
bool lock_Exclusive(int fd, const std::function<bool()>& keep_Waiting) {
  for (;;) {
    int operation = keep_Waiting ? LOCK_EX | LOCK_NB : LOCK_EX;
    if (::flock(fd, operation) == 0) return true;
    if (errno == EINTR) continue;
    // A file system without advisory locks serves a single terminal.
    if (errno != EWOULDBLOCK) return errno == ENOLCK || errno == EOPNOTSUPP;
    if (!keep_Waiting()) return false;
    pause_Briefly();
  }
}

bool write_All_At(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return true;
}

bool truncate_To(int fd, off_t length) {
  int cut;
  do {
    cut = ::ftruncate(fd, length);
  } while (cut != 0 && errno == EINTR);
  return cut == 0;
}

// Reads the whole of the open file `fd`, at most `limit` bytes. False on a
// read error or a longer file.
bool read_All(int fd, std::size_t limit, std::string& out) {
  out.clear();
  char buffer[1024];
  off_t at = 0;
  for (;;) {
    ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    out.append(buffer, static_cast<std::size_t>(got));
    if (out.size() > limit) return false;
    at += got;
  }
}

// Takes "<path> <offset> <length>\n<bytes>" off the front of `text`.
bool parse_Append(std::string_view& text, Intent_Append& append) {
  std::size_t feed = text.find('\n');
  if (feed == std::string_view::npos) return false;
  std::string_view header = text.substr(0, feed);
  std::size_t second = header.rfind(' ');
  if (second == std::string_view::npos || second == 0) return false;
  std::size_t first = header.rfind(' ', second - 1);
  if (first == std::string_view::npos || first == 0) return false;
  std::string_view offset_Text = header.substr(first + 1, second - first - 1);
  std::string_view length_Text = header.substr(second + 1);
  long long offset = -1;
  std::size_t length = 0;
  auto [offset_End, offset_Error] = std::from_chars(offset_Text.begin(), offset_Text.end(), offset);
  auto [length_End, length_Error] = std::from_chars(length_Text.begin(), length_Text.end(), length);
  if (offset_Error != std::errc() || offset_End != offset_Text.end() || offset < 0) return false;
  if (length_Error != std::errc() || length_End != length_Text.end()) return false;
  text.remove_prefix(feed + 1);
  if (text.size() < length) return false;
  append.path = std::string(header.substr(0, first));
  append.offset = static_cast<off_t>(offset);
  append.bytes = std::string(text.substr(0, length));
  text.remove_prefix(length);
  // The programs only ever name logs of the working directory.
  return !append.path.empty() && append.path.find('/') == std::string::npos;
}

// How far an append a record names has reached in its log.
enum class Append_State {
  Absent,    // the log ends at the recorded offset (or is missing, offset 0)
  Torn,      // the log ends inside the recorded bytes, which it holds so far
  Whole,     // the recorded bytes stand at the recorded offset
  Mismatch,  // the log holds something else there
  Failed,    // the log could not be read
};

struct Log_View {
  int fd = -1;
  off_t size = 0;
  ~Log_View() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens the log of `append` for reading and cutting back, locked, and
// tells how far the append has reached. A missing log is opened as
// nothing (fd -1).
Append_State inspect(const Intent_Append& append, Log_View& log) {
  log.fd = open_Retrying(append.path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK);
  if (log.fd < 0) {
    if (errno != ENOENT) return Append_State::Failed;
    return append.offset == 0 ? Append_State::Absent : Append_State::Mismatch;
  }
  struct stat info;
  if (::fstat(log.fd, &info) != 0 || !S_ISREG(info.st_mode)) return Append_State::Failed;
  while (::flock(log.fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  if (::fstat(log.fd, &info) != 0) return Append_State::Failed;
  log.size = info.st_size;
  if (log.size < append.offset) return Append_State::Mismatch;
  if (log.size == append.offset) return Append_State::Absent;
  std::size_t there = static_cast<std::size_t>(log.size - append.offset);
  std::size_t compare = std::min(there, append.bytes.size());
  std::string found(compare, '\0');
  if (!read_Block_At(log.fd, found.data(), compare, append.offset)) return Append_State::Failed;
  if (found != std::string_view(append.bytes).substr(0, compare)) return Append_State::Mismatch;
  return there >= append.bytes.size() ? Append_State::Whole : Append_State::Torn;
}

// Cuts the log of `log` back to `offset` and syncs it.
bool cut_Back(Log_View& log, off_t offset) { return truncate_To(log.fd, offset) && sync_Data(log.fd); }

// Adds the day line the record names at the end of its day log, which must
// still end at the recorded offset, and syncs it. The recorded bytes
// already hold the line feed that a log without one at its end needed.
bool complete(const Intent_Append& day) {
  Held_Append line;
  if (!line.prepare(day.path.c_str(), day.bytes, false) || line.offset() != day.offset) return false;
  if (!line.commit(true)) return false;
  line.release();
  return true;
}

// The date of a day log's name, "Terminal_Data_<date>.txt".
std::string_view date_Of_Log(std::string_view path) {
  std::string_view prefix = kDaily_Log_Prefix;
  if (!path.starts_with(prefix)) return {};
  return path.substr(prefix.size(), 8);
}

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
  if (fd_ >= 0) ::close(fd_);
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
  text += kRecord_End;
  return text;
}

bool parse_Intent(std::string_view text, Tag_Intent& intent) {
  if (!text.starts_with(kRecord_Start)) return false;
  text.remove_prefix(kRecord_Start.size());
  std::size_t feed = text.find('\n');
  if (feed == std::string_view::npos) return false;
  intent.time = std::string(text.substr(0, feed));
  text.remove_prefix(feed + 1);
  return parse_Append(text, intent.card) && parse_Append(text, intent.day) && text == kRecord_End;
}

bool write_Intent(const Tag_Intent& intent) {
  int fd = open_Retrying(kTag_Journal, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  struct stat info;
  bool written =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && write_All_At(fd, format_Intent(intent), 0) && sync_Data(fd);
  if (::close(fd) != 0) written = false;
  // The journal's name must reach the disk before the first append does.
  if (written && sync_Directory_Of(kTag_Journal)) return true;
  (void)clear_Intent();
  return false;
}

bool clear_Intent() { return ::unlink(kTag_Journal) == 0 || errno == ENOENT; }

bool is_Day_Settled(std::string_view date) {
  struct stat info;
  for (const char* prefix : {kBus_Settlement_Prefix, kMetro_Settlement_Prefix}) {
    if (::lstat(dated_File_Name(prefix, date).c_str(), &info) == 0) return true;
  }
  return false;
}

Recovery recover_Tag(bool may_Undo, std::string& time) {
  time.clear();
  int fd = -1;
  Open_Status opened = open_Regular(kTag_Journal, fd, O_NOFOLLOW);
  if (opened == Open_Status::Missing) return Recovery::Nothing;
  if (opened != Open_Status::Opened) return Recovery::Failed;
  std::string text;
  bool read = read_All(fd, kMax_Journal, text);
  ::close(fd);
  if (!read) return Recovery::Failed;
  Tag_Intent intent;
  // A torn record was cut short before its sync, and so before any append
  // it announced: there is nothing to recover.
  if (!parse_Intent(text, intent)) return clear_Intent() ? Recovery::Nothing : Recovery::Failed;
  time = intent.time;

  Recovery outcome = Recovery::Failed;
  {
    Log_View card_Log;
    Append_State card = inspect(intent.card, card_Log);
    if (card == Append_State::Failed) return Recovery::Failed;
    if (card == Append_State::Mismatch) {
      outcome = Recovery::Left;
    } else if (card != Append_State::Whole) {
      // The card line never made it whole, so the day line, written only
      // after it, was never begun: what the card log holds of it goes.
      if (card == Append_State::Torn && !cut_Back(card_Log, intent.card.offset)) return Recovery::Failed;
      outcome = Recovery::Not_Recorded;
    } else {
      Log_View day_Log;
      Append_State day = inspect(intent.day, day_Log);
      if (day == Append_State::Failed) return Recovery::Failed;
      if (day == Append_State::Whole) {
        outcome = Recovery::Completed;
      } else if (day == Append_State::Mismatch) {
        outcome = Recovery::Left;
      } else {
        if (day == Append_State::Torn && !cut_Back(day_Log, intent.day.offset)) return Recovery::Failed;
        // The day log's lock is taken again by the append that completes
        // it; a second descriptor of this process would wait on this one.
        if (day_Log.fd >= 0) ::flock(day_Log.fd, LOCK_UN);
        std::string_view date = date_Of_Log(intent.day.path);
        if (!is_Day_Settled(date)) {
          if (!complete(intent.day)) return Recovery::Failed;
          outcome = Recovery::Completed;
        } else if (!may_Undo) {
          return Recovery::Deferred;
        } else if (card_Log.size != intent.card.offset + static_cast<off_t>(intent.card.bytes.size())) {
          // Lines after the tag's own: cutting it out would take them too.
          outcome = Recovery::Left;
        } else {
          if (!cut_Back(card_Log, intent.card.offset)) return Recovery::Failed;
          outcome = Recovery::Taken_Back;
        }
      }
    }
  }
  return clear_Intent() ? outcome : Recovery::Failed;
}

void report_Recovery(Recovery recovery, std::string_view time, std::FILE* out) {
  const char* what = nullptr;
  switch (recovery) {
    case Recovery::Nothing:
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
    case Recovery::Failed:
      what = "NOT RECOVERED";
      break;
  }
  std::fputs("INTERRUPTED TAG ", out);
  std::fwrite(time.data(), 1, time.size(), out);
  std::fprintf(out, " %s \r\n", what);
}

}  // namespace transit
