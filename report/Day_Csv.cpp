// The day's csv rows (see Day_Csv.h): each written in one go into the
// output buffer, with the journey and closing columns made once a closing.
#include "Day_Csv.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "Buffered.h"
#include "Day_Collector.h"
#include "Decimal.h"
#include "Wording.h"

namespace report {

namespace {

// A company letter for csv, as it stands; quoted when it would break the
// row.
std::string csv_Letter(char letter) {
  if (letter == '"') return "\"\"\"\"";
  if (letter == ',' || letter == '\r' || letter == '\n') return std::string("\"") + letter + "\"";
  return std::string(1, letter);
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
constexpr Csv_Piece kCsv_Pair = csv_Piece(kKind_Names[Row::Pair]);
constexpr Csv_Piece kCsv_Single = csv_Piece(kKind_Names[Row::Single]);
constexpr Csv_Piece kCsv_Direct = csv_Piece(kKind_Names[Row::Direct]);

// The closings' pieces, one per Closing_Kind, in its order: made from
// their names, so that they grow with them.
constexpr std::array<Csv_Piece, kClosing_Kinds> csv_Closing_Pieces() {
  std::array<Csv_Piece, kClosing_Kinds> pieces{};
  for (std::size_t kind = 0; kind < kClosing_Kinds; ++kind) pieces[kind] = csv_Piece(kClosing_Names[kind]);
  return pieces;
}
constexpr std::array<Csv_Piece, kClosing_Kinds> kCsv_Closings = csv_Closing_Pieces();

// The csv column of a closing of `kind`, with its comma.
const Csv_Piece& csv_Closing(Closing_Kind kind) { return kCsv_Closings[static_cast<std::size_t>(kind)]; }

// The csv format's watcher: one row per entry and per direct credit,
// written as the closings come. It needs nothing else of the day, so it
// asks for no kept lines.
class Day_Csv final : public Settlement_Observer {
 public:
  // Rows go to `out`, which the caller owns and flushes.
  explicit Day_Csv(Buffered& out) : out_(out) {}

  bool wants_Kept_Lines() const override { return false; }
  void closing_Begin(Closing_Kind kind) override { format_Prefix(kind); }
  void direct_Credit(std::int64_t line, const Extracted_Data& tag) override {
    row(kCsv_Direct, tag.transportation, line, line, std::nullopt, tag.fee, tag.fee);
  }
  void entry(const Settlement_Entry& e) override {
    row(e.kind == Entry_Kind::Pair ? kCsv_Pair : kCsv_Single, e.letter, e.first_Line, e.last_Line, e.weight, e.paid,
        e.share);
  }

 private:
  // One row: journey, closing, kind ("pair,", "single," or "direct," with
  // its comma), company, first and last line, weight (none for a direct
  // credit), paid and share. Written in one go into room made for the
  // longest row; the journey and closing, the same for every row of a
  // closing, were formatted when it began.
  void row(const Csv_Piece& kind, char letter, std::int64_t first, std::int64_t last,
           std::optional<std::int64_t> weight, std::int64_t paid, std::int64_t share) {
    // Pieces are copied whole (kPiece_Width bytes) and then cut to their
    // length: the room holds a piece's width beyond the longest row (six
    // numbers, two pieces, a quoted letter and the commas).
    constexpr std::size_t kRow_Room = 6 * kNumber_Width + 3 * kPiece_Width + 16;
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
    if (weight) at = put_Number(at, *weight);
    *at++ = ',';
    at = put_Number(at, paid);
    *at++ = ',';
    at = put_Number(at, share);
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

}  // namespace

Log_State write_Day_Csv(const Options& options, std::FILE* file, Settled_Fee& sf) {
  Buffered rows(file);
  rows << kDay_Csv_Header;
  Day_Csv csv_Rows(rows);
  Log_State state = settle_Day(options, options.date, csv_Rows, sf);
  rows.flush();
  return state;
}

}  // namespace report
