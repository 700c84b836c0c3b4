// Runs the built settlement_report (REPORT_BIN, which the test program's
// CMake target defines) for the report's end-to-end tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Test_Support.h"

namespace report_test {

// settlement_report with `args` in `dir`, with the environment `env` (none
// by default).
inline test_support::Run_Result run_Report(const test_support::Temp_Dir& dir, std::vector<std::string> args,
                                           std::vector<std::string> env = {}) {
  test_support::Run_Options options;
  options.dir = dir.path();
  options.args = std::move(args);
  options.env = std::move(env);
  return test_support::run_Program(REPORT_BIN, options);
}

}  // namespace report_test
