// The report's command line: what a run is asked for (Options), the text
// of --help, and the reading of the arguments into Options. Every option
// the program takes is read here and nowhere else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace report {

// The program's name, as its messages begin.
inline constexpr const char* kProgram = "settlement_report";

// The text of --help.
extern const char* const kUsage;

enum class Format { Text, Csv, Html };

struct Options {
  std::string dir = ".";
  Format format = Format::Text;
  std::string output;  // empty: standard output
  bool days = false;
  std::string date;  // YYYYMMDD
};

// Reads `arguments` (without the program's name) into `options`, and sets
// `help` or `version` when one of them is asked for (the rest is then not
// read); returns an empty text, or the line that tells what is wrong.
std::string parse_Arguments(const std::vector<std::string>& arguments, Options& options, bool& help, bool& version);

// `name` in the report's directory; just `name` in the current one.
std::string in_Dir(const Options& options, std::string_view name);

}  // namespace report
