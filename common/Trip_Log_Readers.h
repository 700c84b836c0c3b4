// Every reader of the trip-log line, beside its writer (format_Trip_Line in
// Trip_Log.h). Two splitting rules read the line; each is stated once here,
// and every reader below names the rule it follows:
//
//   The terminal's rule (the card log's last lines, the day log's count).
//   The line's content ends at its first zero byte. It is split at commas:
//   a run of commas is one separator and commas at either end make no
//   token, so no token is empty. When a token's last character is a line
//   feed, that one character is dropped. Columns 1 to 5 are the first five
//   tokens; the rest of the line is never looked at.
//
//   The server's rule (the previous day's log). Six fields are cut one
//   after the other as the standard tokenizer cuts them, each with its own
//   separator: "," four times, then "_" (between the terminal digit and the
//   count), then ",". Leading separators are skipped, a field ends at the
//   next separator, which is consumed, or at the end of the line, and a
//   zero byte ends the line. So no field is empty, and the last one runs to
//   the end of the line, line end included.
//
// Numbers are read by transit::to_Int32 (Text.h) in both rules. The readers
// of a file tell the end of the file from a read error (Read_Status), so
// that a caller never takes part of a log for the whole of it, and none
// holds more than kMax_Whole_Line bytes of a line (File_IO.h): each rule
// has a reader fed a longer line in pieces (Terminal_Columns_Reader,
// Log_Line_Reader), which gives what the rule gives for the whole line.
#pragma once

#include <sys/types.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "File_IO.h"
#include "Text.h"
#include "Trip_Log.h"

namespace transit {

// Read size of the terminal's log readers: small enough that a block stays
// in the CPU's cache between the kernel's copy and the scan, large enough
// that the calls cost little.
inline constexpr std::size_t kLog_Read_Block = 64 * 1024;

// What reading a log came to.
enum class Read_Status {
  Whole,   // everything the reader needs was read
  Failed,  // a read failed (or the descriptor is not a regular file, or the
           // file ended before its size): what was read is not the log
};

// ---------------------------------------------------------------------------
// The terminal's rule

// The five columns of one line by the terminal's rule. Texts stay
// terminated; a column the line does not have is empty (texts) or 0
// (numbers).
struct Terminal_Columns {
  char time[13] = {};           // column 1, at most its first 12 characters
  char transportation[2] = {};  // column 2, its first character
  int on_Board = 0;             // column 3 as a number
  int fee = 0;                  // column 4 as a number
  char Terminal_ID[2] = {};     // column 5, its first character
  int columns = 0;              // how many of the five columns the line has
};

// The columns of `line` (one physical line, its line feed included or not)
// by the terminal's rule.
Terminal_Columns terminal_Columns(std::string_view line);

// The columns of one physical line by the terminal's rule, fed its bytes
// in pieces of any size, for a line too long to hold: once the whole line
// is fed, or as much of it as feed() needed, columns() is what
// terminal_Columns gives for the whole line. Holds nothing of the line but
// the columns.
class Terminal_Columns_Reader {
 public:
  // Takes the next bytes of the line, a line feed only as its last byte.
  // Returns true once no byte after them can change the columns: column 5
  // has begun, or the line's content has ended at a zero byte.
  bool feed(const char* at, const char* end);

  const Terminal_Columns& columns() const { return columns_; }

 private:
  void take(char c);

  Terminal_Columns columns_;
  Number_Reader number_;   // column 3 or 4 while it is read
  std::size_t taken_ = 0;  // characters of the current token taken in, at most 12 counted
  bool in_Token_ = false;
  bool settled_ = false;
};

// Where a line lies in a file: the offset of its first byte and one past
// its last (its line feed, when it has one).
struct Line_Place {
  off_t start = 0;
  off_t end = 0;
};

// Bytes of a card log's end that Card_Log_Tail holds at most: three lines
// of the longest a reader holds whole.
inline constexpr std::size_t kMax_Held_Tail = 3 * kMax_Whole_Line;

// The last lines of a card log and whether it holds 0, 1, 2 or at least 3
// lines: all that the card's state is rebuilt from. A physical line ends
// after its line feed; a last line without one is a line all the same.
// Memory stays within a few blocks whatever the lines' lengths.
class Card_Log_Tail {
 public:
  // Reads the regular file open on `fd` from its end backwards in blocks of
  // `block_Size` bytes (at least 1) until it has found the start of the
  // third line from the end, or the whole file when it has fewer lines;
  // nothing before that is read. While the bytes read are at most
  // `held_Limit` bytes (a test may ask for less than kMax_Held_Tail) they
  // are held and the last lines' columns read from them. Past that the
  // scan holds one block, steps over holes (the unwritten ranges of a
  // sparse file, which read as zero bytes and so hold no line feed)
  // without reading them, and each of the last lines is then read again
  // from its start, only as far as the terminal's rule looks. Positioned
  // reads: the descriptor's offset is left where it was. Failed when the
  // descriptor is not a regular file or a read fails; lines() is then 0.
  Read_Status read(int fd, std::size_t block_Size, std::size_t held_Limit = kMax_Held_Tail);

  // Lines of the log, capped at 3: 0 (empty), 1, 2, or 3 for three or more.
  // The card's state depends on nothing more.
  int lines() const { return lines_; }

  // The columns by the terminal's rule of the line `back` places from the
  // end (1 the last, up to 3); empty columns when the log has fewer lines.
  const Terminal_Columns& columns_From_End(int back) const;

  // Where that line lies in the file; {0, 0} when the log has fewer lines.
  Line_Place place_From_End(int back) const;

 private:
  Read_Status read_Columns(int fd, std::size_t block_Size, const char* held_Bytes, off_t held_Start);

  std::string held_;             // the bytes read while held, the file's last bytes at its end
  std::string block_;            // the block read once the bytes read are no longer held
  Terminal_Columns columns_[3];  // [0] the last line's
  Line_Place places_[3];
  int lines_ = 0;
};

// The start of column 5 of a line in the shape the terminal writes, found
// from the line's first 32 bytes at once, without the general scan. Below,
// a character is any byte but a comma, a line feed or a zero byte. The
// shape: 12 characters, ",", one character, ",", one character, ",", 1 to
// 13 characters, ",", and a character, which by the terminal's rule is the
// first of column 5.
// Returns it, or nullptr when the bytes from `at` (never at or past `end`)
// do not begin in that shape.
const char* written_Fifth_Column(const char* at, const char* end);

// Counts the lines whose column 5 begins with `terminal_ID` (a text of at
// most one character; the empty text matches a column 5 that is a lone line
// feed) by the terminal's rule, fed the log's bytes block by block: a line
// may span any number of blocks. The line feeds of a block are found 16
// bytes at a time; a line in the written shape (written_Fifth_Column) is
// decided from its first bytes, any other line goes byte by byte.
class Terminal_Tag_Counter {
 public:
  explicit Terminal_Tag_Counter(std::string_view terminal_ID) : terminal_ID_(terminal_ID) {}

  void feed(const char* at, const char* end);

  long long matches() const { return matches_; }

 private:
  // Runs the rule byte by byte from `at` until the current line ends
  // (returns the start of the next) or `end` comes first (returns `end`).
  const char* finish_Line(const char* at, const char* end);
  void take_Fifth(char first);
  void start_Line();

  std::string_view terminal_ID_;
  int tokens_ = 0;
  bool in_Token_ = false;
  bool settled_ = false;    // the line's result is known; skip to its end
  bool line_Start_ = true;  // nothing of the current line seen yet
  long long matches_ = 0;
};

// Reads the regular file open on `fd` from its current position to its
// end in blocks of `block_Size` bytes (at least 1) and sets `matches` to
// its lines counted as Terminal_Tag_Counter counts them. A hole (an
// unwritten range of a sparse file, which reads as zero bytes and holds no
// line feed) is stepped over unread, fed to the counter as one zero byte,
// which it counts as it counts any run of them. Positioned reads: the
// descriptor's offset is left where it was. Failed when the descriptor is
// not a regular file or a read fails; `matches` then holds the count of
// the bytes read before. Does not close `fd`.
Read_Status count_Terminal_Lines(int fd, std::string_view terminal_ID, std::size_t block_Size, long long& matches);

// ---------------------------------------------------------------------------
// The server's rule

// Reads one line by the server's rule into `record`: time (its first 12
// characters, zero-filled, and a terminator), transportation (the field's
// first character), on-board and amount as numbers, Terminal_ID (the
// field's first 2 characters, zero-filled) and count as a number. Returns
// false, leaving `record` unspecified, when the line does not yield all six
// fields. Tries parse_Written_Line first; inline (below), so that a
// loader's loop takes the fast path in whole.
inline bool parse_Log_Line(std::string_view line, Converted_Data& record);

// parse_Log_Line's general path: the fields cut one by one.
bool parse_Any_Line(std::string_view line, Converted_Data& record);

// The server's rule over one line fed in pieces of any size, for a line
// too long to hold: once the whole line is fed, or as much of it as feed()
// needed, finish() gives what parse_Any_Line gives for the whole line.
// Holds nothing of the line but the fields' values.
class Log_Line_Reader {
 public:
  // Takes the next bytes of the line. Returns true once no byte after them
  // can change what finish() gives: the line's text has ended at a zero
  // byte, or the sixth field's number is over.
  bool feed(const char* at, const char* end);

  // As parse_Any_Line for the bytes fed: true with `record` filled when
  // they yield all six fields, false (`record` unspecified) otherwise.
  bool finish(Converted_Data& record);

 private:
  bool settled() const;
  void take(char c);
  void end_Field();

  Converted_Data record_{};
  Number_Reader number_;   // field 3, 4 or 6 while it is read
  int fields_ = 0;         // fields complete
  std::size_t taken_ = 0;  // characters of the current field taken in, at most 12 counted
  bool in_Field_ = false;
  bool ended_ = false;  // a zero byte ended the line's text
};

// parse_Log_Line for the line whose first piece (or whole line) `first`
// `reader` has just handed out: when the line goes on (reader.in_Line()),
// its remaining pieces are read through here, never held, and fed to
// Log_Line_Reader. Gives what parse_Log_Line gives for the whole line.
bool parse_Read_Line(Line_Reader& reader, std::string_view first, Converted_Data& record);

// parse_Log_Line's fast path, for the lines the terminal writes, read in
// one pass: 12 digits, ",", one character (no comma or zero byte), ",",
// digits, ",", digits with an optional minus, ",", one character (no "_"
// or zero byte), "_", a digit and whatever follows. For such a line it yields exactly what parse_Any_Line yields.
// Returns false, having filled nothing that matters, for any other shape.
// Inline (below).
inline bool parse_Written_Line(std::string_view line, Converted_Data& record);

// ---------------------------------------------------------------------------
// The server's fast path, inline

namespace written_Line {

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Fu;

// The 8 bytes from `at` as one word, the first in its lowest byte.
[[gnu::always_inline]] inline std::uint64_t load_8(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The bytes of `word` as digit values (any value for a byte that is no
// digit), and the high bit of every byte that is no digit.
[[gnu::always_inline]] inline std::uint64_t digit_Values(std::uint64_t word) { return word ^ (kOnes * '0'); }
[[gnu::always_inline]] inline std::uint64_t non_Digits(std::uint64_t values) {
  // A byte is a digit when its value is below 10: adding 0x76 to its low
  // 7 bits sets the high bit from 10 on, and carries into no other byte.
  return (((values & kLows) + kOnes * 0x76) | values) & ~kLows;
}

// True when the 12 characters from `at` on are all digits.
[[gnu::always_inline]] inline bool twelve_Digits(const char* at) {
  std::uint32_t rest = 0;
  std::memcpy(&rest, at + 8, 4);
  std::uint64_t last = digit_Values(rest | (std::uint64_t{0x30303030} << 32));  // 4 digits "0" beyond the 12
  return (non_Digits(digit_Values(load_8(at))) | non_Digits(last)) == 0;
}

// The number whose digit values fill the top bytes of `values`, the first
// digit in the lowest of them, with zero bytes below them (which count as
// leading zeros): pairs, fours and the eight are joined by three
// multiplications.
[[gnu::always_inline]] inline std::int64_t joined_Digits(std::uint64_t values) {
  values = (values * 2561) >> 8 & 0x00FF00FF00FF00FFu;
  values = (values * 6553601) >> 16 & 0x0000FFFF0000FFFFu;
  return static_cast<std::int64_t>((values * 42949672960001u) >> 32);
}

// What digits_Magnitude reads from `at` on (never at or past `end`), and
// `at` left where it leaves it; the 8 bytes before `end` must be there to
// read. Up to 7 digits are taken 8 bytes at once:
// they cannot reach the cap. Fewer than 8 bytes before `end` are taken
// from the 8 that end there, moved down, zeros above them (no digit).
[[gnu::always_inline]] inline std::int64_t magnitude_Of(const char*& at, const char* end) {
  std::uint64_t values = 0;
  if (end - at >= 8) {
    values = digit_Values(load_8(at));
  } else if (end > at) {
    values = digit_Values(load_8(end - 8) >> (8 * (8 - (end - at))));
  } else {
    return 0;
  }
  int digits = std::countr_zero(non_Digits(values)) / 8;
  if (digits == 0) return 0;
  if (digits == 8) return digits_Magnitude(at, end);
  at += digits;
  return joined_Digits(values << (64 - 8 * digits));
}

[[gnu::always_inline]] inline bool is_Digit(char c) { return c >= '0' && c <= '9'; }

// The fields of a line in the written shape from `at` on, read into
// `record`; the bytes looked at lie from `at` to `end`, never at or past
// `end` (a number near `end` is read from the 8 bytes before it, which the
// first 22 checked hold). Returns the first byte after the count's digits, or nullptr
// when the bytes do not begin in the shape.
[[gnu::always_inline]] inline const char* read_Fields(const char* at, const char* end, Converted_Data& record) {
  if (end - at < 22 || at[12] != ',' || at[14] != ',' || at[13] == ',' || at[13] == '\0') return nullptr;
  if (!twelve_Digits(at)) return nullptr;
  std::memcpy(record.time, at, 12);
  record.time[12] = '\0';
  record.transportation = at[13];
  at += 15;
  if (!is_Digit(*at)) return nullptr;
  // A tag's on-board flag is one digit.
  if (at[1] == ',') {
    record.on_Board = *at++ - '0';
  } else {
    record.on_Board = signed_Number(false, magnitude_Of(at, end));
  }
  if (at == end || *at++ != ',' || at == end) return nullptr;
  bool negative = *at == '-';
  if (negative) ++at;
  if (at == end || !is_Digit(*at)) return nullptr;
  record.fee = signed_Number(negative, magnitude_Of(at, end));
  if (end - at < 4 || at[0] != ',' || at[1] == '_' || at[1] == '\0' || at[2] != '_' || !is_Digit(at[3])) return nullptr;
  record.Terminal_ID[0] = at[1];
  record.Terminal_ID[1] = '\0';
  at += 3;
  record.count = signed_Number(false, magnitude_Of(at, end));
  return at;
}

// A number of 1 to 7 digits that end just before `stop`, whose 8 bytes
// before it must be there to read: the 8 bytes that end there, the bytes
// before the digits cleared.
[[gnu::always_inline]] inline std::int32_t short_Number_Before(const char* stop, int digits) {
  return static_cast<std::int32_t>(
      joined_Digits(digit_Values(load_8(stop - 8)) & ~std::uint64_t{0} << (64 - 8 * digits)));
}

// Bytes read_Common_Line looks at, from the line's start.
inline constexpr std::ptrdiff_t kCommon_Window = 48;

// Which bytes may stand as the one-character columns of a line that
// read_Common_Line takes: bit 1 the transportation (no comma, line feed or
// zero byte), bit 2 the terminal (no "_", line feed or zero byte).
struct Common_Characters {
  unsigned char allowed[256] = {};
  constexpr Common_Characters() {
    for (int c = 0; c < 256; ++c) allowed[c] = 3;
    allowed[static_cast<unsigned char>(',')] = 2;
    allowed[static_cast<unsigned char>('_')] = 1;
    allowed[static_cast<unsigned char>('\n')] = 0;
    allowed[0] = 0;
  }
};
inline constexpr Common_Characters kCommon_Characters;

// The line most lines of a day are, read in one go from the kCommon_Window
// bytes from `at` on, which must be there to read: 12 digits, ",", a
// character (no comma, line feed or zero byte), ",", one digit, ",", an
// optional minus and 1 to 7 digits, ",", a character (no "_", line feed
// or zero byte), "_", 1 to 7 digits and " \r\n", all within the window.
// Such a line has the shape read_Fields takes, and this fills `record` as
// read_Fields does. Returns the start of the next line, or nullptr for any
// other bytes (then read_Fields decides). Only where the machine compares
// 16 bytes at once; elsewhere always nullptr. With kCount false the
// count's digits are checked as the shape asks but not read: record.count
// is left as it was, for a caller that never looks at it.
template <bool kCount = true>
[[gnu::always_inline]] inline const char* read_Common_Line(const char* at, Converted_Data& record) {
#if defined(__SSE2__)
  // One bit per byte of the window that is no digit, bit i for at[i]; the
  // bits beyond the window are set, so a run of digits ends inside it.
  std::uint64_t non_Digits = ~std::uint64_t{0} << kCommon_Window;
  for (int i = 0; i < 3; ++i) {
    __m128i values = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i)), _mm_set1_epi8('0'));
    __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    non_Digits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(~_mm_movemask_epi8(digits))) << (16 * i);
  }
  // Digits at 0 to 11 and 15; commas at 12, 14 and 16, the three bytes of
  // the 8 from 12 that kSeparator_Bytes keeps.
  constexpr std::uint64_t kFixed_Digits = 0xFFFu | 1u << 15;
  constexpr std::uint64_t kSeparator_Bytes = 0xFF00FF00FFu;
  constexpr std::uint64_t kSeparators = 0x2C002C002Cu;
  if ((non_Digits & kFixed_Digits) != 0 || ((load_8(at + 12) ^ kSeparators) & kSeparator_Bytes) != 0) return nullptr;
  bool negative = at[17] == '-';
  int fee_Start = 17 + (negative ? 1 : 0);
  int fee_End = fee_Start + std::countr_zero(non_Digits >> fee_Start);
  int fee_Digits = fee_End - fee_Start;
  if (fee_Digits < 1 || fee_Digits > 7 || at[fee_End] != ',' || at[fee_End + 2] != '_') return nullptr;
  int count_Start = fee_End + 3;
  int count_End = count_Start + std::countr_zero(non_Digits >> count_Start);
  int count_Digits = count_End - count_Start;
  if (count_Digits < 1 || count_Digits > 7) return nullptr;
  // The line's end, " \r\n", as the three low bytes of a word (the
  // fourth lies in the window too).
  std::uint32_t ending = 0;
  std::memcpy(&ending, at + count_End, 4);
  char terminal = at[fee_End + 1];
  if ((ending & 0xFFFFFFu) != 0x0A0D20u || (kCommon_Characters.allowed[static_cast<unsigned char>(at[13])] & 1) == 0 ||
      (kCommon_Characters.allowed[static_cast<unsigned char>(terminal)] & 2) == 0) {
    return nullptr;
  }
  std::memcpy(record.time, at, 12);
  record.time[12] = '\0';
  record.transportation = at[13];
  record.on_Board = at[15] - '0';
  std::int32_t fee = short_Number_Before(at + fee_End, fee_Digits);
  record.fee = negative ? -fee : fee;
  record.Terminal_ID[0] = terminal;
  record.Terminal_ID[1] = '\0';
  if constexpr (kCount) record.count = short_Number_Before(at + count_End, count_Digits);
  return at + count_End + 3;
#else
  (void)at;
  (void)record;
  return nullptr;
#endif
}

}  // namespace written_Line

[[gnu::always_inline]] inline bool parse_Written_Line(std::string_view line, Converted_Data& record) {
  return written_Line::read_Fields(line.data(), line.data() + line.size(), record) != nullptr;
}

[[gnu::always_inline]] inline bool parse_Log_Line(std::string_view line, Converted_Data& record) {
  return parse_Written_Line(line, record) || parse_Any_Line(line, record);
}

// The loader's fast path, which finds a line's end and reads it in one
// pass: takes the line that starts at `at` among the bytes up to `end`
// (never at or past `end`) when it has the shape parse_Written_Line takes
// and its line feed lies before `end`. Fills `record` as parse_Log_Line
// fills it for that line, its line feed included, and returns the start of
// the next line, just past that line feed. Returns nullptr, having filled
// nothing that matters, for any other line and for a line that `end` cuts:
// the caller then takes that line the general way. Where a whole window
// of bytes lies before `end`, the common line is read in one go
// (read_Common_Line) and only other lines are read field by field. With
// kCount false a common line's count is not read (see read_Common_Line):
// for a caller that never looks at record.count.
template <bool kCount = true>
[[gnu::always_inline]] inline const char* parse_Written_Line_At(const char* at, const char* end,
                                                                Converted_Data& record) {
  if (end - at >= written_Line::kCommon_Window) {
    if (const char* next = written_Line::read_Common_Line<kCount>(at, record)) return next;
  }
  const char* rest = written_Line::read_Fields(at, end, record);
  // The shape holds no line feed but in the two one-character columns, so
  // past them the fields read are those of the line alone.
  if (rest == nullptr || record.transportation == '\n' || record.Terminal_ID[0] == '\n') return nullptr;
  // The terminal ends its lines with " \r\n".
  if (end - rest >= 3 && rest[0] == ' ' && rest[1] == '\r' && rest[2] == '\n') return rest + 3;
  const void* feed = std::memchr(rest, '\n', static_cast<std::size_t>(end - rest));
  return feed == nullptr ? nullptr : static_cast<const char*>(feed) + 1;
}

}  // namespace transit
