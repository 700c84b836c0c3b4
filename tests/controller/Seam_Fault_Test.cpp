// A tag's writes meeting a failing disk, made from inside the process
// through the seam of system calls (transit::os::fail_Call): the errors
// that a preloaded library or strace reach from outside, at one chosen
// call of the tag.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Controller.h"
#include "System_Calls.h"
#include "Tag_Journal.h"
#include "Test_Support.h"

namespace {

namespace os = transit::os;
using test_support::Captured_Stream;
using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;

const std::string kCard_Before = "201412120800,B,0,5000,0_1 \r\n";
const std::string kCard_Line = "201412120830,B,1,3950,0_1 \r\n";
const std::string kDay_Line = "201412120830,B,1,1050,0_1 \r\n";
const std::string kDay = "Terminal_Data_20141212.txt";
const std::string kShown = "FEE : 1050\r\nCARD BALANCE : 3950\r\n";

// A standard bus boarding at 08:30 on a balance of 5000.
Fare_Result bus_Boarding() {
  Fare_Result result{};
  std::strcpy(result.time, "201412120830");
  result.transportation[0] = 'B';
  result.on_Board = 1;
  result.balance = 5000;
  result.fee = 1050;
  result.remaining = 3950;
  result.Terminal_ID[0] = '0';
  return result;
}

class Seam_Fault : public ::testing::Test {
 protected:
  void SetUp() override {
    write_File("OK.txt", "");
    write_File("Clock.txt", "201412120830");
    write_File("Card_Data.txt", kCard_Before);
    write_File("Card_Data.journal", "");
  }
  void TearDown() override { os::clear_Failures(); }
  Temp_Dir dir_{true};
};

// The journal's sync fails: the tag is shown, then the journal's error
// line, and neither log is written; the journal is left empty.
TEST_F(Seam_Fault, TheJournalsSyncFailsAndNeitherLogIsWritten) {
  os::fail_Call(os::Call::Fdatasync, 1, EIO);
  Captured_Stream out;
  Controller(bus_Boarding(), out.get());
  EXPECT_EQ(out.text(), kShown + "Card_Data.journal Error... \r\n");
  EXPECT_EQ(read_File("Card_Data.txt"), kCard_Before);
  EXPECT_EQ(read_File(kDay), "");
  EXPECT_EQ(read_File("Card_Data.journal"), "");
}

// The card line's sync fails (the second sync of the tag, after the
// journal's), and so does its cut-back: the line may still reach the disk,
// so the journal keeps the record and the console says so. The next
// recovery completes the tag.
TEST_F(Seam_Fault, ACardLineThatCannotBeTakenBackKeepsTheRecordForTheNextRecovery) {
  os::fail_Call(os::Call::Fdatasync, 2, EIO);
  os::fail_Call(os::Call::Ftruncate, 1, EIO);
  Captured_Stream out;
  Controller(bus_Boarding(), out.get());
  EXPECT_EQ(out.text(), kShown + "Card_Data.txt Error... \r\n" +
                            "TAG 201412120830 NOT TAKEN BACK YET: THE NEXT TAG FINISHES IT \r\n");
  EXPECT_EQ(read_File("Card_Data.txt"), kCard_Before + kCard_Line);
  EXPECT_EQ(read_File(kDay), "");
  EXPECT_TRUE(test_support::is_Journal_Record(read_File("Card_Data.journal")));

  os::clear_Failures();
  transit::Recovery_Report report = transit::recover_Tag(transit::Recoverer::Terminal);
  EXPECT_EQ(report.outcome, transit::Recovery::Completed);
  EXPECT_EQ(read_File(kDay), kDay_Line);
  EXPECT_EQ(read_File("Card_Data.journal"), "");
}

// The day line's write fails (a full disk) and its card line is taken back:
// the tag is in neither log, and the journal is emptied.
TEST_F(Seam_Fault, ADayLineThatCannotBeWrittenTakesTheCardLineBack) {
  os::fail_Call(os::Call::Write, 2, ENOSPC);
  Captured_Stream out;
  Controller(bus_Boarding(), out.get());
  EXPECT_EQ(out.text(), kShown + kDay + kDay + " Error... \r\n");
  EXPECT_EQ(read_File("Card_Data.txt"), kCard_Before);
  EXPECT_EQ(read_File(kDay), "");
  EXPECT_EQ(read_File("Card_Data.journal"), "");
}

}  // namespace
