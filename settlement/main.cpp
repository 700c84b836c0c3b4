// The settlement server: polls the clock about once a second, settles the
// previous day at 00:00 and keeps the readiness marker in place while it
// runs. Ends with exit status 0 when the clock file is missing, by the
// signal itself after SIGINT, SIGTERM or SIGHUP (the marker removed), and
// with status 1 when another server already runs in the directory. Takes
// no argument but --help or --version, which it answers and ends.
#include <cstdio>
#include <optional>

#include "Server_Usage.h"
#include "TimeChecker.h"

int main(int argc, char** argv) {
  if (std::optional<int> answered = transit::answer_Arguments(argc, argv, kServer_Program, stdout, stderr)) {
    return *answered;
  }
  if (!start_Server(stdout)) return 1;
  TimeChecker(stdout, real_Sleep);
  end_As_Signalled();
  return 0;
}
