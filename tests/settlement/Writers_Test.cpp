// The company settlement writers: holds, the settle lines and the files
// they write or replace, and a file they cannot write.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Settlement_Fixture.h"

namespace {

using namespace settlement_test;
using test_support::list_Dir;
using test_support::read_File;
using test_support::write_File;

using Writer = int (*)(std::int64_t, const char*, int, std::FILE*);

// Each test starts with the settlement date in the global time_txt, from which the writers take
// the date in their file names. They are given no directory, so what they write shows up in the
// fixture's own one.
class Writers : public In_Temp_Dir {
 protected:
  void SetUp() override {
    // The base set-up zeroes time_txt, so it has to run before the date is set.
    In_Temp_Dir::SetUp();
    set_Time_Txt("20141212\n");  // as the loader leaves it
  }
};

// A hold returns 1 and prints neither the total nor the last tag, although both are given here.
TEST_F(Writers, HoldWritesOnlyTheHoldLine) {
  EXPECT_EQ(Bus_Company_Interface(31500, "201412122340", 1, out_.get()), 1);
  EXPECT_EQ(Metro_Company_Interface(31500, "201412122340", 1, out_.get()), 1);
  EXPECT_EQ(out_.text(), "Bus Company : get hold\nMetro Company : get hold\n");
  EXPECT_EQ(list_Dir(dir_.path()), std::vector<std::string>{});
}

TEST_F(Writers, HoldLeavesAnExistingFileAlone) {
  write_File(file("Settled_Bus_Fee_20141212.txt"), "641,201412120820,B");
  // Had this call written, the file would hold "0,,B" instead of the earlier result.
  EXPECT_EQ(Bus_Company_Interface(0, "", 1, out_.get()), 1);
  EXPECT_EQ(read_File(file("Settled_Bus_Fee_20141212.txt")), "641,201412120820,B");
}

TEST_F(Writers, WriteTheSettleLineTheResultLineAndTheFile) {
  struct Case {
    Writer writer;
    std::int64_t total;
    const char* last_Tag;
    int hold_Signal;
    const char* console;
    const char* name;
    const char* content;
  };
  // The file holds the second console line without its line end. The totals 6000000000 and
  // INT64_MIN do not fit in 32 bits, so narrowing the total anywhere on the way would change the
  // text.
  const Case cases[] = {
      {Bus_Company_Interface, 31500, "201412122340", 0, "Now Settle(Bus)\n31500,201412122340,B\n",
       "Settled_Bus_Fee_20141212.txt", "31500,201412122340,B"},
      {Metro_Company_Interface, 31500, "201412122340", 0, "Now Settle(Metro)\n31500,201412122340,M\n",
       "Settled_Metro_Fee_20141212.txt", "31500,201412122340,M"},
      {Bus_Company_Interface, 0, "", 0, "Now Settle(Bus)\n0,,B\n", "Settled_Bus_Fee_20141212.txt", "0,,B"},
      {Metro_Company_Interface, 0, "", 0, "Now Settle(Metro)\n0,,M\n", "Settled_Metro_Fee_20141212.txt", "0,,M"},
      {Bus_Company_Interface, -9865, "201412120820", 0, "Now Settle(Bus)\n-9865,201412120820,B\n",
       "Settled_Bus_Fee_20141212.txt", "-9865,201412120820,B"},
      // A hold signal other than 1 writes.
      {Metro_Company_Interface, 2058, "201412121820", 2, "Now Settle(Metro)\n2058,201412121820,M\n",
       "Settled_Metro_Fee_20141212.txt", "2058,201412121820,M"},
      {Bus_Company_Interface, 6000000000, "201412120820", -1, "Now Settle(Bus)\n6000000000,201412120820,B\n",
       "Settled_Bus_Fee_20141212.txt", "6000000000,201412120820,B"},
      {Metro_Company_Interface, INT64_MIN, "201412120820", 0,
       "Now Settle(Metro)\n-9223372036854775808,201412120820,M\n", "Settled_Metro_Fee_20141212.txt",
       "-9223372036854775808,201412120820,M"},
  };
  for (const Case& c : cases) {
    test_support::Captured_Stream out;
    EXPECT_EQ(c.writer(c.total, c.last_Tag, c.hold_Signal, out.get()), 0) << c.content;
    EXPECT_EQ(out.text(), c.console);
    EXPECT_EQ(read_File(file(c.name)), c.content);
    EXPECT_EQ(list_Dir(dir_.path()), std::vector<std::string>{c.name}) << "only the file, no temporary";
    // The next case expects its own file alone in the directory; a bus file left here would fail
    // the metro case after it.
    std::remove(file(c.name).c_str());
  }
}

// The name is cut by length and not at a line end: "2014121299" has none, and its last "99" is
// dropped.
TEST_F(Writers, TheFileNameTakesTheFirstEightCharactersOfTimeTxt) {
  set_Time_Txt("2014121299");
  EXPECT_EQ(Bus_Company_Interface(1, "", 0, out_.get()), 0);
  EXPECT_EQ(list_Dir(dir_.path()), std::vector<std::string>{"Settled_Bus_Fee_20141212.txt"});
}

// The first content is 28 characters long and the second, "7,,M", only 4, so any remainder of the
// old file would show.
TEST_F(Writers, ASecondSettlementOfTheDayReplacesTheWholeFile) {
  EXPECT_EQ(Metro_Company_Interface(-123456789012, "201412121820", 0, out_.get()), 0);
  EXPECT_EQ(Metro_Company_Interface(7, "", 0, out_.get()), 0);
  EXPECT_EQ(read_File(file("Settled_Metro_Fee_20141212.txt")), "7,,M");
  EXPECT_EQ(out_.text(), "Now Settle(Metro)\n-123456789012,201412121820,M\nNow Settle(Metro)\n7,,M\n");
  EXPECT_EQ(list_Dir(dir_.path()), std::vector<std::string>{"Settled_Metro_Fee_20141212.txt"});
}

// Runs `writer` in a child process as the unprivileged user (the suite
// runs as root, which ignores permission bits) and gives back its result
// and its console bytes.
struct Child_Result {
  // Stays -1 if the pipe cannot be made or the child is ended by a signal, so neither passes for a
  // writer's result.
  int result = -1;
  std::string console;
};

Child_Result run_As_Unprivileged(Writer writer, std::int64_t total, const char* last_Tag) {
  int pipe_Fds[2];
  if (::pipe(pipe_Fds) != 0) return {};
  // The child gets copies of time_txt and the current directory, so the writer works there as it
  // would in the parent.
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_Fds[0]);
    // The groups go first: once setuid has given up root, the process may no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(test_support::unprivileged_Gid()) != 0 ||
        ::setuid(test_support::unprivileged_Uid()) != 0) {
      // _exit skips the exit handlers and stdio buffers copied from the test process. Status 100
      // is none of the results 0, 1 and 2 that these tests expect of a writer.
      _exit(100);
    }
    std::FILE* out = ::fdopen(pipe_Fds[1], "w");
    int result = writer(total, last_Tag, 0, out);
    // Closing flushes the buffered console text into the pipe; the _exit below would lose it.
    std::fclose(out);
    _exit(result);
  }
  ::close(pipe_Fds[1]);
  Child_Result got;
  char buffer[256];
  ssize_t read_Bytes;
  // The read reports the end only when no write end is open, hence the parent's close before this
  // loop. Draining the pipe before waiting also keeps a child from blocking on a full one.
  while ((read_Bytes = ::read(pipe_Fds[0], buffer, sizeof buffer)) > 0)
    got.console.append(buffer, static_cast<std::size_t>(read_Bytes));
  ::close(pipe_Fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) got.result = WEXITSTATUS(status);
  return got;
}

TEST_F(Writers, AFileThatCannotBeWrittenIsReportedAndLeavesNoTemporary) {
  // The directory belongs to root and is closed to others; the writer runs
  // as the unprivileged user.
  write_File(file("Settled_Bus_Fee_20141212.txt"), "641,201412120820,B");
  // Mode 0755 lets other users enter and list the directory, but not create, rename or remove
  // entries.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  Child_Result bus = run_As_Unprivileged(Bus_Company_Interface, 31500, "201412122340");
  // Result 2 stands for a settlement printed in full whose file could not be written.
  EXPECT_EQ(bus.result, 2);
  EXPECT_EQ(bus.console, "Now Settle(Bus)\n31500,201412122340,B\nFILE NOT WRITTEN : Settled_Bus_Fee_20141212.txt\n");
  Child_Result metro = run_As_Unprivileged(Metro_Company_Interface, 0, "");
  EXPECT_EQ(metro.result, 2);
  EXPECT_EQ(metro.console, "Now Settle(Metro)\n0,,M\nFILE NOT WRITTEN : Settled_Metro_Fee_20141212.txt\n");
  // The failed bus run leaves the earlier settlement as it was, and the metro run adds no file at
  // all.
  EXPECT_EQ(read_File(file("Settled_Bus_Fee_20141212.txt")), "641,201412120820,B");
  EXPECT_EQ(list_Dir(dir_.path()), std::vector<std::string>{"Settled_Bus_Fee_20141212.txt"});
}

}  // namespace
