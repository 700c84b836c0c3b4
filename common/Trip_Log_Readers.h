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
//
// The fast paths for the lines the terminal writes, which read many bytes
// at once and give what the rules give, are in Line_Kernels.h, internal to
// these readers and to the settlement's loader.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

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

// Counts the lines whose column 5 begins with `terminal_ID` (a text of at
// most one character; the empty text matches a column 5 that is a lone line
// feed) by the terminal's rule, fed the log's bytes block by block: a line
// may span any number of blocks. The line feeds of a block are found by a
// kernel of Line_Kernels.h; a line in the shape the terminal writes is
// decided from its first 32 bytes at once (line_kernels::written_Shape),
// any other line goes byte by byte.
class Terminal_Tag_Counter {
 public:
  explicit Terminal_Tag_Counter(std::string_view terminal_ID) : terminal_ID_(terminal_ID) {}

  // Takes the log's next bytes.
  void feed(const char* at, const char* end);

  // feed() with the kernel set `Kernels` of Line_Kernels.h, built for each
  // set there (feed() takes the machine's own), so that the tests can hold
  // every set to the same counts.
  template <typename Kernels>
  void feed_With(const char* at, const char* end);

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
// fields. Tries the fast path for the shape the terminal writes first
// (line_kernels::parse_Written_Line, which yields the same record), then
// parse_Any_Line.
bool parse_Log_Line(std::string_view line, Converted_Data& record);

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

}  // namespace transit
