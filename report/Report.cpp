// settlement_report: a day's settlement explained entry by entry, checked
// against the server's settlement files and the card log, as text, csv or
// an HTML page; and the listing of every day that has a terminal log.
#include "Report.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "Calendar.h"
#include "File_IO.h"
#include "Program_Arguments.h"
#include "Settlement_Observer.h"
#include "Settlement_Walk.h"
#include "Text.h"
#include "TimeChecker.h"
#include "Trip_Log.h"

namespace report {

namespace {

constexpr const char* kProgram = "settlement_report";
constexpr const char* kUsage =
    "Usage: settlement_report [--dir DIR] [--format text|csv|html] [--output FILE]\n"
    "                         YYYYMMDD\n"
    "       settlement_report [--dir DIR] [--output FILE] --days\n"
    "\n"
    "Explains the settlement of the day YYYYMMDD from Terminal_Data_YYYYMMDD.txt\n"
    "in DIR (default: the current directory), with the server's own arithmetic:\n"
    "each journey, its entries, their weights and shares, and what rounding lost.\n"
    "Then it checks the day against the settlement files and Card_Data.txt.\n"
    "\n"
    "  --dir DIR       where the logs and settlement files are\n"
    "  --format text   for the console (default); csv: one row per entry;\n"
    "                  html: one self-contained page\n"
    "  --output FILE   write the report to FILE instead of standard output;\n"
    "                  never to a name of the system's files, in any directory:\n"
    "                  Card_Data.txt, Clock.txt, OK.txt, .settlement_server.lock,\n"
    "                  Terminal_Data_, Settled_Bus_Fee_ and Settled_Metro_Fee_\n"
    "                  YYYYMMDD.txt (refused: exit status 2)\n"
    "  --days          list every day with a terminal log: its figures and\n"
    "                  whether it has been settled\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "Nothing is written into DIR but the --output file.\n"
    "Exit status: 0 done (a missing log is reported), 1 the day cannot be\n"
    "settled or the report not written, 2 a bad argument.\n";

// Journeys whose entries the text and HTML tables show; csv shows all.
constexpr std::int64_t kTable_Journeys = 200;
// Journeys drawn one bar each; past that the chart shows hours.
constexpr std::size_t kChart_Journeys = 400;
// Line numbers listed in full before "and N more".
constexpr std::size_t kListed_Lines = 20;
constexpr std::int32_t kNew_Card_Balance = 1000000;

enum class Format { Text, Csv, Html };

struct Options {
  std::string dir = ".";
  Format format = Format::Text;
  std::string output;  // empty: standard output
  bool days = false;
  std::string date;  // YYYYMMDD
};

// ---------------------------------------------------------------------------
// Small helpers

std::string number(std::int64_t value) {
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// `name` in the report's directory; just `name` in the current one.
std::string in_Dir(const Options& options, std::string_view name) {
  if (options.dir == ".") return std::string(name);
  return options.dir + "/" + std::string(name);
}

std::string bus_File_Name(std::string_view date) {
  return transit::kBus_Settlement_Prefix + std::string(date) + transit::kLog_Suffix;
}
std::string metro_File_Name(std::string_view date) {
  return transit::kMetro_Settlement_Prefix + std::string(date) + transit::kLog_Suffix;
}

// The last component of `path`, trailing slashes left out.
std::string_view last_Component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The names every format gives a closing and an entry's kind (pair,
// single, direct, in the order of Row::Kind).
constexpr const char* closing_Name(Closing_Kind kind) {
  switch (kind) {
    case Closing_Kind::Standard_Boarding:
      return "standard";
    case Closing_Kind::Surcharged_Boarding:
      return "surcharged";
    case Closing_Kind::End_Of_Day:
      return "end_of_day";
  }
  return "";
}
constexpr const char* kKind_Names[] = {"pair", "single", "direct"};

// A company letter for the console: printable ASCII as it is, any other
// byte as \xNN, so that a hand-edited log cannot send control bytes.
std::string console_Letter(char letter) {
  unsigned char byte = static_cast<unsigned char>(letter);
  if (byte > 0x20 && byte < 0x7F) return std::string(1, letter);
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

// Text from a file for the console: printable ASCII as it is, any other
// byte as \xNN.
std::string text_Safe(std::string_view text) {
  std::string safe;
  for (char c : text) safe += c == ' ' ? std::string(" ") : console_Letter(c);
  return safe;
}

// A company letter for csv, as it stands; quoted when it would break the
// row.
std::string csv_Letter(char letter) {
  if (letter == '"') return "\"\"\"\"";
  if (letter == ',' || letter == '\r' || letter == '\n') return std::string("\"") + letter + "\"";
  return std::string(1, letter);
}

// What settles the day `date` that has not been settled: the clock set to
// 00:00 of the day after, with the server running; for 9999-12-31, which
// has no day after it, nothing can.
std::string how_To_Settle(const std::string& date) {
  std::optional<std::int32_t> next = transit::next_Date(transit::to_Int32(date));
  if (!next) return "no clock can show the day after " + date + ", so it can never be settled";
  char clock[24];
  std::snprintf(clock, sizeof clock, "%08d0000", static_cast<int>(*next));
  return "set the clock to " + std::string(clock) + " with the server running";
}

// "1 line", "2 lines".
std::string lines_Count(std::int64_t count) { return number(count) + (count == 1 ? " line" : " lines"); }

// A list of line numbers held up to kListed_Lines, with the count of the
// rest.
struct Line_List {
  std::vector<std::int64_t> first;
  std::int64_t more = 0;
  void add(std::int64_t line) {
    if (first.size() < kListed_Lines)
      first.push_back(line);
    else
      ++more;
  }
  std::int64_t size() const { return static_cast<std::int64_t>(first.size()) + more; }
  // "none", or "3, 7" and ", and N more".
  std::string text() const {
    if (first.empty()) return "none";
    std::string all;
    for (std::int64_t line : first) all += (all.empty() ? "" : ", ") + number(line);
    if (more > 0) all += ", and " + number(more) + " more";
    return all;
  }
};

// ---------------------------------------------------------------------------
// Output: standard output, or a file that replaces its name when complete

class Sink {
 public:
  ~Sink() { abandon(); }

  // Writes to `out`, or, when `path` is not empty, to a new temporary file
  // beside `path`. Returns false after a message on `err`, with the
  // system's reason, when that file cannot be created.
  bool open(const std::string& path, std::FILE* out, std::FILE* err) {
    err_ = err;
    if (path.empty()) {
      file_ = out;
      return true;
    }
    path_ = path;
    temporary_ = path + ".XXXXXX";
    int fd = ::mkstemp(temporary_.data());
    if (fd < 0) {
      temporary_.clear();
      return fail("cannot create a file beside " + path, errno);
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    report_File_.fd = fd;
    file_ = ::fopencookie(&report_File_, "w", {nullptr, write_Report, nullptr, close_Report});
    if (file_ == nullptr) {
      int error = errno;
      ::close(fd);
      report_File_.fd = -1;
      return fail("cannot write " + path, error);
    }
    return true;
  }

  std::FILE* file() const { return file_; }

  // Ends the report: flushes it, and puts a report file in place. Returns
  // false after a message on `err` when any write failed (with the
  // system's reason for a report file); a report file is then not put in
  // place and its temporary file is removed.
  bool finish() {
    bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    if (path_.empty()) return written || fail("cannot write the report", 0);
    written = std::fclose(file_) == 0 && written;
    file_ = nullptr;
    if (!written) return fail("cannot write " + path_, report_File_.error);
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) return fail("cannot write " + path_, errno);
    temporary_.clear();
    return true;
  }

 private:
  // The report file under its stream: its descriptor, and the errno of
  // the first write or close of it that failed (0 while none has).
  struct Report_File {
    int fd = -1;
    int error = 0;
  };

  static ssize_t write_Report(void* cookie, const char* bytes, std::size_t size) {
    Report_File& file = *static_cast<Report_File*>(cookie);
    std::size_t done = 0;
    while (done < size) {
      ssize_t wrote = ::write(file.fd, bytes + done, size - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        if (file.error == 0) file.error = wrote < 0 ? errno : EIO;
        return 0;  // the stream's error
      }
      done += static_cast<std::size_t>(wrote);
    }
    return static_cast<ssize_t>(done);
  }

  static int close_Report(void* cookie) {
    Report_File& file = *static_cast<Report_File*>(cookie);
    int closed = ::close(file.fd);
    if (closed != 0 && file.error == 0) file.error = errno;
    file.fd = -1;
    return closed;
  }

  // Writes "<program>: <message>" and, when `error` is not 0, ": " and the
  // system's text for it; then abandons the report file.
  bool fail(const std::string& message, int error) {
    if (error != 0)
      std::fprintf(err_, "%s: %s: %s\n", kProgram, message.c_str(), std::strerror(error));
    else
      std::fprintf(err_, "%s: %s\n", kProgram, message.c_str());
    abandon();
    return false;
  }
  void abandon() {
    if (!path_.empty() && file_ != nullptr) std::fclose(file_);
    if (!path_.empty()) file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
  }

  std::FILE* file_ = nullptr;
  std::FILE* err_ = stderr;
  std::string path_;
  std::string temporary_;
  Report_File report_File_;
};

// Collects text in a buffer and hands it to a stream in large writes.
// Writes `text` at `at` and returns the end of it.
[[gnu::always_inline]] inline char* put(char* at, std::string_view text) {
  for (char c : text) *at++ = c;
  return at;
}

// The numbers 0 to 9999 as four digits each, leading zeros included, with
// three bytes beyond the last, so that four bytes can be copied from any
// digit of any of them; and the width of each without leading zeros.
struct Four_Digits {
  char text[10000 * 4 + 3] = {};
  unsigned char width[10000] = {};
  constexpr Four_Digits() {
    for (int n = 0; n < 10000; ++n) {
      char* digits = text + 4 * n;
      digits[0] = static_cast<char>('0' + n / 1000);
      digits[1] = static_cast<char>('0' + n / 100 % 10);
      digits[2] = static_cast<char>('0' + n / 10 % 10);
      digits[3] = static_cast<char>('0' + n % 10);
      width[n] = static_cast<unsigned char>(n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4);
    }
  }
};
constexpr Four_Digits kFour_Digits;

// Writes `number` (below 10000) at `at` without leading zeros and returns
// the end of it; the four bytes from `at` are written. The width is looked
// up, not tested: in a column of shares and fees it follows no pattern a
// processor could predict.
[[gnu::always_inline]] inline char* put_Small(char* at, std::uint32_t number) {
  std::uint32_t width = kFour_Digits.width[number];
  std::memcpy(at, kFour_Digits.text + 4 * number + (4 - width), 4);
  return at + width;
}

// Writes `value` in decimal at `at` (at most 20 characters, the bytes up to
// 4 beyond its end may be written) and returns the end of it. Numbers of
// up to 8 digits, most of a row's, are written four digits at a time, the
// rest by the library.
[[gnu::always_inline]] inline char* put_Number(char* at, std::int64_t value) {
  if (value < 0 || value > 99999999) [[unlikely]] {
    return std::to_chars(at, at + 20, value).ptr;
  }
  auto number = static_cast<std::uint32_t>(value);
  if (number < 10000) return put_Small(at, number);
  at = put_Small(at, number / 10000);
  std::memcpy(at, kFour_Digits.text + 4 * (number % 10000), 4);
  return at + 4;
}

// A short fixed text padded to a whole width, so that it can be copied
// whole and cut to its length.
constexpr std::size_t kPiece_Width = 32;
struct Csv_Piece {
  char text[kPiece_Width];
  std::size_t length;
};

// `name` and a comma, as a piece.
constexpr Csv_Piece csv_Piece(const char* name) {
  Csv_Piece piece{};
  for (; name[piece.length] != '\0'; ++piece.length) piece.text[piece.length] = name[piece.length];
  piece.text[piece.length++] = ',';
  return piece;
}
constexpr Csv_Piece kCsv_Pair = csv_Piece(kKind_Names[0]);
constexpr Csv_Piece kCsv_Single = csv_Piece(kKind_Names[1]);
constexpr Csv_Piece kCsv_Direct = csv_Piece(kKind_Names[2]);
// In the order of Closing_Kind.
constexpr Csv_Piece kCsv_Closings[] = {csv_Piece(closing_Name(Closing_Kind::Standard_Boarding)),
                                       csv_Piece(closing_Name(Closing_Kind::Surcharged_Boarding)),
                                       csv_Piece(closing_Name(Closing_Kind::End_Of_Day))};
static_assert(static_cast<int>(Closing_Kind::End_Of_Day) == 2, "one piece per closing, in order");

// The csv column of a closing of `kind`, with its comma.
const Csv_Piece& csv_Closing(Closing_Kind kind) { return kCsv_Closings[static_cast<std::size_t>(kind)]; }

class Buffered {
 public:
  explicit Buffered(std::FILE* file) : file_(file) {}
  ~Buffered() { flush(); }
  Buffered(const Buffered&) = delete;
  Buffered& operator=(const Buffered&) = delete;

  Buffered& operator<<(std::string_view piece) {
    if (piece.size() > kSize - used_) {
      flush();
      if (piece.size() > kSize) {
        std::fwrite(piece.data(), 1, piece.size(), file_);
        return *this;
      }
    }
    // The pieces of a row are a few bytes each: copied in place, not by a
    // call.
    char* to = text_ + used_;
    for (char c : piece) *to++ = c;
    used_ += piece.size();
    return *this;
  }
  Buffered& operator<<(const char* piece) { return *this << std::string_view(piece); }
  Buffered& operator<<(std::int64_t value) {
    if (kSize - used_ < kNumber_Room) flush();
    used_ = static_cast<std::size_t>(put_Number(text_ + used_, value) - text_);
    return *this;
  }
  Buffered& operator<<(char c) {
    if (used_ == kSize) flush();
    text_[used_++] = c;
    return *this;
  }
  void flush() {
    if (used_ > 0) std::fwrite(text_, 1, used_, file_);
    used_ = 0;
  }

  // Room for `bytes` more (at most kSize) without a flush in between:
  // returns where they go. The caller writes at most that many and hands
  // the end of what it wrote to commit().
  char* reserve(std::size_t bytes) {
    if (kSize - used_ < bytes) flush();
    return text_ + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - text_); }

 private:
  static constexpr std::size_t kSize = 1 << 16;    // stays in the CPU's cache
  static constexpr std::size_t kNumber_Room = 24;  // a signed 64-bit number and put_Number's 4 beyond it
  std::FILE* file_;
  char text_[kSize];
  std::size_t used_ = 0;
};

// ---------------------------------------------------------------------------
// What the settlement of the day told

// A row of the entry table: an entry, a direct credit, or a journey's total.
struct Row {
  enum Kind { Pair, Single, Direct, Total } kind;
  std::int64_t journey;
  Closing_Kind closing;
  char letter;
  std::int64_t first_Line;
  std::int64_t last_Line;
  std::int64_t weight;  // y for a total
  std::int64_t paid;    // z for a total
  std::int64_t share;   // the shares for a total
  std::int64_t loss;    // a total's only
};
static_assert(Row::Pair == 0 && Row::Single == 1 && Row::Direct == 2, "kKind_Names follows Row::Kind");

// One journey as the chart draws it.
struct Journey_Bar {
  std::int64_t journey;
  std::int64_t bus = 0;
  std::int64_t metro = 0;
  std::int64_t nobody = 0;  // shares and direct credits of other letters
  std::int64_t loss = 0;
  int hour = 24;  // hour of its earliest tag, 24 when unknown
};

// A kept line as its twin in the card log must look, and its fee.
struct Day_Line {
  char key[24];  // time, letter, terminal, flag, count
  std::int64_t line;
  std::int32_t fee;
  bool matched;
};

void twin_Key(const Converted_Data& record, char (&key)[24]) {
  std::memset(key, 0, sizeof key);
  std::memcpy(key, record.time, 12);
  key[12] = record.transportation;
  key[13] = record.Terminal_ID[0];
  key[14] = record.Terminal_ID[1];
  std::memcpy(key + 16, &record.on_Board, 4);
  std::memcpy(key + 20, &record.count, 4);
}

bool key_Less(const Day_Line& a, const Day_Line& b) {
  int order = std::memcmp(a.key, b.key, sizeof a.key);
  return order != 0 ? order < 0 : a.line < b.line;
}

// What the report needs to keep while the day settles.
struct Wants {
  bool table = false;  // rows of the first journeys, and the chart
  bool hours = false;  // the hour of every line, for the chart
  bool twins = false;  // every kept line, for the card log
};

class Day_Collector final : public Settlement_Observer {
 public:
  explicit Day_Collector(Wants wants) : wants_(wants) {}

  void kept_Line(std::int64_t line, const Converted_Data& record) override {
    ++kept;
    receipts += record.fee;
    if (wants_.hours) note_Hour(line, record);
    if (wants_.twins) {
      Day_Line day_Line{};
      twin_Key(record, day_Line.key);
      day_Line.line = line;
      day_Line.fee = record.fee;
      day_Lines.push_back(day_Line);
    }
  }
  void skipped_Line(std::int64_t line) override { skipped.add(line); }
  void ignored_Tag(std::int64_t line, const Extracted_Data& tag) override {
    ignored.add(line);
    nobody += tag.fee;
  }
  void closing_Begin(Closing_Kind kind) override {
    ++journeys;
    closing_ = kind;
    bar_ = Journey_Bar{};
    bar_.journey = journeys;
    earliest_ = 0;
    shares_ = 0;
  }
  void direct_Credit(std::int64_t line, const Extracted_Data& tag) override {
    credit_Bar(tag.transportation, tag.fee);
    note_Line(line);
    add_Row({Row::Direct, journeys, closing_, tag.transportation, line, line, 0, tag.fee, tag.fee, 0});
  }
  void entry(const Settlement_Entry& e) override {
    credit_Bar(e.letter, e.share);
    shares_ += e.share;
    note_Line(e.first_Line);
    Row::Kind kind = e.kind == Entry_Kind::Pair ? Row::Pair : Row::Single;
    add_Row({kind, journeys, closing_, e.letter, e.first_Line, e.last_Line, e.weight, e.paid, e.share, 0});
  }
  void closing_End(std::int64_t z, std::int64_t y, std::int64_t loss) override {
    lost += loss;
    bar_.loss = loss;
    add_Row({Row::Total, journeys, closing_, ' ', 0, 0, y, z, shares_, loss});
    if (!wants_.table) return;
    if (earliest_ > 0 && static_cast<std::size_t>(earliest_) < line_Hours.size())
      bar_.hour = line_Hours[static_cast<std::size_t>(earliest_)];
    if (bars.size() <= kChart_Journeys) bars.push_back(bar_);
    Journey_Bar& hour = hours[static_cast<std::size_t>(bar_.hour)];
    hour.journey += 1;
    hour.bus += bar_.bus;
    hour.metro += bar_.metro;
    hour.nobody += bar_.nobody;
    hour.loss += bar_.loss;
  }

  // The day's figures.
  std::int64_t kept = 0;
  std::int64_t receipts = 0;
  std::int64_t journeys = 0;
  std::int64_t lost = 0;
  std::int64_t nobody = 0;  // ignored tags, and credits of other letters
  Line_List skipped;
  Line_List ignored;
  // The first kTable_Journeys journeys' rows, and the chart's bars.
  std::vector<Row> rows;
  std::vector<Journey_Bar> bars;  // up to kChart_Journeys + 1
  Journey_Bar hours[25] = {};     // journey: the number of journeys
  std::vector<std::uint8_t> line_Hours;
  std::vector<Day_Line> day_Lines;

 private:
  void note_Hour(std::int64_t line, const Converted_Data& record) {
    std::size_t at = static_cast<std::size_t>(line);
    if (line_Hours.size() <= at) line_Hours.resize(at + 1, 24);
    bool digits = record.time[8] >= '0' && record.time[8] <= '9' && record.time[9] >= '0' && record.time[9] <= '9';
    int hour = digits ? (record.time[8] - '0') * 10 + (record.time[9] - '0') : 24;
    line_Hours[at] = static_cast<std::uint8_t>(hour < 24 ? hour : 24);
  }
  void note_Line(std::int64_t line) {
    if (earliest_ == 0 || line < earliest_) earliest_ = line;
  }
  void credit_Bar(char letter, std::int64_t amount) {
    if (letter == 'B')
      bar_.bus += amount;
    else if (letter == 'M')
      bar_.metro += amount;
    else {
      bar_.nobody += amount;
      nobody += amount;
    }
  }
  void add_Row(const Row& row) {
    if (wants_.table && row.journey <= kTable_Journeys) rows.push_back(row);
  }
  Wants wants_;
  Closing_Kind closing_ = Closing_Kind::End_Of_Day;
  Journey_Bar bar_;
  std::int64_t earliest_ = 0;
  std::int64_t shares_ = 0;
};

// The csv format's watcher: one row per entry and per direct credit,
// written as the closings come. It needs nothing else of the day, so it
// asks for no kept lines.
class Csv_Rows final : public Settlement_Observer {
 public:
  // Rows go to `out`, which the caller owns and flushes.
  explicit Csv_Rows(Buffered& out) : out_(out) {}

  bool wants_Kept_Lines() const override { return false; }
  void closing_Begin(Closing_Kind kind) override { format_Prefix(kind); }
  void direct_Credit(std::int64_t line, const Extracted_Data& tag) override {
    row(kCsv_Direct, tag.transportation, line, line, std::nullopt, tag.fee, tag.fee);
  }
  [[gnu::always_inline]] void entry(const Settlement_Entry& e) override {
    row(e.kind == Entry_Kind::Pair ? kCsv_Pair : kCsv_Single, e.letter, e.first_Line, e.last_Line, e.weight, e.paid,
        e.share);
  }

 private:
  // One row: journey, closing, kind ("pair,", "single," or "direct," with
  // its comma), company, first and last line, weight (none for a direct
  // credit), paid and share. Written in one go into room made for the
  // longest row; the journey and closing, the same for every row of a
  // closing, were formatted when it began.
  [[gnu::always_inline]] void row(const Csv_Piece& kind, char letter, std::int64_t first, std::int64_t last,
                                  std::optional<std::int64_t> weight, std::int64_t paid, std::int64_t share) {
    // Pieces are copied whole (kPiece_Width bytes) and then cut to their
    // length, numbers may write 4 bytes beyond their end: the room holds a
    // piece's width beyond the longest row.
    constexpr std::size_t kRow_Room = 6 * 21 + 2 * kPiece_Width + 8 + 8;
    char* at = out_.reserve(kRow_Room);
    std::memcpy(at, prefix_.text, kPiece_Width);
    at += prefix_.length;
    std::memcpy(at, kind.text, kPiece_Width);
    at += kind.length;
    if (letter != '"' && letter != ',' && letter != '\r' && letter != '\n') [[likely]] {
      *at++ = letter;
    } else {
      at = put(at, csv_Letter(letter));
    }
    *at++ = ',';
    at = put_Number(at, first);
    *at++ = ',';
    at = put_Number(at, last);
    *at++ = ',';
    // Weight, fees and share are most often all below 10000 and not
    // negative: then they are written without a test of their range each.
    std::int64_t weight_Value = weight.value_or(0);
    if (static_cast<std::uint64_t>(weight_Value | paid | share) < 10000) [[likely]] {
      if (weight) at = put_Small(at, static_cast<std::uint32_t>(weight_Value));
      *at++ = ',';
      at = put_Small(at, static_cast<std::uint32_t>(paid));
      *at++ = ',';
      at = put_Small(at, static_cast<std::uint32_t>(share));
    } else {
      if (weight) at = put_Number(at, weight_Value);
      *at++ = ',';
      at = put_Number(at, paid);
      *at++ = ',';
      at = put_Number(at, share);
    }
    *at++ = '\n';
    out_.commit(at);
  }
  // "<journey>,<closing>," of the next journey, whose closing of `kind`
  // begins. The journey's number is kept as text and counted up in place.
  void format_Prefix(Closing_Kind kind) {
    char* digit = prefix_.text + journey_Width_;
    while (digit > prefix_.text && digit[-1] == '9') *--digit = '0';
    if (digit > prefix_.text) {
      ++digit[-1];
    } else {
      // All nines, or the first journey: one digit more, a 1 in front.
      std::memmove(prefix_.text + 1, prefix_.text, journey_Width_);
      prefix_.text[0] = '1';
      ++journey_Width_;
    }
    char* at = prefix_.text + journey_Width_;
    *at++ = ',';
    const Csv_Piece& closing = csv_Closing(kind);
    std::memcpy(at, closing.text, kPiece_Width);
    prefix_.length = journey_Width_ + 1 + closing.length;
  }

  // A csv prefix: the journey's digits (at most 20) and a comma, then a
  // closing piece.
  struct Prefix {
    char text[24 + kPiece_Width];
    std::size_t length;
  };

  Buffered& out_;
  std::size_t journey_Width_ = 0;  // digits of the journey in prefix_ (0 before the first)
  Prefix prefix_{};
};

// How far the day's log could be read.
enum class Log_State { Read, Missing, Unreadable };

// A stream that discards what it is given, for the server's console
// lines, which the report shows in its own words. Needs no file, so it
// cannot fail to open but for want of memory.
std::FILE* quiet() {
  static std::FILE* discard = [] {
    cookie_io_functions_t functions{};
    functions.write = [](void*, const char*, std::size_t size) -> ssize_t { return static_cast<ssize_t>(size); };
    std::FILE* stream = ::fopencookie(nullptr, "w", functions);
    if (stream == nullptr) throw std::bad_alloc();
    return stream;
  }();
  return discard;
}

// Settles `date`'s log in `options.dir` under `collector`'s watch and says
// how far the log could be read.
// The watcher's calls are taken into the walk (Settlement_Walk.h): the
// collector's through its virtual methods, the csv rows' in whole.
template <typename Watcher>
Log_State settle_Day(const Options& options, std::string_view date, Watcher& collector, Settled_Fee& sf) {
  std::string log = in_Dir(options, transit::daily_Log_Name(date));
  Log_Status status = Log_Status::Read;
  std::unique_ptr<Settled_Fee> settled = settlement_walk::settle_Watched(
      log.c_str(), quiet(), [](int) {}, collector, &status);
  sf = *settled;
  if (status == Log_Status::Missing) return Log_State::Missing;
  return status == Log_Status::Read ? Log_State::Read : Log_State::Unreadable;
}

// ---------------------------------------------------------------------------
// Reconciliation

// One settlement file against the recomputation.
struct File_Check {
  std::string name;
  std::string expected;  // "<total>,<last tag>,<letter>"
  bool present = false;
  bool readable = false;
  std::string content;
  bool matches() const { return present && readable && content == expected; }
  std::string verdict() const {
    if (!present) return "missing";
    if (!readable) return "cannot be read";
    if (content == expected) return "match";
    return "differs";
  }
};

File_Check check_File(const Options& options, std::string name, std::int64_t total, const char* last_Tag, char letter) {
  File_Check check;
  check.name = std::move(name);
  check.expected = number(total) + "," + last_Tag + "," + letter;
  std::string path = in_Dir(options, check.name);
  int fd = -1;
  transit::Open_Status status = transit::open_Regular(path.c_str(), fd);
  if (fd >= 0) ::close(fd);
  check.present = status != transit::Open_Status::Missing;
  check.readable =
      status == transit::Open_Status::Opened && transit::read_Prefix(path.c_str(), 256, false, check.content);
  return check;
}

struct Settlement_Check {
  File_Check bus;
  File_Check metro;
  bool settled() const { return bus.present || metro.present; }
  bool matches() const { return bus.matches() && metro.matches(); }
};

Settlement_Check check_Settlement(const Options& options, std::string_view date, const Settled_Fee& sf) {
  return {check_File(options, bus_File_Name(date), sf.settled_Bus_Fee, sf.time_Bus, 'B'),
          check_File(options, metro_File_Name(date), sf.settled_Metro_Fee, sf.time_Metro, 'M')};
}

// A card line whose balance does not follow from the one before it.
struct Balance_Break {
  std::int64_t line;
  std::int64_t balance;
  std::int64_t expected;
};

struct Card_Check {
  transit::Open_Status status = transit::Open_Status::Missing;
  bool read_Failed = false;
  Line_List day_Lines_Alone;   // day-log lines without a twin
  Line_List card_Lines_Alone;  // card lines of the day without a twin
  Line_List unreadable_Lines;  // card lines of the day that do not parse
  std::vector<Balance_Break> breaks;
  std::int64_t more_Breaks = 0;
  std::int64_t charged = 0;  // what the day's card lines took off the balance
  bool compared() const { return status == transit::Open_Status::Opened && !read_Failed; }
  bool clean() const {
    return day_Lines_Alone.size() == 0 && card_Lines_Alone.size() == 0 && unreadable_Lines.size() == 0 &&
           breaks.empty();
  }
};

// Walks the card log: twins of the day's lines, the balance chain through
// the day's card lines, and what they charged. `day_Lines` is sorted here
// and its lines marked as matched.
Card_Check check_Card(const Options& options, std::string_view date, std::vector<Day_Line>& day_Lines) {
  Card_Check check;
  std::string path = in_Dir(options, transit::kCard_Log);
  transit::Line_Reader reader;
  check.status = reader.open(path.c_str());
  if (check.status != transit::Open_Status::Opened) return check;
  std::sort(day_Lines.begin(), day_Lines.end(), key_Less);
  std::string_view line;
  std::int64_t line_Number = 0;
  std::int64_t previous_Balance = kNew_Card_Balance;
  Converted_Data record;
  while (reader.next(line)) {
    ++line_Number;
    bool of_The_Day = line.substr(0, 8) == date;
    if (!parse_Log_Line(line, record)) {
      if (of_The_Day) check.unreadable_Lines.add(line_Number);
      continue;
    }
    if (std::string_view(record.time).substr(0, 8) != date) {
      previous_Balance = record.fee;
      continue;
    }
    Day_Line wanted{};
    twin_Key(record, wanted.key);
    wanted.line = 0;
    auto twin = std::lower_bound(day_Lines.begin(), day_Lines.end(), wanted, key_Less);
    while (twin != day_Lines.end() && twin->matched && std::memcmp(twin->key, wanted.key, sizeof wanted.key) == 0)
      ++twin;
    if (twin == day_Lines.end() || std::memcmp(twin->key, wanted.key, sizeof wanted.key) != 0) {
      check.card_Lines_Alone.add(line_Number);
    } else {
      twin->matched = true;
      std::int64_t expected = previous_Balance - twin->fee;
      if (record.fee != expected) {
        if (check.breaks.size() < kListed_Lines)
          check.breaks.push_back({line_Number, record.fee, expected});
        else
          ++check.more_Breaks;
      }
    }
    check.charged += previous_Balance - record.fee;
    previous_Balance = record.fee;
  }
  check.read_Failed = reader.failed();
  std::vector<std::int64_t> alone;
  for (const Day_Line& day_Line : day_Lines)
    if (!day_Line.matched) alone.push_back(day_Line.line);
  std::sort(alone.begin(), alone.end());
  for (std::int64_t alone_Line : alone) check.day_Lines_Alone.add(alone_Line);
  return check;
}

// The day's money, side by side.
struct Money {
  bool card_Compared;
  std::int64_t charged;
  std::int64_t fees;
  std::int64_t settled;
  std::int64_t lost;
  std::int64_t nobody;
  bool adds_Up() const { return (!card_Compared || charged == fees) && fees == settled + lost + nobody; }
};

// Everything a report of one day shows.
struct Day_Report {
  std::string date;
  Settled_Fee sf{};
  Day_Collector* day;
  Settlement_Check files;
  Card_Check card;
  Money money;
};

// ---------------------------------------------------------------------------
// Text

std::string last_Tag_Text(const char* time) { return time[0] == '\0' ? "no tag" : std::string("last tag ") + time; }

void text_Row(Buffered& out, const Row& row) {
  char line[160];
  if (row.kind == Row::Total) {
    std::string label = "total, lost " + number(row.loss);
    std::snprintf(line, sizeof line, "%7s %-38s %9s %9s %9s\n", "", label.c_str(), number(row.weight).c_str(),
                  number(row.paid).c_str(), number(row.share).c_str());
    out << line;
    return;
  }
  std::string lines = number(row.first_Line);
  if (row.kind == Row::Pair) lines += "-" + number(row.last_Line);
  std::string weight = row.kind == Row::Direct ? "" : number(row.weight);
  std::snprintf(line, sizeof line, "%7s %-10s %-6s %-4s %-15s %9s %9s %9s\n", number(row.journey).c_str(),
                closing_Name(row.closing), kKind_Names[row.kind], console_Letter(row.letter).c_str(), lines.c_str(),
                weight.c_str(), number(row.paid).c_str(), number(row.share).c_str());
  out << line;
}

void text_Figure(Buffered& out, const char* label, std::int64_t value, const std::string& note) {
  char line[160];
  std::snprintf(line, sizeof line, "%-17s%9s%s\n", label, number(value).c_str(), note.c_str());
  out << line;
}

std::string not_Settled_Advice(const std::string& date) { return "  Not settled: " + how_To_Settle(date) + ".\n"; }

void text_Reconciliation(Buffered& out, const Day_Report& report) {
  char line[400];
  out << "Settlement files\n";
  for (const File_Check* check : {&report.files.bus, &report.files.metro}) {
    std::snprintf(line, sizeof line, "  %-32s%s\n", check->name.c_str(), check->verdict().c_str());
    out << line;
    if (check->readable && !check->matches()) {
      out << "    file " << text_Safe(check->content) << "; recomputed " << check->expected << "\n";
    }
  }
  if (!report.files.settled()) out << not_Settled_Advice(report.date);
  out << "\n";
  const Card_Check& card = report.card;
  if (card.status == transit::Open_Status::Missing) {
    out << "Card log Card_Data.txt: not there, not compared\n";
  } else if (!card.compared()) {
    out << "Card log Card_Data.txt: cannot be read, not compared\n";
  } else {
    out << "Card log Card_Data.txt\n";
    out << "  day-log lines without a twin: " << card.day_Lines_Alone.text() << "\n";
    out << "  card lines without a twin: " << card.card_Lines_Alone.text() << "\n";
    if (card.unreadable_Lines.size() > 0)
      out << "  card lines that cannot be read: " << card.unreadable_Lines.text() << "\n";
    if (card.breaks.empty()) out << "  balance chain: unbroken\n";
    for (const Balance_Break& broken : card.breaks) {
      out << "  balance break: card line " << broken.line << " has " << broken.balance << ", expected "
          << broken.expected << "\n";
    }
    if (card.more_Breaks > 0) out << "  and " << card.more_Breaks << " more balance breaks\n";
  }
  out << "\nMoney\n";
  const Money& money = report.money;
  auto money_Line = [&](const char* label, std::int64_t value) {
    std::snprintf(line, sizeof line, "  %-24s%9s\n", label, number(value).c_str());
    out << line;
  };
  if (money.card_Compared) money_Line("charged to the card", money.charged);
  money_Line("fees in the day's log", money.fees);
  money_Line("settled to the companies", money.settled);
  money_Line("lost to rounding", money.lost);
  money_Line("credited to nobody", money.nobody);
  out << (money.adds_Up() ? "  These add up.\n" : "  These do not add up.\n");
}

void write_Text(Buffered& out, const Day_Report& report) {
  const Day_Collector& day = *report.day;
  out << "Settlement of " << report.date << "\n";
  out << "Log " << transit::daily_Log_Name(report.date) << ": " << lines_Count(day.kept + day.skipped.size()) << ": "
      << day.skipped.size() << " skipped, " << day.ignored.size() << " ignored, " << (day.kept - day.ignored.size())
      << " settled\n";
  text_Figure(out, "Receipts", day.receipts, "");
  text_Figure(out, "Journeys", day.journeys, "");
  text_Figure(out, "Bus", report.sf.settled_Bus_Fee, "  " + last_Tag_Text(report.sf.time_Bus));
  text_Figure(out, "Metro", report.sf.settled_Metro_Fee, "  " + last_Tag_Text(report.sf.time_Metro));
  text_Figure(out, "Lost to rounding", day.lost, "");
  out << "Ignored lines: " << day.ignored.text() << "\n";
  out << "Skipped lines: " << day.skipped.text() << "\n\n";
  char header[160];
  std::snprintf(header, sizeof header, "%7s %-10s %-6s %-4s %-15s %9s %9s %9s\n", "Journey", "Closing", "Entry", "Co",
                "Lines", "Weight", "Paid", "Share");
  out << header;
  if (day.journeys == 0) out << "        (no journeys)\n";
  for (const Row& row : day.rows) text_Row(out, row);
  if (day.journeys > kTable_Journeys) {
    out << "... and " << (day.journeys - kTable_Journeys) << " more journeys; all of them: settlement_report"
        << " --format csv " << report.date << "\n";
  }
  out << "\n";
  text_Reconciliation(out, report);
}

// ---------------------------------------------------------------------------
// HTML

// `text` with the characters that mean something in HTML written as
// references, and every byte outside printable ASCII as its code.
std::string html_Text(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else if (c == '"')
      escaped += "&quot;";
    else if (byte < 0x20 || byte >= 0x7F)
      escaped += "&#" + number(byte) + ";";
    else
      escaped += c;
  }
  return escaped;
}

std::string html_Letter(char letter) {
  if (letter == 'B') return "bus";
  if (letter == 'M') return "metro";
  return html_Text(std::string_view(&letter, 1));
}

constexpr const char* kHtml_Style =
    "body{font-family:system-ui,sans-serif;margin:2em auto;padding:0 1.5em;max-width:1000px;color:#222;background:#fff}"
    "h1{font-size:1.6em;margin-bottom:.2em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #ddd}"
    ".figures{display:flex;flex-wrap:wrap;gap:12px}"
    ".figure{border:1px solid #ddd;border-radius:6px;padding:8px 14px;min-width:120px}"
    ".figure b{display:block;font-size:1.5em}.figure span{color:#666;font-size:.85em}"
    ".bus{fill:#2f6fb5;background:#2f6fb5}.metro{fill:#3a9a5b;background:#3a9a5b}"
    ".loss{fill:#d6342c;background:#d6342c}.nobody{fill:#999;background:#999}"
    ".key{display:inline-block;width:12px;height:12px;margin:0 4px 0 12px;vertical-align:middle}"
    ".good{color:#1d7a3a}.bad{color:#b3261e;font-weight:bold}"
    "table{border-collapse:collapse;font-size:.9em}td,th{padding:2px 8px;border-bottom:1px solid #eee;text-align:left}"
    "td.n,th.n{text-align:right}tr.total td{border-bottom:1px solid #999;font-style:italic}"
    "svg text{font-size:10px;fill:#444}";

void html_Figure(Buffered& out, const std::string& label, const std::string& value, const std::string& note) {
  out << "<div class=\"figure\"><span>" << html_Text(label) << "</span><b>" << html_Text(value) << "</b><span>"
      << html_Text(note) << "</span></div>\n";
}

// One stacked bar: bus at the bottom, then metro, nobody's and the loss,
// which is drawn at least 2 pixels high so that it can be seen.
void html_Bar(Buffered& out, const char* kind, const std::string& title, const Journey_Bar& bar, std::int64_t x,
              std::int64_t width, std::int64_t top, std::int64_t height, std::int64_t scale) {
  out << "<g class=\"" << kind << "\"><title>" << html_Text(title) << "</title>";
  std::int64_t y = top + height;
  auto piece = [&](const char* part, std::int64_t amount, std::int64_t least) {
    if (amount <= 0) return;
    std::int64_t h = scale > 0 ? std::max(least, amount * height / scale) : least;
    y -= h;
    out << "<rect class=\"" << part << "\" x=\"" << x << "\" y=\"" << y << "\" width=\"" << width << "\" height=\"" << h
        << "\"/>";
  };
  piece("bus", bar.bus, 1);
  piece("metro", bar.metro, 1);
  piece("nobody", bar.nobody, 1);
  piece("loss", bar.loss, 2);
  out << "</g>\n";
}

std::string bar_Title(const std::string& name, const Journey_Bar& bar) {
  std::string title = name + ": bus " + number(bar.bus) + ", metro " + number(bar.metro);
  if (bar.nobody != 0) title += ", nobody " + number(bar.nobody);
  return title + ", lost " + number(bar.loss);
}

// The journeys' chart: one bar per journey, or per hour when there are too
// many journeys to draw.
void html_Chart(Buffered& out, const Day_Collector& day) {
  constexpr std::int64_t kHeight = 180;
  constexpr std::int64_t kTop = 10;
  bool by_Hour = day.bars.size() > kChart_Journeys;
  std::vector<Journey_Bar> bars;
  if (by_Hour)
    bars.assign(std::begin(day.hours), std::end(day.hours));
  else
    bars = day.bars;
  std::int64_t scale = 0;
  for (const Journey_Bar& bar : bars) scale = std::max(scale, bar.bus + bar.metro + bar.nobody + bar.loss);
  std::int64_t count = static_cast<std::int64_t>(bars.size());
  std::int64_t pitch = count > 0 ? std::clamp<std::int64_t>(960 / count, 3, 40) : 40;
  std::int64_t width = std::max<std::int64_t>(pitch * count + 20, 300);
  if (by_Hour) {
    out << "<p>" << day.journeys << " journeys, drawn by the hour of their earliest tag.</p>\n";
  }
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << (kHeight + kTop + 20)
      << "\" role=\"img\" aria-label=\"journeys\">\n";
  for (std::int64_t i = 0; i < count; ++i) {
    const Journey_Bar& bar = bars[static_cast<std::size_t>(i)];
    std::int64_t x = 10 + i * pitch;
    std::int64_t bar_Width = std::max<std::int64_t>(pitch - (pitch > 4 ? 2 : 1), 1);
    std::string name;
    if (by_Hour) {
      char hour[16];
      if (i < 24)
        std::snprintf(hour, sizeof hour, "%02d", static_cast<int>(i));
      else
        std::snprintf(hour, sizeof hour, "--");
      name = std::string("hour ") + hour + " (" + number(bar.journey) + " journeys)";
      html_Bar(out, "hour", bar_Title(name, bar), bar, x, bar_Width, kTop, kHeight, scale);
      out << "<text x=\"" << x << "\" y=\"" << (kTop + kHeight + 14) << "\">" << hour << "</text>\n";
    } else {
      name = "journey " + number(bar.journey);
      html_Bar(out, "journey", bar_Title(name, bar), bar, x, bar_Width, kTop, kHeight, scale);
      if (pitch >= 20)
        out << "<text x=\"" << x << "\" y=\"" << (kTop + kHeight + 14) << "\">" << bar.journey << "</text>\n";
    }
  }
  out << "</svg>\n<p><span class=\"key bus\"></span>bus<span class=\"key metro\"></span>metro"
         "<span class=\"key nobody\"></span>nobody<span class=\"key loss\"></span>lost to rounding</p>\n";
}

// The day's split between the companies as one bar across the page.
void html_Split(Buffered& out, const Day_Report& report) {
  const Money& money = report.money;
  std::int64_t parts[4] = {report.sf.settled_Bus_Fee, report.sf.settled_Metro_Fee, money.nobody, money.lost};
  static const char* const kParts[4] = {"bus", "metro", "nobody", "loss"};
  static const char* const kNames[4] = {"bus", "metro", "nobody", "lost"};
  std::int64_t whole = 0;
  for (std::int64_t part : parts) whole += std::max<std::int64_t>(part, 0);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"40\" role=\"img\" aria-label=\"split\">\n";
  std::int64_t x = 0;
  for (int i = 0; i < 4; ++i) {
    if (parts[i] <= 0 || whole <= 0) continue;
    std::int64_t w = std::max<std::int64_t>(parts[i] * 960 / whole, 2);
    out << "<rect class=\"" << kParts[i] << "\" x=\"" << x << "\" y=\"0\" width=\"" << w << "\" height=\"24\"><title>"
        << kNames[i] << " " << parts[i] << "</title></rect>\n";
    x += w;
  }
  out << "</svg>\n<p>Bus " << report.sf.settled_Bus_Fee << ", metro " << report.sf.settled_Metro_Fee
      << ", lost to rounding " << money.lost << ", credited to nobody " << money.nobody << ".</p>\n";
}

void html_Verdict(Buffered& out, bool good, const std::string& text) {
  out << "<li class=\"" << (good ? "good" : "bad") << "\">" << html_Text(text) << "</li>\n";
}

void html_Reconciliation(Buffered& out, const Day_Report& report) {
  out << "<ul>\n";
  const char* const kCompanies[2] = {"bus", "metro"};
  const File_Check* checks[2] = {&report.files.bus, &report.files.metro};
  for (int i = 0; i < 2; ++i) {
    const File_Check& check = *checks[i];
    std::string text = "The " + std::string(kCompanies[i]) + " settlement file " + check.name;
    if (check.matches())
      text += " matches the recomputation (" + check.expected + ").";
    else if (!check.present)
      text += " is missing.";
    else if (!check.readable)
      text += " cannot be read.";
    else
      text += " says " + check.content + ", the recomputation " + check.expected + ".";
    html_Verdict(out, check.matches(), text);
  }
  if (!report.files.settled()) {
    html_Verdict(out, false, "The day has not been settled: " + how_To_Settle(report.date) + ".");
  }
  const Card_Check& card = report.card;
  if (card.status == transit::Open_Status::Missing) {
    html_Verdict(out, true, "There is no card log Card_Data.txt to compare with.");
  } else if (!card.compared()) {
    html_Verdict(out, false, "The card log Card_Data.txt cannot be read; it was not compared.");
  } else {
    html_Verdict(out, card.day_Lines_Alone.size() == 0,
                 card.day_Lines_Alone.size() == 0
                     ? "Every line of the day's log has its twin in the card log."
                     : "Lines of the day's log without a twin in the card log: " + card.day_Lines_Alone.text() + ".");
    html_Verdict(out, card.card_Lines_Alone.size() == 0,
                 card.card_Lines_Alone.size() == 0
                     ? "Every card line of the day has its twin in the day's log."
                     : "Card lines without a twin in the day's log: " + card.card_Lines_Alone.text() + ".");
    if (card.unreadable_Lines.size() > 0)
      html_Verdict(out, false, "Card lines that cannot be read: " + card.unreadable_Lines.text() + ".");
    if (card.breaks.empty()) html_Verdict(out, true, "Each card balance is the one before it less the fee.");
    for (const Balance_Break& broken : card.breaks) {
      html_Verdict(out, false,
                   "Card line " + number(broken.line) + " has the balance " + number(broken.balance) + ", where " +
                       number(broken.expected) + " was to be expected.");
    }
  }
  const Money& money = report.money;
  std::string sum = "fees in the day's log " + number(money.fees) + " = settled to the companies " +
                    number(money.settled) + " + lost to rounding " + number(money.lost) + " + credited to nobody " +
                    number(money.nobody);
  sum = money.card_Compared ? "Charged to the card " + number(money.charged) + "; " + sum : "F" + sum.substr(1);
  html_Verdict(out, money.adds_Up(), sum + (money.adds_Up() ? ": these add up." : ": these do not add up."));
  out << "</ul>\n";
}

void html_Table(Buffered& out, const Day_Report& report) {
  const Day_Collector& day = *report.day;
  out << "<table>\n<tr><th class=\"n\">Journey</th><th>Closing</th><th>Entry</th><th>Company</th><th>Lines</th>"
         "<th class=\"n\">Weight</th><th class=\"n\">Paid</th><th class=\"n\">Share</th></tr>\n";
  for (const Row& row : day.rows) {
    if (row.kind == Row::Total) {
      out << "<tr class=\"total\"><td></td><td colspan=\"4\">journey " << row.journey << ": lost " << row.loss
          << "</td><td class=\"n\">" << row.weight << "</td><td class=\"n\">" << row.paid << "</td><td class=\"n\">"
          << row.share << "</td></tr>\n";
      continue;
    }
    std::string lines = number(row.first_Line);
    if (row.kind == Row::Pair) lines += "&ndash;" + number(row.last_Line);
    out << "<tr><td class=\"n\">" << row.journey << "</td><td>" << closing_Name(row.closing) << "</td><td>"
        << kKind_Names[row.kind] << "</td><td>" << html_Letter(row.letter) << "</td><td>" << lines
        << "</td><td class=\"n\">" << (row.kind == Row::Direct ? std::string() : number(row.weight))
        << "</td><td class=\"n\">" << row.paid << "</td><td class=\"n\">" << row.share << "</td></tr>\n";
  }
  out << "</table>\n";
  if (day.journeys > kTable_Journeys) {
    out << "<p>The first " << kTable_Journeys << " journeys of " << day.journeys
        << "; all of them: <code>settlement_report --format csv " << report.date << "</code>.</p>\n";
  }
}

void write_Html(Buffered& out, const Day_Report& report) {
  const Day_Collector& day = *report.day;
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Settlement of " << report.date
      << "</title>\n<style>" << kHtml_Style << "</style>\n</head>\n<body>\n";
  out << "<h1>Settlement of " << report.date << "</h1>\n<p>From " << transit::daily_Log_Name(report.date) << ": "
      << lines_Count(day.kept + day.skipped.size()) << ": " << day.skipped.size() << " skipped, " << day.ignored.size()
      << " ignored, " << (day.kept - day.ignored.size()) << " settled.</p>\n<div class=\"figures\">\n";
  html_Figure(out, "Receipts", number(day.receipts), number(day.journeys) + " journeys");
  html_Figure(out, "Bus", number(report.sf.settled_Bus_Fee), last_Tag_Text(report.sf.time_Bus));
  html_Figure(out, "Metro", number(report.sf.settled_Metro_Fee), last_Tag_Text(report.sf.time_Metro));
  html_Figure(out, "Lost to rounding", number(day.lost), "credited to nobody");
  out << "</div>\n<p>Ignored lines: " << day.ignored.text() << ". Skipped lines: " << day.skipped.text()
      << ".</p>\n<h2>Journeys</h2>\n";
  html_Chart(out, day);
  out << "<h2>The day's split</h2>\n";
  html_Split(out, report);
  out << "<h2>Reconciliation</h2>\n";
  html_Reconciliation(out, report);
  out << "<h2>Entries</h2>\n";
  html_Table(out, report);
  out << "</body>\n</html>\n";
}

// ---------------------------------------------------------------------------
// Arguments

// Reads the arguments into `options`; returns an empty text, or the line
// that tells what is wrong.
std::string parse_Arguments(const std::vector<std::string>& arguments, Options& options, bool& help, bool& version) {
  bool have_Format = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= arguments.size()) return false;
      into = arguments[++i];
      return true;
    };
    if (argument == "--help") {
      help = true;
      return "";
    }
    if (argument == "--version") {
      version = true;
      return "";
    }
    if (argument == "--days") {
      options.days = true;
    } else if (argument == "--dir") {
      if (!value(options.dir) || options.dir.empty()) return "--dir needs a directory";
    } else if (argument == "--output") {
      if (!value(options.output) || options.output.empty()) return "--output needs a file name";
      // Refused before anything is opened, wherever it points: a report
      // over one of these would replace a log, a settlement or the clock.
      if (transit::is_System_File_Name(last_Component(options.output)))
        return "--output names one of the system's files: " + options.output;
    } else if (argument == "--format") {
      std::string format;
      if (!value(format)) return "--format needs text, csv or html";
      if (format == "text")
        options.format = Format::Text;
      else if (format == "csv")
        options.format = Format::Csv;
      else if (format == "html")
        options.format = Format::Html;
      else
        return "--format needs text, csv or html, not " + format;
      have_Format = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return "unknown option " + argument;
    } else if (!options.date.empty()) {
      return "one date only: " + options.date + " and " + argument;
    } else {
      if (argument.size() != 8 || !transit::is_Valid_Date_Text(argument)) return "not a date YYYYMMDD: " + argument;
      options.date = argument;
    }
  }
  if (options.days && !options.date.empty()) return "--days takes no date";
  if (options.days && have_Format && options.format != Format::Text) return "--days lists as text only";
  if (!options.days && options.date.empty()) return "a date YYYYMMDD or --days is needed";
  return "";
}

// ---------------------------------------------------------------------------
// One day

// A csv row's columns, the header line.
constexpr const char* kCsv_Header = "journey,closing,kind,company,first_line,last_line,weight,paid,share\n";

int report_Day(const Options& options, std::FILE* out, std::FILE* err) {
  const std::string& date = options.date;
  std::string log_Name = transit::daily_Log_Name(date);
  std::string card_Path = in_Dir(options, transit::kCard_Log);
  bool csv = options.format == Format::Csv;
  Wants wants;
  wants.table = !csv;
  wants.hours = options.format == Format::Html;
  wants.twins = !csv && transit::can_Read(card_Path.c_str());
  Sink sink;
  if (!sink.open(options.output, out, err)) return kExit_Failed;
  Day_Collector day(wants);
  Day_Report report{date, {}, &day, {}, {}, {}};
  Log_State state = Log_State::Read;
  if (csv) {
    Buffered rows(sink.file());
    rows << kCsv_Header;
    Csv_Rows csv_Rows(rows);
    state = settle_Day(options, date, csv_Rows, report.sf);
    rows.flush();
  } else {
    state = settle_Day(options, date, day, report.sf);
  }
  if (state == Log_State::Missing) {
    std::string message = "no log for " + date + ": " + in_Dir(options, log_Name) + " is missing\n";
    if (options.format == Format::Text && options.output.empty()) {
      std::fputs(message.c_str(), out);
    } else {
      std::fprintf(err, "%s: %s", kProgram, message.c_str());
    }
    return kExit_Done;
  }
  if (state == Log_State::Unreadable) {
    std::fprintf(err, "%s: cannot settle %s: %s cannot be read\n", kProgram, date.c_str(),
                 in_Dir(options, log_Name).c_str());
    return kExit_Failed;
  }
  if (!csv) {
    report.files = check_Settlement(options, date, report.sf);
    if (wants.twins) report.card = check_Card(options, date, day.day_Lines);
    report.money = {report.card.compared(),
                    report.card.charged,
                    day.receipts,
                    report.sf.settled_Bus_Fee + report.sf.settled_Metro_Fee,
                    day.lost,
                    day.nobody};
    Buffered text(sink.file());
    if (options.format == Format::Text)
      write_Text(text, report);
    else
      write_Html(text, report);
  }
  return sink.finish() ? kExit_Done : kExit_Failed;
}

// ---------------------------------------------------------------------------
// The listing of days

// The dates of the Terminal_Data_<date>.txt files in `dir`, in order.
// Returns false when `dir` cannot be listed.
bool logged_Dates(const std::string& dir, std::vector<std::string>& dates) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return false;
  std::string_view prefix = transit::kDaily_Log_Prefix;
  std::string_view suffix = transit::kLog_Suffix;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + 8 + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(prefix.size() + 8) != suffix)
      continue;
    std::string_view date = name.substr(prefix.size(), 8);
    if (transit::is_Valid_Date_Text(date)) dates.emplace_back(date);
  }
  ::closedir(listing);
  std::sort(dates.begin(), dates.end());
  return true;
}

int list_Days(const Options& options, std::FILE* out, std::FILE* err) {
  std::vector<std::string> dates;
  if (!logged_Dates(options.dir, dates)) {
    std::fprintf(err, "%s: cannot list the directory %s\n", kProgram, options.dir.c_str());
    return kExit_Bad_Usage;
  }
  Sink sink;
  if (!sink.open(options.output, out, err)) return kExit_Failed;
  std::vector<std::string> unsettled;
  {
    Buffered text(sink.file());
    char line[200];
    std::snprintf(line, sizeof line, "%-8s %6s %10s %10s %10s  %s\n", "Date", "Tags", "Receipts", "Bus", "Metro",
                  "Settlement files");
    text << line;
    for (const std::string& date : dates) {
      Day_Collector day(Wants{});
      Settled_Fee sf{};
      Options of_Day = options;
      Log_State state = settle_Day(of_Day, date, day, sf);
      if (state != Log_State::Read) {
        std::snprintf(line, sizeof line, "%-8s %6s %10s %10s %10s  %s\n", date.c_str(), "-", "-", "-", "-",
                      "LOG CANNOT BE READ");
        text << line;
        continue;
      }
      Settlement_Check files = check_Settlement(options, date, sf);
      std::string verdict;
      if (!files.bus.present && !files.metro.present) {
        verdict = "NOT SETTLED";
        unsettled.push_back(date);
      } else if (files.matches()) {
        verdict = "match";
      } else if (!files.bus.present || !files.metro.present) {
        verdict = files.bus.present ? "METRO FILE MISSING" : "BUS FILE MISSING";
      } else {
        verdict = "DIFFER:";
        if (!files.bus.matches()) verdict += " bus";
        if (!files.metro.matches()) verdict += " metro";
      }
      std::snprintf(line, sizeof line, "%-8s %6s %10s %10s %10s  %s\n", date.c_str(), number(day.kept).c_str(),
                    number(day.receipts).c_str(), number(sf.settled_Bus_Fee).c_str(),
                    number(sf.settled_Metro_Fee).c_str(), verdict.c_str());
      text << line;
    }
    if (dates.empty()) text << "No Terminal_Data_YYYYMMDD.txt in " << options.dir << "\n";
    for (const std::string& date : unsettled) {
      text << "Not settled: " << date << " (" << how_To_Settle(date) << ")\n";
    }
  }
  return sink.finish() ? kExit_Done : kExit_Failed;
}

}  // namespace

int run(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  Options options;
  bool help = false;
  bool version = false;
  std::string problem = parse_Arguments(arguments, options, help, version);
  if (help || version) {
    std::fputs(help ? kUsage : transit::version_Line(kProgram).c_str(), out);
    return std::fflush(out) == 0 && std::ferror(out) == 0 ? kExit_Done : kExit_Failed;
  }
  if (!problem.empty()) {
    std::fprintf(err, "%s: %s (see --help)\n", kProgram, problem.c_str());
    return kExit_Bad_Usage;
  }
  struct stat dir_Status {};
  if (::stat(options.dir.c_str(), &dir_Status) != 0 || !S_ISDIR(dir_Status.st_mode)) {
    std::fprintf(err, "%s: not a directory: %s\n", kProgram, options.dir.c_str());
    return kExit_Bad_Usage;
  }
  return options.days ? list_Days(options, out, err) : report_Day(options, out, err);
}

}  // namespace report
