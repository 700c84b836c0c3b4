// The tag menu: choices, wrong tokens of either menu, the end of input, and
// the flush of every menu before the read that answers it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Calculator_Selector.h"
#include "Console_Texts.h"
#include "Test_Support.h"

namespace {

const std::string& kFirst = console_text::kFirst_Menu;
const std::string& kStation = console_text::kStation_Menu;
const std::string& kWarning = console_text::kWrong_Kind;
const std::string& kWrong_Station = console_text::kWrong_Station;

struct Menu_Case {
  const char* input;
  std::optional<int> choice;
  std::string console;
};

void PrintTo(const Menu_Case& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.input)); }

// A case's name: "c" and its place in the table, then its input with
// digits and letters kept, "m" for a minus, "p" for a plus, "_" for white
// space and "x" for any other byte ("c07_1_m1_1_2_" for "1\n-1\n1 2\n").
std::string case_Name(const ::testing::TestParamInfo<Menu_Case>& info) {
  char index[8];
  std::snprintf(index, sizeof index, "c%02zu_", info.index);
  std::string name = index;
  for (const char* c = info.param.input; *c != '\0'; ++c) {
    unsigned char byte = static_cast<unsigned char>(*c);
    if (std::isalnum(byte)) {
      name += *c;
    } else if (*c == '-') {
      name += 'm';
    } else if (*c == '+') {
      name += 'p';
    } else {
      name += std::isspace(byte) ? '_' : 'x';
    }
  }
  return name;
}

class BoardInfo : public ::testing::TestWithParam<Menu_Case> {};

TEST_P(BoardInfo, ConsoleAndChoice) {
  const Menu_Case& c = GetParam();
  test_support::Input_Stream in(c.input);
  test_support::Captured_Stream out;
  std::optional<Tag_Choice> choice = board_Info(in.get(), out.get());
  EXPECT_EQ(choice, c.choice);
  EXPECT_EQ(out.text(), c.console);
}

INSTANTIATE_TEST_SUITE_P(
    Menu, BoardInfo,
    ::testing::Values(
        // The bus at once: no station menu.
        Menu_Case{"2\n", 0, kFirst}, Menu_Case{"1\n3\n", 3, kFirst + kStation},
        Menu_Case{"1\n1\n", 1, kFirst + kStation}, Menu_Case{"1\n5\n", 5, kFirst + kStation},
        // Several numbers on one line are taken one after the other.
        Menu_Case{"1 4\n", 4, kFirst + kStation},
        // A wrong station leads back to the first menu, not the station menu.
        Menu_Case{"1\n0\n2\n", 0, kFirst + kStation + kWrong_Station + kFirst},
        Menu_Case{"1\n6\n2\n", 0, kFirst + kStation + kWrong_Station + kFirst},
        Menu_Case{"1\n-1\n1 2\n", 2, kFirst + kStation + kWrong_Station + kFirst + kStation},
        // Wrong kinds.
        Menu_Case{"0\n2\n", 0, kFirst + kWarning + kFirst}, Menu_Case{"3\n2\n", 0, kFirst + kWarning + kFirst},
        Menu_Case{"-2\n2\n", 0, kFirst + kWarning + kFirst}, Menu_Case{"2147483647 2", 0, kFirst + kWarning + kFirst},
        Menu_Case{"-2147483648 2", 0, kFirst + kWarning + kFirst},
        // Tokens that are not numbers are consumed whole as one wrong choice.
        Menu_Case{"abc\n2\n", 0, kFirst + kWarning + kFirst}, Menu_Case{"12abc 2\n", 0, kFirst + kWarning + kFirst},
        Menu_Case{"2abc 2\n", 0, kFirst + kWarning + kFirst},
        Menu_Case{"- + 2", 0, kFirst + kWarning + kFirst + kWarning + kFirst},
        Menu_Case{"--2 2", 0, kFirst + kWarning + kFirst}, Menu_Case{"2- 2", 0, kFirst + kWarning + kFirst},
        Menu_Case{"2147483648 2", 0, kFirst + kWarning + kFirst},
        Menu_Case{"-2147483649 2", 0, kFirst + kWarning + kFirst},
        Menu_Case{"99999999999999999999999 2", 0, kFirst + kWarning + kFirst},
        Menu_Case{"1 abc 2", 0, kFirst + kStation + kWrong_Station + kFirst},
        Menu_Case{"1 3x 1 3", 3, kFirst + kStation + kWrong_Station + kFirst + kStation},
        Menu_Case{"1 4294967299 2", 0, kFirst + kStation + kWrong_Station + kFirst},
        // A sign and leading zeros make a number like any other.
        Menu_Case{"+2", 0, kFirst}, Menu_Case{"+1 +5", 5, kFirst + kStation}, Menu_Case{"0002", 0, kFirst},
        Menu_Case{"1 -0 2", 0, kFirst + kStation + kWrong_Station + kFirst},
        // Any white space separates, line ends included.
        Menu_Case{"\t\r\n\v\f 1\r\n\r\n 2\r\n", 2, kFirst + kStation},
        // The end of input while a menu waits: nothing more is written.
        Menu_Case{"", std::nullopt, kFirst}, Menu_Case{" \n\t\n", std::nullopt, kFirst},
        Menu_Case{"1", std::nullopt, kFirst + kStation}, Menu_Case{"1\n", std::nullopt, kFirst + kStation},
        Menu_Case{"abc", std::nullopt, kFirst + kWarning + kFirst},
        Menu_Case{"1 7", std::nullopt, kFirst + kStation + kWrong_Station + kFirst}),
    case_Name);

// A token far longer than any buffer is one wrong choice, not many.
TEST(BoardInfoLongToken, IsOneWrongChoice) {
  std::string input(1 << 16, '7');
  input += "x 2";
  test_support::Input_Stream in(input);
  test_support::Captured_Stream out;
  EXPECT_EQ(board_Info(in.get(), out.get()), std::optional<int>(0));
  EXPECT_EQ(out.text(), kFirst + kWarning + kFirst);
}

// Streams that record, for every byte the menu reads, what it had written
// by then: a menu must be out before the read that answers it.
struct Console_Log {
  std::string written;
  std::string input;
  std::size_t read_At = 0;
  std::vector<std::string> written_Before_Read;  // one per byte handed out
};

ssize_t log_Write(void* cookie, const char* data, std::size_t size) {
  static_cast<Console_Log*>(cookie)->written.append(data, size);
  return static_cast<ssize_t>(size);
}

ssize_t log_Read(void* cookie, char* data, std::size_t size) {
  auto* log = static_cast<Console_Log*>(cookie);
  if (size == 0 || log->read_At == log->input.size()) return 0;
  data[0] = log->input[log->read_At++];
  log->written_Before_Read.push_back(log->written);
  return 1;
}

TEST(BoardInfoFlush, EveryMenuIsOutBeforeItsRead) {
  Console_Log log;
  log.input = "7 1 9 1 3";
  cookie_io_functions_t writer{nullptr, log_Write, nullptr, nullptr};
  cookie_io_functions_t reader{log_Read, nullptr, nullptr, nullptr};
  std::FILE* out = fopencookie(&log, "w", writer);
  std::FILE* in = fopencookie(&log, "r", reader);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(in, nullptr);
  std::setvbuf(out, nullptr, _IOFBF, 1 << 16);  // nothing leaves without a flush
  std::setvbuf(in, nullptr, _IONBF, 0);
  EXPECT_EQ(board_Info(in, out), std::optional<int>(3));
  std::fclose(in);
  std::fclose(out);
  // Bytes 0, 2, 4, 6 and 8 begin the tokens 7, 1, 9, 1 and 3.
  ASSERT_EQ(log.written_Before_Read.size(), 9u);
  EXPECT_EQ(log.written_Before_Read[0], kFirst);
  EXPECT_EQ(log.written_Before_Read[2], kFirst + kWarning + kFirst);
  EXPECT_EQ(log.written_Before_Read[4], kFirst + kWarning + kFirst + kStation);
  EXPECT_EQ(log.written_Before_Read[6], kFirst + kWarning + kFirst + kStation + kWrong_Station + kFirst);
  EXPECT_EQ(log.written_Before_Read[8], kFirst + kWarning + kFirst + kStation + kWrong_Station + kFirst + kStation);
}

}  // namespace
