// The settlement server: polls the clock about once a second, settles the
// previous day at 00:00 and keeps the readiness marker in place while it
// runs. Ends with exit status 0 when the clock file is missing, by the
// signal itself after SIGINT, SIGTERM or SIGHUP (the marker removed), with
// status 1 when another server already runs in the directory, and with
// status 3 after "SERVER STOPPED : <what>" when a pass failed in a way it
// cannot go on from, memory run out say (the marker removed). Takes no
// argument but --help or --version, which it answers and ends.
#include <cstdio>
#include <optional>

#include "Server_Usage.h"
#include "TimeChecker.h"

namespace {

// The exit status of a server that stopped on an error.
constexpr int kExit_Stopped_On_Error = 3;

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> answered = transit::answer_Arguments(argc, argv, kServer_Program, stdout, stderr)) {
    return *answered;
  }
  if (!start_Server(stdout)) return 1;
  if (!TimeChecker(stdout, real_Sleep)) return kExit_Stopped_On_Error;
  end_As_Signalled();
  return 0;
}
