// The settlement server: polls the clock about once a second, settles the
// previous day at 00:00 and keeps the readiness marker in place. Ends with
// exit status 0 when the clock file is missing.
#include "TimeChecker.h"

int main() {
  TimeChecker(stdout, real_Sleep);
  return 0;
}
