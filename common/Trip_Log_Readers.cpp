// Every reader of the trip-log line (see Trip_Log_Readers.h).
#include "Trip_Log_Readers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "File_IO.h"
#include "Line_Kernels.h"
#include "System_Calls.h"
#include "Text.h"

namespace transit {

namespace {

// Bytes that end a token or a line's content by the terminal's rule: a
// comma, a line feed, a zero.
struct Token_Ends {
  bool ends[256] = {};
  constexpr Token_Ends() {
    ends[static_cast<unsigned char>(',')] = true;
    ends[static_cast<unsigned char>('\n')] = true;
    ends[0] = true;
  }
  bool operator()(char c) const { return ends[static_cast<unsigned char>(c)]; }
};
constexpr Token_Ends kToken_End;

}  // namespace

// ---------------------------------------------------------------------------
// The terminal's rule

Terminal_Columns terminal_Columns(std::string_view line) {
  Terminal_Columns columns;
  line = line.substr(0, line.find('\0'));
  std::size_t at = 0;
  for (int column = 0; column < 5; ++column) {
    at = line.find_first_not_of(',', at);
    if (at == std::string_view::npos) break;
    std::size_t stop = std::min(line.find(',', at), line.size());
    std::string_view token = line.substr(at, stop - at);
    if (token.back() == '\n') token.remove_suffix(1);
    if (column == 0) set_Text(columns.time, token);
    if (column == 1) set_Text(columns.transportation, token);
    if (column == 2) columns.on_Board = to_Int32(token);
    if (column == 3) columns.fee = to_Int32(token);
    if (column == 4) set_Text(columns.Terminal_ID, token.substr(0, 1));
    columns.columns = column + 1;
    at = stop;
  }
  return columns;
}

bool Terminal_Columns_Reader::feed(const char* at, const char* end) {
  for (; at < end && !settled_; ++at) take(*at);
  return settled_;
}

void Terminal_Columns_Reader::take(char c) {
  if (c == '\0') {  // the line's content ends here
    settled_ = true;
    return;
  }
  if (c == ',') {
    in_Token_ = false;
    return;
  }
  if (!in_Token_) {
    in_Token_ = true;
    taken_ = 0;
    number_ = Number_Reader();
    if (++columns_.columns == 5) {
      // A fifth token that is a lone line feed is empty once the feed goes.
      if (c != '\n') columns_.Terminal_ID[0] = c;
      settled_ = true;
      return;
    }
  }
  // A line feed is the line's last byte, dropped from the token it ends.
  if (c == '\n') return;
  switch (columns_.columns) {
    case 1:
      if (taken_ < 12) columns_.time[taken_] = c;
      break;
    case 2:
      if (taken_ == 0) columns_.transportation[0] = c;
      break;
    case 3:
      number_.take(c);
      columns_.on_Board = number_.value();
      break;
    default:
      number_.take(c);
      columns_.fee = number_.value();
      break;
  }
  if (taken_ < 12) ++taken_;
}

// ---------------------------------------------------------------------------
// Card log's last lines

namespace {

// True when the bytes of `fd` from `from` up to `to` all lie in a hole: no
// data from `from` on (or none before `to`). A file system that tells of
// no holes has none.
bool in_Hole(int fd, off_t from, off_t to) {
  os::Result data = os::seek(fd, from, SEEK_DATA);
  if (!data.ok()) return data.error == ENXIO;
  return data.value >= to;
}

// Widest span the backward scan steps over a hole at once (1 TiB).
constexpr off_t kWidest_Hole_Step = off_t{1} << 40;

}  // namespace

Read_Status Card_Log_Tail::read(int fd, std::size_t block_Size, std::size_t held_Limit) {
  held_.clear();
  for (Terminal_Columns& columns : columns_) columns = Terminal_Columns();
  for (Line_Place& place : places_) place = Line_Place();
  lines_ = 0;
  if (block_Size == 0) block_Size = 1;
  struct stat info;
  if (!os::status(fd, info).ok() || !S_ISREG(info.st_mode)) return Read_Status::Failed;
  const off_t size = info.st_size;
  // The starts of the last lines but the first of the file: just after the
  // line feeds found, but for one that is the file's last byte.
  off_t starts[3];
  int found = 0;
  off_t front = size;  // the bytes from here to the end have been scanned
  // While held, the bytes scanned are kept at the end of held_, the latest
  // block in front of the earlier ones; the buffer doubles when a block
  // has no room, never past held_Limit.
  bool held = true;
  std::size_t held_Size = 0;
  // Once the bytes are no longer held, a block without a line feed doubles
  // the next, up to a log block: a long line costs few reads.
  std::size_t read_Size = block_Size;
  const std::size_t widest_Read = std::max(block_Size, kLog_Read_Block);
  off_t step = static_cast<off_t>(block_Size);  // the span tested for a hole
  off_t position = -1;                          // the offset to restore after a hole test
  while (front > 0 && found < 3) {
    std::size_t size_Read = std::min<std::size_t>(read_Size, static_cast<std::size_t>(front));
    if (held && held_Size + size_Read > held_Limit) held = false;
    if (!held) {
      if (position < 0) position = static_cast<off_t>(os::seek(fd, 0, SEEK_CUR).value);
      // Steps over a hole, doubling the span while it lies in the hole and
      // halving it again once it does not.
      off_t span = std::min(step, front);
      if (in_Hole(fd, front - span, front)) {
        front -= span;
        step = std::min(2 * step, kWidest_Hole_Step);
        continue;
      }
      if (step > static_cast<off_t>(read_Size)) {
        step = std::max(step / 2, static_cast<off_t>(read_Size));
        continue;
      }
    }
    char* block = nullptr;
    if (held) {
      if (held_.size() - held_Size < size_Read) {
        std::size_t grown = std::min(std::max(2 * held_.size(), held_Size + size_Read), held_Limit);
        std::string bigger(grown, '\0');
        std::memcpy(bigger.data() + bigger.size() - held_Size, held_.data() + held_.size() - held_Size, held_Size);
        held_.swap(bigger);
      }
      block = held_.data() + held_.size() - held_Size - size_Read;
      held_Size += size_Read;
    } else {
      if (block_.size() < size_Read) block_.resize(size_Read);
      block = block_.data();
    }
    front -= static_cast<off_t>(size_Read);
    if (!read_Block_At(fd, block, size_Read, front)) {
      if (position >= 0) (void)os::seek(fd, position, SEEK_SET);
      lines_ = 0;
      return Read_Status::Failed;
    }
    bool feeds = false;
    for (std::size_t left = size_Read; left > 0 && found < 3;) {
      const void* feed = ::memrchr(block, '\n', left);
      if (feed == nullptr) break;
      feeds = true;
      left = static_cast<std::size_t>(static_cast<const char*>(feed) - block);
      off_t start = front + static_cast<off_t>(left) + 1;
      if (start < size) starts[found++] = start;
    }
    if (!held && !feeds) {
      read_Size = std::min(2 * read_Size, widest_Read);
      step = std::max(step, static_cast<off_t>(read_Size));
    }
  }
  if (position >= 0) (void)os::seek(fd, position, SEEK_SET);
  if (size == 0) return Read_Status::Whole;
  lines_ = std::min(found + 1, 3);
  for (int back = 0; back < lines_; ++back) {
    places_[back].start = back < found ? starts[back] : 0;
    places_[back].end = back == 0 ? size : starts[back - 1];
  }
  const char* held_Bytes = held ? held_.data() + held_.size() - held_Size : nullptr;
  Read_Status status = read_Columns(fd, block_Size, held_Bytes, front);
  if (status != Read_Status::Whole) lines_ = 0;
  return status;
}

Read_Status Card_Log_Tail::read_Columns(int fd, std::size_t block_Size, const char* held_Bytes, off_t held_Start) {
  for (int back = 0; back < lines_; ++back) {
    const Line_Place& place = places_[back];
    Terminal_Columns_Reader reader;
    if (held_Bytes != nullptr) {
      // Every line lies in the bytes held.
      reader.feed(held_Bytes + (place.start - held_Start), held_Bytes + (place.end - held_Start));
    } else {
      block_.resize(block_Size);
      for (off_t at = place.start; at < place.end;) {
        std::size_t size = std::min<std::size_t>(block_Size, static_cast<std::size_t>(place.end - at));
        if (!read_Block_At(fd, block_.data(), size, at)) return Read_Status::Failed;
        if (reader.feed(block_.data(), block_.data() + size)) break;
        at += static_cast<off_t>(size);
      }
    }
    columns_[back] = reader.columns();
  }
  return Read_Status::Whole;
}

const Terminal_Columns& Card_Log_Tail::columns_From_End(int back) const {
  static const Terminal_Columns kNone;
  if (back < 1 || back > lines_) return kNone;
  return columns_[back - 1];
}

Line_Place Card_Log_Tail::place_From_End(int back) const {
  if (back < 1 || back > lines_) return {};
  return places_[back - 1];
}

// ---------------------------------------------------------------------------
// Day log's count

void Terminal_Tag_Counter::feed(const char* at, const char* end) { feed_With<line_kernels::Native_Kernels>(at, end); }

template <typename Kernels>
void Terminal_Tag_Counter::feed_With(const char* at, const char* end) {
  if (!line_Start_) at = finish_Line(at, end);
  if (at == end) return;
  // The block's whole lines: each written line is decided from its first
  // bytes, any other goes byte by byte.
  const char* line = at;
  Kernels::for_Each_Feed(at, end, [&](const char* feed) {
    int fifth = line_kernels::written_Shape<Kernels>(line, end);
    if (fifth != 0) {
      matches_ += terminal_ID_.size() == 1 && line[fifth] == terminal_ID_[0];
    } else {
      finish_Line(line, end);
    }
    line = feed + 1;
  });
  if (line == end) return;
  // A line that goes on in the next block.
  int fifth = line_kernels::written_Shape<Kernels>(line, end);
  if (fifth == 0) {
    finish_Line(line, end);
    return;
  }
  matches_ += terminal_ID_.size() == 1 && line[fifth] == terminal_ID_[0];
  settled_ = true;
  line_Start_ = false;
}

template void Terminal_Tag_Counter::feed_With<line_kernels::Scalar_Kernels>(const char*, const char*);
#if defined(__SSE2__)
template void Terminal_Tag_Counter::feed_With<line_kernels::Sse2_Kernels>(const char*, const char*);
#endif

const char* Terminal_Tag_Counter::finish_Line(const char* at, const char* end) {
  line_Start_ = false;
  while (at < end) {
    if (settled_) {
      const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
      if (feed == nullptr) return end;
      start_Line();
      return static_cast<const char*>(feed) + 1;
    }
    if (in_Token_) {
      while (at < end && !kToken_End(*at)) ++at;
      if (at == end) return end;
    }
    char c = *at++;
    if (c == '\0') {  // the line's content ends here
      settled_ = true;
      continue;
    }
    if (c == ',') {
      in_Token_ = false;
      continue;
    }
    if (!in_Token_) {
      in_Token_ = true;
      if (++tokens_ == 5) take_Fifth(c);
    }
    if (c == '\n') {
      start_Line();
      return at;
    }
  }
  return end;
}

// A fifth token that is a lone line feed is empty once the feed goes.
void Terminal_Tag_Counter::take_Fifth(char first) {
  std::string_view column = first == '\n' ? std::string_view() : std::string_view(&first, 1);
  if (column == terminal_ID_) ++matches_;
  settled_ = true;
}

void Terminal_Tag_Counter::start_Line() {
  tokens_ = 0;
  in_Token_ = false;
  settled_ = false;
  line_Start_ = true;
}

Read_Status count_Terminal_Lines(int fd, std::string_view terminal_ID, std::size_t block_Size, long long& matches) {
  matches = 0;
  if (block_Size == 0) block_Size = 1;
  struct stat info;
  os::Result current = os::seek(fd, 0, SEEK_CUR);
  if (!current.ok() || !os::status(fd, info).ok() || !S_ISREG(info.st_mode)) return Read_Status::Failed;
  off_t at = static_cast<off_t>(current.value);
  // The usual block is kept for the thread, so that a tag does not fault in
  // fresh memory every time.
  static thread_local std::unique_ptr<char[]> kept;
  std::unique_ptr<char[]> owned;
  char* buffer = nullptr;
  if (block_Size == kLog_Read_Block) {
    if (!kept) kept = std::make_unique<char[]>(kLog_Read_Block);
    buffer = kept.get();
  } else {
    owned = std::make_unique<char[]>(block_Size);
    buffer = owned.get();
  }
  Terminal_Tag_Counter counter(terminal_ID);
  const off_t size = info.st_size;
  const off_t position = at;
  bool failed = false;
  while (at < size && !failed) {
    // The data from `at` on, up to the next hole; a file system that tells
    // of no holes has none, and a run of zero bytes counts as one.
    os::Result found = os::seek(fd, at, SEEK_DATA);
    off_t data = found.ok() ? static_cast<off_t>(found.value) : found.error == ENXIO ? size : at;
    if (data > at) {
      static constexpr char kZero = '\0';
      counter.feed(&kZero, &kZero + 1);
      at = data;
    }
    off_t hole = at < size ? static_cast<off_t>(os::seek(fd, at, SEEK_HOLE).value) : size;
    if (hole <= at || hole > size) hole = size;
    while (at < hole) {
      std::size_t want = std::min<std::size_t>(block_Size, static_cast<std::size_t>(hole - at));
      os::Result got = os::read_At(fd, buffer, want, at);
      if (!got.ok()) failed = true;
      if (!got.ok() || got.value == 0) break;  // failed, or the file was cut short meanwhile
      counter.feed(buffer, buffer + got.value);
      at += static_cast<off_t>(got.value);
    }
    if (at < hole) break;
  }
  (void)os::seek(fd, position, SEEK_SET);
  matches = counter.matches();
  return failed ? Read_Status::Failed : Read_Status::Whole;
}

// ---------------------------------------------------------------------------
// The server's rule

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

}  // namespace

bool parse_Log_Line(std::string_view line, Converted_Data& record) {
  return line_kernels::parse_Written_Line(line, record) || parse_Any_Line(line, record);
}

bool parse_Any_Line(std::string_view line, Converted_Data& record) {
  // time, transportation, on-board, amount, terminal (ends at "_"), count.
  static constexpr char kSeparators[6] = {',', ',', ',', ',', '_', ','};
  Line_Text text{line.data(), line.data() + line.size()};
  std::string_view fields[6];
  for (std::size_t i = 0; i < 6; ++i) {
    if (!cut_Field(text, kSeparators[i], fields[i])) return false;
  }
  set_Text(record.time, fields[0]);
  record.transportation = fields[1][0];
  record.on_Board = to_Int32(fields[2]);
  record.fee = to_Int32(fields[3]);
  // The loader keeps the terminal column's first two characters, as it
  // always has: the field is the one record field that is not a text, and
  // its readers take its first character only.
  std::memset(record.Terminal_ID, 0, sizeof record.Terminal_ID);
  std::memcpy(record.Terminal_ID, fields[4].data(), std::min(fields[4].size(), sizeof record.Terminal_ID));
  record.count = to_Int32(fields[5]);
  return true;
}

bool Log_Line_Reader::feed(const char* at, const char* end) {
  for (; at < end && !settled(); ++at) take(*at);
  return settled();
}

bool Log_Line_Reader::settled() const {
  return ended_ || fields_ == 6 || (fields_ == 5 && in_Field_ && number_.over());
}

void Log_Line_Reader::take(char c) {
  // time, transportation, on-board, amount, terminal (ends at "_"), count.
  static constexpr char kSeparators[6] = {',', ',', ',', ',', '_', ','};
  if (c == '\0') {  // the line's text ends here, and with it any field begun
    if (in_Field_) end_Field();
    ended_ = true;
    return;
  }
  if (c == kSeparators[fields_]) {
    if (in_Field_) end_Field();
    return;
  }
  if (!in_Field_) {
    in_Field_ = true;
    taken_ = 0;
    number_ = Number_Reader();
  }
  switch (fields_) {
    case 0:
      if (taken_ < 12) record_.time[taken_] = c;
      break;
    case 1:
      if (taken_ == 0) record_.transportation = c;
      break;
    case 4:
      if (taken_ < sizeof record_.Terminal_ID) record_.Terminal_ID[taken_] = c;
      break;
    default:
      number_.take(c);
      break;
  }
  if (taken_ < 12) ++taken_;
}

void Log_Line_Reader::end_Field() {
  if (fields_ == 2) record_.on_Board = number_.value();
  if (fields_ == 3) record_.fee = number_.value();
  if (fields_ == 5) record_.count = number_.value();
  in_Field_ = false;
  ++fields_;
}

bool Log_Line_Reader::finish(Converted_Data& record) {
  if (in_Field_) end_Field();
  record = record_;
  return fields_ == 6;
}

bool parse_Read_Line(Line_Reader& reader, std::string_view first, Converted_Data& record) {
  if (!reader.in_Line()) return parse_Log_Line(first, record);
  Log_Line_Reader fields;
  bool settled = fields.feed(first.data(), first.data() + first.size());
  std::string_view piece;
  while (reader.in_Line() && reader.next(piece)) {
    if (!settled) settled = fields.feed(piece.data(), piece.data() + piece.size());
  }
  return fields.finish(record);
}

}  // namespace transit
