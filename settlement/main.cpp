// The settlement server: polls the clock about once a second, settles the
// previous day at 00:00 and keeps the readiness marker in place while it
// runs. Ends with exit status 0 when the clock file is missing, by the
// signal itself after SIGINT, SIGTERM or SIGHUP (the marker removed), and
// with status 1 when another server already runs in the directory.
#include "TimeChecker.h"

int main() {
  if (!start_Server(stdout)) return 1;
  TimeChecker(stdout, real_Sleep);
  end_As_Signalled();
  return 0;
}
