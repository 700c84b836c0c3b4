// settlement_report: explains, audits and reconciles a settled day from the
// files of a directory, with the server's own loader and apportioning; and
// lists the days that have a terminal log or settlement files: settled,
// open (not yet due) or not settled.
//
// It reads the directory's files and writes nothing into it but the report
// file it is asked for (--output), which replaces its name only once the
// whole report has been written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace report {

// Exit statuses of the program, in the convention of diff and cmp, so that
// a script can check a day, the days or a period without reading the text.
inline constexpr int kExit_Done = 0;       // made, and all it reports is in order
inline constexpr int kExit_Look = 1;       // made, and something in it needs a look
inline constexpr int kExit_Failed = 1;     // the report could not be written
inline constexpr int kExit_Bad_Usage = 2;  // a bad argument or date

// kExit_Look when `look`, else kExit_Done.
inline int exit_For(bool look) { return look ? kExit_Look : kExit_Done; }

// Runs the program on `arguments` (without the program's name): the report
// or the listing goes to `out` (or to the --output file), a message that
// ends the run to `err`. Returns the exit status. Never throws but
// std::bad_alloc.
int run(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

}  // namespace report
