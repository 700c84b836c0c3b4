// The report's command line: the text of --help and the reading of the
// arguments (see Arguments.h).
#include "Arguments.h"

#include <getopt.h>

#include <cstring>
#include <utility>

#include "Calendar.h"
#include "Formats.h"
#include "Trip_Log.h"

namespace report {

const char* const kUsage =
    "Usage: settlement_report [--dir DIR] [--format text|csv|html] [--output FILE]\n"
    "                         YYYYMMDD\n"
    "       settlement_report [--dir DIR] [--format text|csv|html] [--output FILE]\n"
    "                         --from YYYYMMDD --to YYYYMMDD\n"
    "       settlement_report [--dir DIR] [--format text|csv] [--output FILE] --days\n"
    "\n"
    "Explains the settlement of the day YYYYMMDD from Terminal_Data_YYYYMMDD.txt\n"
    "in DIR (default: the current directory), with the server's own arithmetic:\n"
    "each journey, its entries, their weights and shares, and what rounding lost.\n"
    "Then it checks the day against the settlement files and Card_Data.txt, and\n"
    "counts the day's tags and fees per terminal and its tags per hour.\n"
    "\n"
    "With --from and --to it makes a statement of the period, both days included\n"
    "(at most 3660 days): each day's figures and the state of its settlement\n"
    "files, each company's total with the days not settled or that differ, and\n"
    "the period's traffic.\n"
    "\n"
    "  --dir DIR       where the logs and settlement files are\n"
    "  --format text   for the console (default); csv: one row per entry, or per\n"
    "                  day for a statement and --days; html: one self-contained\n"
    "                  page (not for --days)\n"
    "  --output FILE   write the report to FILE instead of standard output;\n"
    "                  never to a name of the system's files, in any directory:\n"
    "                  Card_Data.txt, Card_Data.journal, Clock.txt, OK.txt,\n"
    "                  .settlement_server.lock, Terminal_Data_YYYYMMDD.txt,\n"
    "                  Settled_Bus_Fee_YYYYMMDD.txt, Settled_Metro_Fee_YYYYMMDD.txt\n"
    "                  for any 8 digits, Card_Data.journal.kept.N for any N\n"
    "                  (refused: exit status 2)\n"
    "  --from YYYYMMDD --to YYYYMMDD\n"
    "                  the first and the last day of a statement\n"
    "  --days          list every day with a log or settlement files: its figures,\n"
    "                  and whether it is settled, open (not yet due) or not settled\n"
    "  -h, --help      show this text\n"
    "  --version       show the version\n"
    "\n"
    "The csv columns of a statement and of --days, one row per day:\n"
    "  date,state,tags,receipts,bus,metro,lost,nobody,bus_file,metro_file\n"
    "state: match, differ, missing (one settlement file is), quiet day (no log,\n"
    "settled as a day without tags), not settled, open (not due: on or after\n"
    "the clock's day), no log (nor settlement files), log cannot be read;\n"
    "bus_file, metro_file: match, differs, missing, cannot be read.\n"
    "\n"
    "An option's value follows it (--dir DIR) or an \"=\" (--dir=DIR); \"--\" ends\n"
    "the options. Nothing is written into DIR but the --output file.\n"
    "\n"
    "Exit status, as for diff and cmp:\n"
    "  0  all that is reported is in order: every day due is settled and its\n"
    "     files match, or it is quiet, or open (not yet due); the money adds up\n"
    "  1  something needs a look: a day's settlement files differ from its log,\n"
    "     or are missing though it is due; its log is gone; the day's money does\n"
    "     not add up or the card log disagrees (a day's text and page); a log or\n"
    "     file cannot be read; or the report could not be written\n"
    "  2  a bad argument\n";

std::string in_Dir(const Options& options, std::string_view name) {
  if (options.dir == ".") return std::string(name);
  return options.dir + "/" + std::string(name);
}

namespace {

// The last component of `path`, trailing slashes left out.
std::string_view last_Component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The options' codes as getopt_long returns them: 'h' for -h, the long
// ones above every character.
enum Option_Code : int {
  kHelp = 'h',
  kVersion = 256,
  kDays,
  kDir,
  kFormat,
  kOutput,
  kFrom,
  kTo,
};

constexpr option kLong_Options[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"days", no_argument, nullptr, kDays},
    {"dir", required_argument, nullptr, kDir},
    {"format", required_argument, nullptr, kFormat},
    {"output", required_argument, nullptr, kOutput},
    {"from", required_argument, nullptr, kFrom},
    {"to", required_argument, nullptr, kTo},
    {nullptr, 0, nullptr, 0},
};

// What an option needs when its value is missing.
std::string value_Needed(int code) {
  switch (code) {
    case kDir:
      return "--dir needs a directory";
    case kOutput:
      return "--output needs a file name";
    case kFormat:
      return "--format needs text, csv or html";
    case kFrom:
      return "--from needs a date YYYYMMDD";
    default:
      return "--to needs a date YYYYMMDD";
  }
}

// The line for an argument that getopt_long did not take (it returned
// '?'): `argument` as typed, `code` the option's code when getopt_long
// knew the option (optopt), else 0.
std::string not_Taken(std::string_view argument, int code) {
  if (code >= kVersion) return std::string(argument.substr(0, argument.find('='))) + " takes no value";
  if (code != 0 || !argument.starts_with("--")) {
    // A short option that is none of ours, perhaps inside a cluster (-xh).
    char shown[3] = {'-', static_cast<char>(code), '\0'};
    return "unknown option " + (code != 0 ? std::string(shown) : std::string(argument));
  }
  std::string_view name = argument.substr(2, argument.find('=') - 2);
  std::string matches;
  for (const option* o = kLong_Options; o->name != nullptr; ++o) {
    if (std::string_view(o->name).starts_with(name))
      matches += std::string(matches.empty() ? "" : ", ") + "--" + o->name;
  }
  if (!name.empty() && matches.find(',') != std::string::npos)
    return "ambiguous option " + std::string(argument) + " (" + matches + ")";
  return "unknown option " + std::string(argument);
}

// A date operand or option value: true for 8 digits of a real date.
bool is_Date(std::string_view text) { return text.size() == 8 && transit::is_Valid_Date_Text(text); }

// The days from `from` to `to`, both included (dates already checked).
std::int64_t days_Between(const std::string& from, const std::string& to) {
  auto minutes = [](const std::string& date) { return *transit::timestamp_Minutes(date + "0000"); };
  return (minutes(to) - minutes(from)) / (24 * 60) + 1;
}

// Takes the option of `code` with its value `value` (empty for one that
// takes none) into `options`; returns what is wrong with the value, or an
// empty text.
std::string take_Option(int code, const std::string& value, Options& options) {
  switch (code) {
    case kDays:
      options.days = true;
      return "";
    case kDir:
      options.dir = value;
      return value.empty() ? value_Needed(kDir) : "";
    case kOutput:
      options.output = value;
      if (value.empty()) return value_Needed(kOutput);
      // Refused before anything is opened, wherever it points: a report
      // over one of these would replace a log, a settlement or the clock.
      if (transit::is_System_File_Name(last_Component(value)))
        return "--output names one of the system's files: " + value;
      return "";
    case kFormat:
      for (std::size_t format = 0; format < kFormats; ++format) {
        const Format_Row& row = format_Row(static_cast<Format>(format));
        if (value != row.name) continue;
        options.format = row.format;
        return "";
      }
      return value_Needed(kFormat) + ", not " + value;
    default:  // kFrom, kTo
      if (value.empty()) return value_Needed(code);
      if (!is_Date(value)) return value_Needed(code) + ", not " + value;
      (code == kFrom ? options.from : options.to) = value;
      return "";
  }
}

// What is wrong with the period of `options` (both ends given): its order
// or its length; empty when nothing is.
std::string check_Period(const Options& options) {
  if (options.from > options.to)
    return "the period ends before it begins: --from " + options.from + " --to " + options.to;
  std::int64_t days = days_Between(options.from, options.to);
  if (days <= kLongest_Period) return "";
  return "a period of at most " + std::to_string(kLongest_Period) + " days: " + options.from + " to " + options.to +
         " is " + std::to_string(days) + " days";
}

// What does not go together once every argument is read; empty when all
// does.
std::string check_Together(const Options& options, bool have_Format) {
  bool period = !options.from.empty() || !options.to.empty();
  if (options.days && period) return "--days or a period (--from, --to), not both";
  if (options.days && !options.date.empty()) return "--days takes no date";
  if (options.days && have_Format && options.format == Format::Html) return "--days lists as text or csv only";
  if (period && !options.date.empty()) return "a period (--from, --to) or a date, not both: " + options.date;
  if (options.from.empty() != options.to.empty())
    return options.from.empty() ? "--to needs --from, the period's first day"
                                : "--from needs --to, the period's last day";
  if (period) return check_Period(options);
  if (!options.days && !period && options.date.empty()) return "a date YYYYMMDD, --days or --from and --to is needed";
  return "";
}

}  // namespace

std::string parse_Arguments(const std::vector<std::string>& arguments, Options& options, bool& help, bool& version) {
  // getopt_long reorders the pointers, never the texts, which stay ours.
  std::vector<std::string> texts = arguments;
  std::vector<char*> argv;
  std::string name = kProgram;
  argv.push_back(name.data());
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(argv.size()) - 1;
  char** args = argv.data();
  // A fresh parse each call (0 restarts glibc's parser), and no messages of
  // its own: the report words them (':' first: a missing value is told apart).
  optind = 0;
  opterr = 0;
  bool have_Format = false;
  for (;;) {
    int at = optind == 0 ? 1 : optind;
    int code = getopt_long(argc, args, ":h", kLong_Options, nullptr);
    if (code == -1) break;
    // The argument getopt_long has just read: the one before optind once
    // it has moved on, else the cluster it is inside.
    std::string_view argument = args[optind > at ? optind - 1 : at];
    if (code == kHelp || code == kVersion) {
      (code == kHelp ? help : version) = true;
      return "";
    }
    if (code == ':') return value_Needed(optopt);
    if (code == '?') return not_Taken(argument, optopt);
    std::string problem = take_Option(code, optarg != nullptr ? optarg : "", options);
    if (!problem.empty()) return problem;
    have_Format = have_Format || code == kFormat;
  }
  for (int i = optind; i < argc; ++i) {
    std::string operand = args[i];
    if (!options.date.empty()) return "one date only: " + options.date + " and " + operand;
    if (!is_Date(operand)) return "not a date YYYYMMDD: " + operand;
    options.date = operand;
  }
  return check_Together(options, have_Format);
}

}  // namespace report
