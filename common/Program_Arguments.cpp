// The command line of the programs: none at all, -h/--help or --version.
#include "Program_Arguments.h"

namespace transit {

namespace {

// Writes `text` to `stream` and flushes it; true when all of it got there.
bool write_All(std::string_view text, std::FILE* stream) {
  std::fwrite(text.data(), 1, text.size(), stream);
  return std::fflush(stream) == 0 && std::ferror(stream) == 0;
}

std::string_view argument_At(const char* const* argv, int at) {
  return argv[at] != nullptr ? std::string_view(argv[at]) : std::string_view();
}

bool is_Help(std::string_view argument) { return argument == "--help" || argument == "-h"; }

bool is_Known(std::string_view argument) { return is_Help(argument) || argument == "--version"; }

// `argument` as the console may show it: "" when empty, control
// characters as \xHH.
std::string shown(std::string_view argument) {
  if (argument.empty()) return "\"\"";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (char c : argument) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      text.append("\\x").push_back(kHex[byte >> 4]);
      text.push_back(kHex[byte & 0xF]);
    } else {
      text.push_back(c);
    }
  }
  return text;
}

// The line that names what is wrong with a command line that is neither
// empty nor one known argument alone.
std::string bad_Arguments_Line(int argc, const char* const* argv, std::string_view name) {
  std::string line(name);
  for (int at = 1; at < argc; ++at) {
    std::string_view argument = argument_At(argv, at);
    if (!is_Known(argument)) return line.append(": unknown argument ").append(shown(argument)).append("\n");
  }
  return line.append(": unexpected second argument ").append(shown(argument_At(argv, 2))).append("\n");
}

}  // namespace

std::string version_Line(std::string_view name) {
  return std::string(name).append(" ").append(TRANSIT_VERSION).append("\n");
}

std::optional<int> answer_Arguments(int argc, const char* const* argv, const Program_Text& program, std::FILE* out,
                                    std::FILE* err) {
  if (argc <= 1) return std::nullopt;
  std::string_view only = argc == 2 ? argument_At(argv, 1) : std::string_view();
  if (argc == 2 && is_Help(only)) return write_All(program.usage, out) ? 0 : 1;
  if (argc == 2 && only == "--version") return write_All(version_Line(program.name), out) ? 0 : 1;
  write_All(bad_Arguments_Line(argc, argv, program.name).append(program.usage), err);
  return 2;
}

}  // namespace transit
