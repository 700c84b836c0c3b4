// The shared command-line answer, where the programs' own runs cannot show
// it: no argument at all, and an answer that cannot be written.
#include "Program_Arguments.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace {

const transit::Program_Text kProgram{"program", "Usage: program\n"};

TEST(AnswerArguments, NoArgumentLetsTheProgramWork) {
  const char* none[] = {nullptr};
  const char* name_Only[] = {"program", nullptr};
  EXPECT_EQ(transit::answer_Arguments(0, none, kProgram, stdout, stderr), std::nullopt);
  EXPECT_EQ(transit::answer_Arguments(1, name_Only, kProgram, stdout, stderr), std::nullopt);
}

// /dev/full fails every write with ENOSPC, as a full disk does.
TEST(AnswerArguments, AnAnswerThatCannotBeWrittenIsNotASuccess) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  const char* help[] = {"program", "--help", nullptr};
  const char* version[] = {"program", "--version", nullptr};
  EXPECT_EQ(transit::answer_Arguments(2, help, kProgram, full, stderr), 1);
  EXPECT_EQ(transit::answer_Arguments(2, version, kProgram, full, stderr), 1);
  std::fclose(full);
}

}  // namespace
