// settlement_report: explains, audits and reconciles a settled day, or
// lists the days of a directory; see --help.
#include <csignal>
#include <string>
#include <vector>

#include "Report.h"

int main(int argc, char** argv) {
  // A write past a file size limit then fails and is reported, and the
  // report's temporary file removed, instead of the signal ending the
  // program between the two.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return report::run(arguments, stdout, stderr);
}
