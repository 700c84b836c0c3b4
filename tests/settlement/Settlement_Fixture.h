// Shared pieces of the settlement server's tests: a sleep that only
// records, log lines of the previous day, and draining stacks into vectors.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Stack.h"
#include "Test_Support.h"
#include "TimeChecker.h"

namespace settlement_test {

// A sleep seam that returns at once and remembers what it was asked for.
struct Sleep_Recorder {
  std::vector<int> slept;
  Sleep_Function function() {
    return [this](int milliseconds) { slept.push_back(milliseconds); };
  }
};

// One line of the terminal log of 12 December 2014 as the terminal writes
// it: time 20141212 + `hhmm`, the letter, the on-board flag, the fee,
// terminal 0 and count 1, then a blank, CR and LF.
inline std::string tag_Line(const std::string& hhmm, char letter, int on_Board, long long fee) {
  return "20141212" + hhmm + "," + std::string(1, letter) + "," + std::to_string(on_Board) + "," + std::to_string(fee) +
         ",0_1 \r\n";
}

inline std::string lines(std::initializer_list<std::string> parts) {
  std::string all;
  for (const std::string& part : parts) all += part;
  return all;
}

inline void set_Time_Txt(const char* text) {
  std::memset(time_txt, 0, sizeof time_txt);
  std::strcpy(time_txt, text);
}

// Pops every record off `stack` (releasing them) and frees it.
inline std::vector<Converted_Data> drain(cdstack* stack) {
  std::vector<Converted_Data> records;
  while (cd_isEmpty(stack) == 0) {
    CDPTR record = cd_pop(stack);
    records.push_back(*record);
    release_Converted_Data(record);
  }
  cd_free_stack(stack);
  return records;
}

inline std::vector<Extracted_Data> drain(edstack* stack) {
  std::vector<Extracted_Data> records;
  while (ed_isEmpty(stack) == 0) {
    EDPTR record = ed_pop(stack);
    records.push_back(*record);
    release_Extracted_Data(record);
  }
  ed_free_stack(stack);
  return records;
}

// A test that works in a fresh directory of its own, with the server's
// date global cleared, and that finds no record or node left in use.
class In_Temp_Dir : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(time_txt, 0, sizeof time_txt); }
  void TearDown() override {
    EXPECT_EQ(records_In_Use(), 0u) << "a record was not released";
    EXPECT_EQ(stack_Nodes_In_Use(), 0u) << "a stack node was not released";
  }
  std::string file(const char* name) const { return dir_.file(name); }

  test_support::Temp_Dir dir_{true};
  test_support::Captured_Stream out_;
  Sleep_Recorder sleeper_;
};

}  // namespace settlement_test
