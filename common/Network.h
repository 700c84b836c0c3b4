// The network's shape, named once: how many metro stations there are, the
// terminal digit of the bus and of each station, the stations' names, and
// the distance between two stations. The tag menu and --help, the
// terminals' identities, every check of a terminal digit, the metro's
// distance supplements, the report's traffic and page, the fuzz targets and
// the benchmark's generator derive from here, and scripts/replay.sh from
// the terminal's --help ("a station from 1 to N."). Every table indexed by
// a terminal or a station static_asserts its size against these counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace transit {

// The metro stations, numbered 1 to kMetro_Stations; a station's terminal
// digit is its number.
inline constexpr int kMetro_Stations = 5;

// The terminal digit of the bus, the menu's choice 0 (Tag_Choice).
inline constexpr char kBus_Terminal_Digit = '0';

// The terminals: the bus (0) and the stations (1 to kMetro_Stations), by
// their Tag_Choice.
inline constexpr std::size_t kTerminals = kMetro_Stations + 1;

static_assert(kMetro_Stations >= 1 && kMetro_Stations <= 9, "a station's terminal id is one digit, 1 to 9");
static_assert(kBus_Terminal_Digit < '1' || kBus_Terminal_Digit > '0' + kMetro_Stations,
              "the bus's digit is no station's");

// The stations' names as the station menu shows them, station 1 first.
inline constexpr const char* kStation_Names[kMetro_Stations] = {"Dorsan Univ.", "DDP", "HJ", "SR", "GN"};

constexpr bool every_Station_Named() {
  for (const char* name : kStation_Names) {
    if (name == nullptr || *name == '\0') return false;
  }
  return true;
}
static_assert(every_Station_Named(), "one name per station");

// The terminal digit of terminal `terminal` (0 the bus, 1 to
// kMetro_Stations a station).
constexpr char terminal_Digit(std::size_t terminal) {
  return terminal == 0 ? kBus_Terminal_Digit : static_cast<char>('0' + terminal);
}

// The terminal whose digit is `digit`, or kTerminals for a character that
// is no terminal's digit.
constexpr std::size_t terminal_Of_Digit(char digit) {
  for (std::size_t terminal = 0; terminal < kTerminals; ++terminal) {
    if (terminal_Digit(terminal) == digit) return terminal;
  }
  return kTerminals;
}

constexpr bool is_Terminal_Digit(char digit) { return terminal_Of_Digit(digit) < kTerminals; }
constexpr bool is_Station_Digit(char digit) { return is_Terminal_Digit(digit) && digit != kBus_Terminal_Digit; }

// The steps between two terminals whose numbers are `difference` apart: the
// stations lie on a loop, so for a difference below kMetro_Stations the
// shorter way round, min(d, kMetro_Stations - d); a larger difference
// (between the bus's 0 and the last station, or with a terminal that is
// none) is taken as it is.
constexpr std::int64_t loop_Steps(std::int64_t difference) {
  if (difference < 0 || difference >= kMetro_Stations) return difference;
  return difference < kMetro_Stations - difference ? difference : kMetro_Stations - difference;
}

// `count` in words, for the programs' texts ("five metro stations", "all
// six terminals"): "none" to "ten", "many" beyond.
constexpr std::string_view count_Word(std::size_t count) {
  constexpr std::string_view kWords[] = {"none", "one",   "two",   "three", "four", "five",
                                         "six",  "seven", "eight", "nine",  "ten"};
  return count < std::size(kWords) ? kWords[count] : "many";
}

// A text put together at compile time (the menu, --help, the traffic's
// names), at most Capacity - 1 characters and always ended by a zero
// character; a text that would not fit does not compile.
template <std::size_t Capacity>
struct Built_Text {
  char bytes[Capacity] = {};
  std::size_t size = 0;

  constexpr Built_Text& operator<<(char c) {
    if (size + 1 >= Capacity) text_Does_Not_Fit();
    bytes[size++] = c;
    return *this;
  }
  constexpr Built_Text& operator<<(std::string_view text) {
    for (char c : text) *this << c;
    return *this;
  }
  constexpr std::string_view view() const { return {bytes, size}; }
  constexpr const char* c_str() const { return bytes; }

 private:
  // Not constexpr: reached during constant evaluation, it stops the build.
  static void text_Does_Not_Fit() {}
};

}  // namespace transit
