// The report's command line: what a run is asked for (Options), the text
// of --help, and the reading of the arguments into Options. Every option
// the program takes is read here and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Enum_Count.h"

namespace report {

// The program's name, as its messages begin.
inline constexpr const char* kProgram = "settlement_report";

extern const char* const kUsage;

// The report's formats; each has its row in Formats.h, which names its
// --format value and its writers.
enum class Format { Text, Csv, Html };

// Whether `format` is a format: one case per format, no default, so that a
// format added above and not here stops the build (see Enum_Count.h).
constexpr bool is_Format(Format format) {
  switch (format) {
    case Format::Text:
    case Format::Csv:
    case Format::Html:
      return true;
  }
  return false;
}

// The number of formats; the table of one row per format (Formats.cpp)
// static_asserts its size against it.
inline constexpr std::size_t kFormats = transit::count_Kinds<Format>(is_Format);

// The longest period a statement covers, in days (both ends included):
// ten years.
inline constexpr std::int64_t kLongest_Period = 3660;

struct Options {
  std::string dir = ".";
  Format format = Format::Text;
  std::string output;  // empty: standard output
  bool days = false;
  std::string date;  // YYYYMMDD
  std::string from;  // a statement's first and last day, YYYYMMDD, both or
  std::string to;    // neither
  bool statement() const { return !from.empty(); }
};

// Reads `arguments` (without the program's name) into `options` with the
// platform's parser (getopt_long): options in any order among the
// operands, their values in the next argument or after "=" (--format=csv),
// an unambiguous prefix of a long option for the option, "--" before
// operands that begin with "-". Sets `help` (-h, --help) or `version` when
// one of them is asked for (the rest is then not read). Returns an empty
// text, or the line that tells what is wrong: the first bad argument, or
// what does not go together.
std::string parse_Arguments(const std::vector<std::string>& arguments, Options& options, bool& help, bool& version);

// `name` in the report's directory; just `name` in the current one.
std::string in_Dir(const Options& options, std::string_view name);

}  // namespace report
