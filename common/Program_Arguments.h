// The command line of the programs: none at all, -h/--help or --version.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace transit {

// What a program tells of itself: its name and its usage text, a whole
// text of lines each ended by a line feed.
struct Program_Text {
  std::string_view name;
  std::string_view usage;
};

// The line that --version writes: "<name> <version>\n", with the
// project's version as the build sets it.
std::string version_Line(std::string_view name);

// Answers the command line (`argc`, `argv`) of `program`. Returns nothing
// when there is no argument: the program then does its work. Otherwise it
// answers and returns the exit status: the single argument "-h" or
// "--help" writes the usage to `out`, "--version" the version line, both
// 0; any other command line writes to `err` one line that names what is
// wrong, "<name>: unknown argument X" for the first argument that is none
// of the three, else "<name>: unexpected second argument X", and then the
// usage, and gives 2. The argument is shown as typed, but an empty one as
// "" and each control character as \xHH, so that the console only gets
// printable text. When writing to `out` fails (a full disk, a
// closed pipe) the status is 1, so a lost answer is not reported as
// success. Never fails otherwise.
std::optional<int> answer_Arguments(int argc, const char* const* argv, const Program_Text& program, std::FILE* out,
                                    std::FILE* err);

}  // namespace transit
