// Feeds arbitrary bytes, as a log, to the line reader and the readers of
// lines too long to hold. The first byte picks the longest line the reader
// holds whole (1 to 63, or the usual bound for 0) and, with its bit 0x40,
// that every byte 0x7F after it stands for 5000 copies of the byte before
// it, so that short inputs make lines longer than the bound and the
// reader's blocks. Every line the reader hands out, whole or in pieces,
// must be the next line of a plain forward split; fed those pieces, the
// server's Log_Line_Reader and the terminal's Terminal_Columns_Reader must
// give what their rules give for the whole line; and parse_Read_Line,
// reading the pieces itself, what parse_Log_Line gives.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "File_IO.h"
#include "Fuzz_Support.h"
#include "Trip_Log_Readers.h"

namespace {

constexpr std::size_t kRun = 5000;
constexpr std::size_t kMost = std::size_t{1} << 20;  // bytes of log at most

bool same_Record(const Converted_Data& a, const Converted_Data& b) {
  return std::memcmp(a.time, b.time, sizeof a.time) == 0 && a.transportation == b.transportation &&
         a.on_Board == b.on_Board && a.fee == b.fee &&
         std::memcmp(a.Terminal_ID, b.Terminal_ID, sizeof a.Terminal_ID) == 0 && a.count == b.count;
}

bool same_Columns(const transit::Terminal_Columns& a, const transit::Terminal_Columns& b) {
  return std::memcmp(a.time, b.time, sizeof a.time) == 0 &&
         std::memcmp(a.transportation, b.transportation, sizeof a.transportation) == 0 && a.on_Board == b.on_Board &&
         a.fee == b.fee && std::memcmp(a.Terminal_ID, b.Terminal_ID, sizeof a.Terminal_ID) == 0 &&
         a.columns == b.columns;
}

std::vector<std::string_view> forward_Lines(std::string_view log) {
  std::vector<std::string_view> lines;
  for (std::string_view rest = log; !rest.empty();) {
    std::size_t feed = rest.find('\n');
    std::size_t stop = feed == std::string_view::npos ? rest.size() : feed + 1;
    lines.push_back(rest.substr(0, stop));
    rest.remove_prefix(stop);
  }
  return lines;
}

// The pieces of each line against the split and the rules.
void check_Pieces(const std::vector<std::string_view>& lines, std::size_t max_Whole) {
  transit::Line_Reader reader;
  if (reader.open("log", max_Whole) != transit::Open_Status::Opened) fuzz_support::fail("cannot open the log");
  std::size_t index = 0;
  std::string_view piece;
  while (reader.next(piece)) {
    if (index == lines.size()) fuzz_support::fail("more lines than the split");
    std::string_view line = lines[index++];
    transit::Log_Line_Reader fields;
    transit::Terminal_Columns_Reader columns;
    std::size_t at = 0;
    std::size_t pieces = 0;
    for (;;) {
      ++pieces;
      if (piece.size() > (std::size_t{64} << 10) + max_Whole) fuzz_support::fail("a piece longer than a block");
      if (line.substr(at, piece.size()) != piece) fuzz_support::fail("a piece is not the split's bytes");
      at += piece.size();
      fields.feed(piece.data(), piece.data() + piece.size());
      columns.feed(piece.data(), piece.data() + piece.size());
      if (!reader.in_Line() || !reader.next(piece)) break;
    }
    if (at != line.size()) fuzz_support::fail("a line's pieces are not the whole line");
    if (line.size() <= max_Whole && pieces != 1) fuzz_support::fail("a line within the bound came in pieces");
    Converted_Data whole;
    Converted_Data read;
    bool parsed = transit::parse_Any_Line(line, whole);
    if (fields.finish(read) != parsed || (parsed && !same_Record(read, whole))) {
      fuzz_support::fail("the pieces and the server's rule disagree");
    }
    if (!same_Columns(columns.columns(), transit::terminal_Columns(line))) {
      fuzz_support::fail("the pieces and the terminal's rule disagree");
    }
  }
  if (reader.failed() || index != lines.size()) fuzz_support::fail("fewer lines than the split");
}

// parse_Read_Line on each line against parse_Log_Line on the whole.
void check_Parse(const std::vector<std::string_view>& lines, std::size_t max_Whole) {
  transit::Line_Reader reader;
  if (reader.open("log", max_Whole) != transit::Open_Status::Opened) fuzz_support::fail("cannot open the log");
  std::size_t index = 0;
  std::string_view first;
  while (reader.next(first)) {
    if (index == lines.size()) fuzz_support::fail("more lines than the split");
    Converted_Data read;
    Converted_Data whole;
    bool parsed = transit::parse_Read_Line(reader, first, read);
    if (parsed != transit::parse_Log_Line(lines[index++], whole) || (parsed && !same_Record(read, whole))) {
      fuzz_support::fail("parse_Read_Line and parse_Log_Line disagree");
    }
  }
  if (index != lines.size()) fuzz_support::fail("fewer lines than the split");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t max_Whole = data[0] & 0x3F;
  if (max_Whole == 0) max_Whole = transit::kMax_Whole_Line;
  bool runs = (data[0] & 0x40) != 0;
  std::string log;
  for (std::size_t i = 1; i < size && log.size() < kMost; ++i) {
    char byte = static_cast<char>(data[i]);
    if (runs && data[i] == 0x7F && !log.empty()) {
      log.append(kRun, log.back());
    } else {
      log.push_back(byte);
    }
  }
  fuzz_support::fresh_Directory();
  fuzz_support::write_Input("log", reinterpret_cast<const std::uint8_t*>(log.data()), log.size());
  std::vector<std::string_view> lines = forward_Lines(log);
  check_Pieces(lines, max_Whole);
  check_Parse(lines, max_Whole);
  return 0;
}
