// Feeds arbitrary bytes to one whole pass of the terminal, in process: the
// fuzzer's bytes become Clock.txt, Card_Data.txt, the day's terminal log
// and the menu input, the marker is present, and the selector's result goes
// through the controller to both writers. Afterwards each log holds its old
// bytes and at most one more line, a whole line of the written shape; the
// two new lines appear together and differ only in the amount column, the
// card's balance after the tag is never negative, and no other file exists.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Calculator_Selector.h"
#include "Calendar.h"
#include "Controller.h"
#include "File_IO.h"
#include "Fuzz_Support.h"
#include "Network.h"
#include "Trip_Log.h"

namespace {

// The whole of the file `name`, or nothing when it cannot be read.
std::optional<std::string> read_All(const char* name) {
  std::string bytes;
  if (!transit::read_Prefix(name, 1 << 16, false, bytes)) return std::nullopt;
  return bytes;
}

void write_Text(const char* name, const std::string& bytes) {
  fuzz_support::write_Input(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool is_Digit(char c) { return c >= '0' && c <= '9'; }

// Takes an optional minus and at least one digit from `line` at `at`.
bool take_Number(std::string_view line, std::size_t& at) {
  if (at < line.size() && line[at] == '-') ++at;
  std::size_t first = at;
  while (at < line.size() && is_Digit(line[at])) ++at;
  return at > first;
}

// The position of the amount column in a line of the written shape: 12
// digits "," B|M "," number "," number "," terminal digit "_" number " \r\n".
// Gives npos for a line of any other shape.
std::size_t amount_Position(std::string_view line) {
  if (line.size() < 12 + 3) return std::string_view::npos;
  for (std::size_t i = 0; i < 12; ++i) {
    if (!is_Digit(line[i])) return std::string_view::npos;
  }
  std::size_t at = 12;
  if (line.substr(at, 3) != ",B," && line.substr(at, 3) != ",M,") return std::string_view::npos;
  at += 3;
  if (!take_Number(line, at) || at >= line.size() || line[at++] != ',') return std::string_view::npos;
  std::size_t amount = at;
  if (!take_Number(line, at) || at + 3 > line.size() || line[at] != ',') return std::string_view::npos;
  if (!transit::is_Terminal_Digit(line[at + 1]) || line[at + 2] != '_') return std::string_view::npos;
  at += 3;
  if (!take_Number(line, at) || line.substr(at) != " \r\n") return std::string_view::npos;
  return amount;
}

// The line `after` added to `before` (the log as the input wrote it),
// empty when nothing was added; fails on a log that is gone and on
// anything but an unchanged log or one whole line of the written shape
// (after the line feed that ends an unterminated last line).
std::string added_Line(const std::string& before, const std::optional<std::string>& read_After, const char* what) {
  if (!read_After) fuzz_support::fail(what);
  const std::string& after = *read_After;
  if (after == before) return std::string();
  std::string_view old_Bytes(before);
  if (after.size() <= old_Bytes.size() || std::string_view(after).substr(0, old_Bytes.size()) != old_Bytes) {
    fuzz_support::fail(what);
  }
  std::string line = after.substr(old_Bytes.size());
  // A log whose last line lacks its line feed gets one before the new line.
  bool unterminated = !old_Bytes.empty() && old_Bytes.back() != '\n';
  if (unterminated) {
    if (line.empty() || line[0] != '\n') fuzz_support::fail(what);
    line.erase(0, 1);
  }
  if (amount_Position(line) == std::string_view::npos) fuzz_support::fail(what);
  return line;
}

// The line with its amount column cut out.
std::string without_Amount(const std::string& line) {
  std::size_t amount = amount_Position(line);
  std::size_t stop = line.find(',', amount);
  return line.substr(0, amount) + line.substr(stop);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::fresh_Directory();
  FuzzedDataProvider input(data, size);
  std::string clock = input.ConsumeRandomLengthString(20);
  std::string card_Log = input.ConsumeRandomLengthString(400);
  std::string daily_Log = input.ConsumeRandomLengthString(400);
  std::string menu = input.ConsumeRemainingBytesAsString();

  write_Text("Clock.txt", clock);
  write_Text("Card_Data.txt", card_Log);
  write_Text("OK.txt", "");
  // The day's log under the name the clock gives, when it gives one.
  std::string daily_Name = transit::daily_Log_Name(clock.substr(0, 8));
  bool dated = transit::is_Tag_Time(std::string_view(clock).substr(0, 12));
  if (dated) write_Text(daily_Name.c_str(), daily_Log);

  std::FILE* in = ::fmemopen(menu.data(), menu.size(), "r");
  if (in == nullptr) in = std::fopen("/dev/null", "r");
  Selection selection = calculator_Selector(in, fuzz_support::null_Output());
  std::fclose(in);
  if (selection.outcome == Selector_Outcome::Tag) Controller(selection.result, fuzz_support::null_Output());
  if (dated && selection.outcome == Selector_Outcome::Clock_Error) {
    fuzz_support::fail("a real clock was refused");
  }

  std::string card_Line = added_Line(card_Log, read_All("Card_Data.txt"), "card log: not one whole line added");
  std::string daily_Line =
      dated ? added_Line(daily_Log, read_All(daily_Name.c_str()), "daily log: not one whole line added")
            : std::string();
  if (card_Line.empty() != daily_Line.empty()) fuzz_support::fail("one log written without the other");
  if (!card_Line.empty()) {
    if (card_Line[amount_Position(card_Line)] == '-') fuzz_support::fail("negative balance recorded");
    if (without_Amount(card_Line) != without_Amount(daily_Line)) fuzz_support::fail("the two lines differ");
    if (card_Line.compare(0, 12, clock, 0, 12) != 0) fuzz_support::fail("line time is not the clock");
  }
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    // A tag that got as far as its journal leaves it in place, emptied.
    if (name == transit::kTag_Journal) {
      std::optional<std::string> journal = read_All(transit::kTag_Journal);
      if (!journal || !journal->empty()) fuzz_support::fail("the journal of a whole tag is not emptied");
      continue;
    }
    if (name != "Clock.txt" && name != "Card_Data.txt" && name != "OK.txt" && !(dated && name == daily_Name)) {
      fuzz_support::fail("an unexpected file was created");
    }
  }
  return 0;
}
