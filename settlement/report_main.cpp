// settlement_report: explains, audits and reconciles a settled day, or
// lists the days of a directory; see --help.
#include <string>
#include <vector>

#include "Report.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return report::run(arguments, stdout, stderr);
}
