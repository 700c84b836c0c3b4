// The report's command line: the text of --help and the reading of the
// arguments (see Arguments.h).
#include "Arguments.h"

#include "Calendar.h"
#include "Trip_Log.h"

namespace report {

const char* const kUsage =
    "Usage: settlement_report [--dir DIR] [--format text|csv|html] [--output FILE]\n"
    "                         YYYYMMDD\n"
    "       settlement_report [--dir DIR] [--output FILE] --days\n"
    "\n"
    "Explains the settlement of the day YYYYMMDD from Terminal_Data_YYYYMMDD.txt\n"
    "in DIR (default: the current directory), with the server's own arithmetic:\n"
    "each journey, its entries, their weights and shares, and what rounding lost.\n"
    "Then it checks the day against the settlement files and Card_Data.txt.\n"
    "\n"
    "  --dir DIR       where the logs and settlement files are\n"
    "  --format text   for the console (default); csv: one row per entry;\n"
    "                  html: one self-contained page\n"
    "  --output FILE   write the report to FILE instead of standard output;\n"
    "                  never to a name of the system's files, in any directory:\n"
    "                  Card_Data.txt, Clock.txt, OK.txt, .settlement_server.lock,\n"
    "                  Terminal_Data_, Settled_Bus_Fee_ and Settled_Metro_Fee_\n"
    "                  YYYYMMDD.txt (refused: exit status 2)\n"
    "  --days          list every day with a log or settlement files: its figures,\n"
    "                  and whether it is settled, open (not yet due) or not settled\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "Nothing is written into DIR but the --output file.\n"
    "Exit status: 0 done (a missing log is reported), 1 the day cannot be\n"
    "settled or the report not written, 2 a bad argument.\n";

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

}  // namespace

std::string parse_Arguments(const std::vector<std::string>& arguments, Options& options, bool& help, bool& version) {
  bool have_Format = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= arguments.size()) return false;
      into = arguments[++i];
      return true;
    };
    if (argument == "--help") {
      help = true;
      return "";
    }
    if (argument == "--version") {
      version = true;
      return "";
    }
    if (argument == "--days") {
      options.days = true;
    } else if (argument == "--dir") {
      if (!value(options.dir) || options.dir.empty()) return "--dir needs a directory";
    } else if (argument == "--output") {
      if (!value(options.output) || options.output.empty()) return "--output needs a file name";
      // Refused before anything is opened, wherever it points: a report
      // over one of these would replace a log, a settlement or the clock.
      if (transit::is_System_File_Name(last_Component(options.output)))
        return "--output names one of the system's files: " + options.output;
    } else if (argument == "--format") {
      std::string format;
      if (!value(format)) return "--format needs text, csv or html";
      if (format == "text")
        options.format = Format::Text;
      else if (format == "csv")
        options.format = Format::Csv;
      else if (format == "html")
        options.format = Format::Html;
      else
        return "--format needs text, csv or html, not " + format;
      have_Format = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return "unknown option " + argument;
    } else if (!options.date.empty()) {
      return "one date only: " + options.date + " and " + argument;
    } else {
      if (argument.size() != 8 || !transit::is_Valid_Date_Text(argument)) return "not a date YYYYMMDD: " + argument;
      options.date = argument;
    }
  }
  if (options.days && !options.date.empty()) return "--days takes no date";
  if (options.days && have_Format && options.format != Format::Text) return "--days lists as text only";
  if (!options.days && options.date.empty()) return "a date YYYYMMDD or --days is needed";
  return "";
}

}  // namespace report
