// The command line of both real programs: -h, --help and --version answer
// on standard output with status 0; anything else gets a line that names
// the bad argument and then the usage on standard error, with status 2;
// neither touches the directory it runs in. Each
// run is in a fresh directory holding a clock and the marker, with a tag on
// standard input, so a program that started its work instead would record
// the tag (the terminal) or never end (the server).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Test_Support.h"

namespace {

using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;

// Compared with the program's output byte for byte, so a changed space, line break or word in the
// terminal's usage needs the same change here. The same text serves the help cases on standard
// output and the refused cases on standard error.
const std::string kTerminal_Usage =
    "Usage: terminal [-h | --help | --version]\n"
    "\n"
    "The card reader of the transit fare simulation, at the bus door and at the\n"
    "gates of five metro stations. Each menu choice read from standard input is\n"
    "one tag of the card: 2 for the bus, or 1 and then a station from 1 to 5.\n"
    "The terminal ends, with exit status 0, when its input ends.\n"
    "\n"
    "It works on the files of the directory it is started in:\n"
    "  Clock.txt                   read: the simulated time, YYYYMMDDHHMM\n"
    "  OK.txt                      read: the settlement server's marker; without\n"
    "                              it a tag is not recorded and the terminal ends\n"
    "  Card_Data.txt               read and appended: the card's trip log\n"
    "  Terminal_Data_YYYYMMDD.txt  read and appended: the day's log of all six\n"
    "                              terminals\n"
    "\n"
    "Its Korean text and box frame are in the code page CP949 (EUC-KR); on a\n"
    "UTF-8 console run it as: luit -encoding eucKR terminal\n"
    "\n"
    "It takes no other arguments and reads no environment.\n"
    "  -h, --help  show this text and end\n"
    "  --version   show the version and end\n";

// Also matched in full, including the column alignment of the file list and the escaped quotes.
const std::string kServer_Usage =
    "Usage: settlement_server [-h | --help | --version]\n"
    "\n"
    "The settlement server of the transit fare simulation. About once a second\n"
    "it reads the simulated clock; at 00:00 it splits the previous day's fares\n"
    "between the bus company and the metro company and writes one settlement\n"
    "file for each. It ends, with exit status 0, when Clock.txt is missing, and\n"
    "on SIGINT, SIGTERM or SIGHUP by the signal, OK.txt removed. On an error\n"
    "it cannot go on from (no memory left) it removes OK.txt, writes\n"
    "\"SERVER STOPPED : <why>\" and ends with status 3. Another server already\n"
    "running in the directory: status 1.\n"
    "\n"
    "It works on the files of the directory it is started in:\n"
    "  Clock.txt                       read: the simulated time, YYYYMMDDHHMM\n"
    "  Terminal_Data_YYYYMMDD.txt      read: the previous day's log of tags\n"
    "  OK.txt                          written, empty, after every pass: the\n"
    "                                  marker the terminal needs to record a tag\n"
    "                                  (\"a server is running here\")\n"
    "  Settled_Bus_Fee_YYYYMMDD.txt    written: the bus company's settlement\n"
    "  Settled_Metro_Fee_YYYYMMDD.txt  written: the metro company's settlement\n"
    "  .settlement_server.lock         locked while it runs (with a socket name\n"
    "                                  of its own): one server per directory\n"
    "\n"
    "It takes no other arguments and reads no environment.\n"
    "  -h, --help  show this text and end\n"
    "  --version   show the version and end\n";

// `binary` is what gets run, while `name` is the word expected at the start of the version line
// and of each refusal, so the expected texts do not depend on where the build puts the program.
struct Program {
  const char* binary;
  std::string name;
  std::string usage;
};

// The kind of answer fixes both the exit status and the stream that must stay empty.
enum class Answer { Usage, Version, Refused };

// `refusal` is the line before the usage, after "<program name>: ".
struct Arguments_Case {
  std::vector<std::string> args;
  Answer answer;
  // Empty by default so that the help and version rows can leave it out; a refused row gives the
  // whole line, its line end included.
  std::string refusal = "";
};

// Options match only as a whole and in lower case, so -hh, --help= and --HELP are refused. An
// unknown argument is named before a surplus one: --help -h --bogus reports --bogus, not the
// second -h. An empty argument is shown as a pair of quotes. Control bytes come back as \x and two
// upper-case hex digits (tab as \x09), while the bytes C3 A9 pass through unchanged.
const Arguments_Case kCases[] = {
    {{"--help"}, Answer::Usage},
    {{"-h"}, Answer::Usage},
    {{"--version"}, Answer::Version},
    {{"--bogus"}, Answer::Refused, "unknown argument --bogus\n"},
    {{"-v"}, Answer::Refused, "unknown argument -v\n"},
    {{"--HELP"}, Answer::Refused, "unknown argument --HELP\n"},
    {{"--help="}, Answer::Refused, "unknown argument --help=\n"},
    {{"-hh"}, Answer::Refused, "unknown argument -hh\n"},
    {{"--versions"}, Answer::Refused, "unknown argument --versions\n"},
    {{"help"}, Answer::Refused, "unknown argument help\n"},
    {{"2"}, Answer::Refused, "unknown argument 2\n"},
    {{"with blank"}, Answer::Refused, "unknown argument with blank\n"},
    {{""}, Answer::Refused, "unknown argument \"\"\n"},
    {{"\x1b[2J\t\x7f\xc3\xa9"}, Answer::Refused, "unknown argument \\x1B[2J\\x09\\x7F\xc3\xa9\n"},
    {{"--help", "--version"}, Answer::Refused, "unexpected second argument --version\n"},
    {{"-h", "--help", "-h"}, Answer::Refused, "unexpected second argument --help\n"},
    {{"--version", "--version"}, Answer::Refused, "unexpected second argument --version\n"},
    {{"--help", "extra"}, Answer::Refused, "unknown argument extra\n"},
    {{"--help", "-h", "--bogus"}, Answer::Refused, "unknown argument --bogus\n"},
};

// The complete listing expected after a run, in the order list_Dir gives; a log, journal or lock
// file left by the program makes the comparison fail.
const std::vector<std::string> kFiles_Before = {"Clock.txt", "OK.txt"};

// Runs the whole table against one program. The expectations do not stop the loop, so one failing
// case does not hide the later ones.
void check_Every_Case(const Program& program) {
  for (const Arguments_Case& c : kCases) {
    // Brackets around each argument keep an empty one visible in the failure trace, as [], and
    // show where one with a blank ends.
    std::string shown;
    for (const std::string& arg : c.args) shown += "[" + arg + "] ";
    SCOPED_TRACE(program.name + " " + shown);
    Temp_Dir work;
    write_File(work.file("Clock.txt"), "201412120800");
    // With the marker present the terminal's gate would let a tag through, so a terminal that
    // began its work would leave a card log for the listing to catch.
    write_File(work.file("OK.txt"), "");
    test_support::Run_Options options;
    options.dir = work.path();
    options.input = "2\n";
    // A server that entered its loop would not end by itself while Clock.txt exists; the limit
    // turns that into a failed expectation instead of a hanging test.
    options.timeout = std::chrono::milliseconds(10000);
    options.args = c.args;
    test_support::Run_Result run = test_support::run_Program(program.binary, options);

    std::string version = program.name + " " + TRANSIT_VERSION + "\n";
    EXPECT_FALSE(run.timed_Out);
    EXPECT_EQ(run.exit_Status, c.answer == Answer::Refused ? 2 : 0);
    // Exactly one of the two streams carries text in each case, and the other must be empty. For
    // the server, -v expects "settlement_server: unknown argument -v" and then the usage on
    // standard error, with nothing on standard output.
    EXPECT_EQ(run.out, c.answer == Answer::Usage ? program.usage : c.answer == Answer::Version ? version : "");
    EXPECT_EQ(run.err, c.answer == Answer::Refused ? program.name + ": " + c.refusal + program.usage : "");
    EXPECT_EQ(test_support::list_Dir(work.path()), kFiles_Before);
    // The listing compares names only; reading both files back also catches one rewritten under
    // its own name.
    EXPECT_EQ(read_File(work.file("Clock.txt")), "201412120800");
    EXPECT_EQ(read_File(work.file("OK.txt")), "");
  }
}

TEST(Arguments, TheTerminalAnswersHelpAndVersionAndNamesAnythingElse) {
  check_Every_Case({TERMINAL_BIN, "terminal", kTerminal_Usage});
}

// The same table holds for the server, so a new case added to it applies to both programs.
TEST(Arguments, TheServerAnswersHelpAndVersionAndNamesAnythingElse) {
  check_Every_Case({SERVER_BIN, "settlement_server", kServer_Usage});
}

}  // namespace
