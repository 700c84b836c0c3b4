// The command line of the programs: none at all, --help or --version.
#include "Program_Arguments.h"

namespace transit {

namespace {

// Writes `text` to `stream` and flushes it; true when all of it got there.
bool write_All(std::string_view text, std::FILE* stream) {
  std::fwrite(text.data(), 1, text.size(), stream);
  return std::fflush(stream) == 0 && std::ferror(stream) == 0;
}

}  // namespace

std::string version_Line(std::string_view name) {
  return std::string(name).append(" ").append(TRANSIT_VERSION).append("\n");
}

std::optional<int> answer_Arguments(int argc, const char* const* argv, const Program_Text& program, std::FILE* out,
                                    std::FILE* err) {
  if (argc <= 1) return std::nullopt;
  std::string_view only = argc == 2 && argv[1] != nullptr ? argv[1] : "";
  if (argc == 2 && only == "--help") return write_All(program.usage, out) ? 0 : 1;
  if (argc == 2 && only == "--version") return write_All(version_Line(program.name), out) ? 0 : 1;
  write_All(program.usage, err);
  return 2;
}

}  // namespace transit
