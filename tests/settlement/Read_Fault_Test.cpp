// A read error while the day's log is read, made for real: the fault
// injector, preloaded into the settle probe, fails the reads of the log with
// EIO from a given byte on. The settlement walks the tags as they are read,
// so the failure can only be told once the loader reaches it: the status
// says the day was not read whole, wherever the error falls, and the watched
// work shows that the end-of-day closing comes after the loader has stopped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Test_Support.h"

namespace {

using test_support::Temp_Dir;

constexpr const char* kLog = "Terminal_Data_20141212.txt";

// The worked day: a bus ride, a metro transfer, a later metro ride.
const std::string kFirst_Four =
    "201412120800,B,1,1050,0_1 \r\n"
    "201412120820,B,0,0,0_2 \r\n"
    "201412120830,M,1,0,1_1 \r\n"
    "201412120850,M,0,600,2_1 \r\n";
const std::string kDay = kFirst_Four +
                         "201412121800,M,1,1050,2_2 \r\n"
                         "201412121820,M,0,0,1_2 \r\n";

// The worked day with line 5 too long to hold whole: its count followed
// by 10000 blanks.
const std::string kLong_Fifth = "201412121800,M,1,1050,2_2" + std::string(10000, ' ') + " \r\n";
const std::string kLong_Day = kFirst_Four + kLong_Fifth + "201412121820,M,0,0,1_2 \r\n";

struct Fault_Case {
  const char* name;
  long long fault_At;  // first byte whose read fails; -1: no fault
  const char* out;     // the probe's whole output
  std::string log = kDay;
};

void PrintTo(const Fault_Case& fault, std::ostream* os) { *os << fault.name; }

const std::vector<Fault_Case>& cases() {
  static const std::vector<Fault_Case> table = {
      {"NoFault", -1,
       "kept 1\nkept 2\nkept 3\nkept 4\nkept 5\nclosing standard\nkept 6\nclosing end_of_day\n"
       "status read\nbus 641 201412120820\nmetro 2058 201412121820\n"},
      // Every line was read and walked; only the read that should have
      // found the end failed.
      {"ErrorAtTheEnd", static_cast<long long>(kDay.size()),
       "kept 1\nkept 2\nkept 3\nkept 4\nkept 5\nclosing standard\nkept 6\nread failed\nclosing end_of_day\n"
       "status read_failed\nbus 641 201412120820\nmetro 2058 201412121820\n"},
      // Line 5 is cut after "20141": left out, and the four lines before it
      // close as the day's last journey.
      {"ErrorInsideALine", static_cast<long long>(kFirst_Four.size()) + 5,
       "kept 1\nkept 2\nkept 3\nkept 4\nskipped 5\nread failed\nclosing end_of_day\n"
       "status read_failed\nbus 641 201412120820\nmetro 1008 201412120850\n"},
      {"ErrorAtTheStart", 0, "read failed\nstatus read_failed\nbus 0 \nmetro 0 \n"},
      // Line 5 is cut in its blanks, after the reader has handed out its
      // first piece: what was read of it is kept (its count 2 is whole),
      // and it closes the day alone.
      {"ErrorInsideALongLine", static_cast<long long>(kFirst_Four.size()) + 6000,
       "kept 1\nkept 2\nkept 3\nkept 4\nkept 5\nclosing standard\nread failed\nclosing end_of_day\n"
       "status read_failed\nbus 641 201412120820\nmetro 2058 201412121800\n",
       kLong_Day},
      {"NoFaultWithALongLine", -1,
       "kept 1\nkept 2\nkept 3\nkept 4\nkept 5\nclosing standard\nkept 6\nclosing end_of_day\n"
       "status read\nbus 641 201412120820\nmetro 2058 201412121820\n",
       kLong_Day},
  };
  return table;
}

class Read_Fault : public ::testing::TestWithParam<Fault_Case> {};

TEST_P(Read_Fault, StatusTellsTheDayWasNotReadWhole) {
  const Fault_Case& fault = GetParam();
  Temp_Dir work;
  test_support::write_File(work.file(kLog), fault.log);
  test_support::Run_Options options;
  options.dir = work.path();
  options.timeout = std::chrono::milliseconds(20000);
  if (fault.fault_At >= 0) {
    options.env = test_support::eio_Environment(FAULT_INJECT_LIB, kLog, fault.fault_At);
    // The sanitizers' runtime must otherwise come first among the libraries.
    options.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  test_support::Run_Result result = test_support::run_Program(SETTLE_PROBE_BIN, options);
  EXPECT_EQ(result.exit_Status, 0) << result.err;
  EXPECT_EQ(result.out, fault.out);
  EXPECT_EQ(test_support::list_Dir(work.path()), std::vector<std::string>{kLog});
}

INSTANTIATE_TEST_SUITE_P(Cases, Read_Fault, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Fault_Case>& param_Info) {
                           return std::string(param_Info.param.name);
                         });

}  // namespace
