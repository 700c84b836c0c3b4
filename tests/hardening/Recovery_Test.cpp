// The recovery of a tag left half written, decision by decision, end to end
// with the real programs:
// - one row per decision of the recovery's table (the card line absent,
//   torn, zero-filled, whole or changed, the day line likewise, the day
//   settled or not), each on a terminal's start: its console lines and
//   every file afterwards;
// - journals that are damaged, forged or copied in: none changes a log or
//   any file outside the directory, none hangs a terminal or the server,
//   each is kept aside under a name of its own;
// - a take-back that fails keeps the journal, and the next start finishes;
// - the settled-day check, with either company's file alone;
// - the server at midnight: what its recovery did, on its console; a tag in
//   progress that it waits for, said within a few seconds, and a stop
//   while it waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Console_Texts.h"
#include "Test_Support.h"

namespace {

using namespace std::chrono_literals;
using namespace console_text;
using test_support::file_Exists;
using test_support::kStrace;
using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;

using test_support::Files;
using test_support::files_In;
using test_support::write_Files;

const std::string kDay = "Terminal_Data_20141212.txt";
const std::string kBus_File = "Settled_Bus_Fee_20141212.txt";
const std::string kMetro_File = "Settled_Metro_Fee_20141212.txt";
const std::string kJournal = "Card_Data.journal";
const std::string kKept = "Card_Data.journal.kept.1";

// The card's morning, a bus ride, in both logs: 60 and 53 bytes.
const std::string kCard_Morning = "201412120800,B,1,998950,0_1 \r\n201412120830,B,0,998950,0_2 \r\n";
const std::string kDay_Morning = "201412120800,B,1,1050,0_1 \r\n201412120830,B,0,0,0_2 \r\n";
// The tag the journal records: a bus boarding at 10:30, 30 and 28 bytes.
const std::string kTag_Card = "201412121030,B,1,997900,0_3 \r\n";
const std::string kTag_Day = "201412121030,B,1,1050,0_3 \r\n";
// A line of the card after the tag's own.
const std::string kLater_Card = "201412121100,B,0,997900,0_4 \r\n";

const std::string kRecord =
    test_support::journal_Record("201412121030", "Card_Data.txt", 60, kTag_Card, kDay, 53, kTag_Day);

std::string interrupted(const std::string& what) { return "INTERRUPTED TAG 201412121030 " + what + " \r\n"; }
const std::string kKept_Line =
    "TAG JOURNAL KEPT AS Card_Data.journal.kept.1: COMPARE IT WITH Card_Data.txt AND THE DAY'S LOG \r\n";
const std::string kDamaged_Line = "TAG JOURNAL DAMAGED, KEPT AS Card_Data.journal.kept.1: NO LOG WAS CHANGED \r\n";

std::string zeros(std::size_t count) { return std::string(count, '\0'); }

test_support::Run_Result run_Terminal(const std::string& dir, const std::string& input,
                                      std::vector<std::string> strace_Args = {}) {
  test_support::Run_Options options;
  options.dir = dir;
  options.input = input;
  options.timeout = 30s;
  return test_support::run_Traced(TERMINAL_BIN, options, std::move(strace_Args));
}

// ---------------------------------------------------------------------------
// The decision table, on a terminal's start

enum class Settled { No, Both_Files, Bus_File_Only, Metro_File_Only };

struct Decision_Row {
  const char* name;
  std::string card;  // Card_Data.txt before the start
  std::string day;   // the day's log before the start; "<missing>": none
  Settled settled;
  std::string console;  // the start's lines before its first menu
  std::string card_After;
  std::string day_After;
  bool kept;  // the journal kept aside (else emptied in place)
};

Files settlement_Files(Settled settled) {
  Files files;
  if (settled == Settled::Both_Files || settled == Settled::Bus_File_Only) files[kBus_File] = "1050,201412120830,B";
  if (settled == Settled::Both_Files || settled == Settled::Metro_File_Only) files[kMetro_File] = "0,,M";
  return files;
}

void PrintTo(const Decision_Row& row, std::ostream* os) { *os << row.name; }

class Recovery_Decision : public ::testing::TestWithParam<Decision_Row> {};

// The journal records the 10:30 tag at the end of the morning's lines; the
// logs hold what the row says. A terminal started with no input recovers
// before its first menu.
TEST_P(Recovery_Decision, ConsoleAndEveryFile) {
  const Decision_Row& row = GetParam();
  Temp_Dir work;
  Files before = {{"Clock.txt", "201412121200"}, {"OK.txt", ""}, {"Card_Data.txt", row.card}, {kJournal, kRecord}};
  if (row.day != "<missing>") before[kDay] = row.day;
  Files settled = settlement_Files(row.settled);
  before.insert(settled.begin(), settled.end());
  write_Files(work.path(), before);

  test_support::Run_Result run = run_Terminal(work.path(), "");
  EXPECT_EQ(run.exit_Status, 0);
  EXPECT_EQ(run.out, row.console + kFirst_Menu);

  Files after = before;
  after["Card_Data.txt"] = row.card_After;
  if (row.day_After == "<missing>") {
    after.erase(kDay);
  } else {
    after[kDay] = row.day_After;
  }
  after[kJournal] = "";
  if (row.kept) {
    after.erase(kJournal);
    after[kKept] = kRecord;
  }
  EXPECT_EQ(files_In(work.path()), after);
}

const std::string M_Card = kCard_Morning;
const std::string M_Day = kDay_Morning;

INSTANTIATE_TEST_SUITE_P(
    Table, Recovery_Decision,
    ::testing::Values(
        // The card line never began: nothing to undo.
        Decision_Row{"CardAbsent", M_Card, M_Day, Settled::No, interrupted("NOT RECORDED"), M_Card, M_Day, false},
        // Torn card lines, as a kill or a power cut leaves them: cut back.
        Decision_Row{"CardTorn", M_Card + kTag_Card.substr(0, 11), M_Day, Settled::No, interrupted("NOT RECORDED"),
                     M_Card, M_Day, false},
        Decision_Row{"CardZeroFilled", M_Card + zeros(30), M_Day, Settled::No, interrupted("NOT RECORDED"), M_Card,
                     M_Day, false},
        Decision_Row{"CardPrefixThenZeros", M_Card + kTag_Card.substr(0, 11) + zeros(19), M_Day, Settled::No,
                     interrupted("NOT RECORDED"), M_Card, M_Day, false},
        // A day line before its card line is no tag's: no log touched.
        Decision_Row{"CardAbsentDayWhole", M_Card, M_Day + kTag_Day, Settled::No,
                     interrupted("LEFT AS FOUND") + kKept_Line, M_Card, M_Day + kTag_Day, true},
        Decision_Row{"CardTornDayWhole", M_Card + kTag_Card.substr(0, 11), M_Day + kTag_Day, Settled::No,
                     interrupted("LEFT AS FOUND") + kKept_Line, M_Card + kTag_Card.substr(0, 11), M_Day + kTag_Day,
                     true},
        // The card log changed by hand since: another line where the tag's
        // goes, zeros after another byte, or shorter than the offset.
        Decision_Row{"CardChanged", M_Card + "201412121030,B,1,999999,0_3 \r\n", M_Day, Settled::No,
                     interrupted("LEFT AS FOUND") + kKept_Line, M_Card + "201412121030,B,1,999999,0_3 \r\n", M_Day,
                     true},
        Decision_Row{"CardOtherByteThenZeros", M_Card + "X" + zeros(29), M_Day, Settled::No,
                     interrupted("LEFT AS FOUND") + kKept_Line, M_Card + "X" + zeros(29), M_Day, true},
        Decision_Row{"CardShorterThanTheOffset", M_Card.substr(0, 30), M_Day, Settled::No,
                     interrupted("LEFT AS FOUND") + kKept_Line, M_Card.substr(0, 30), M_Day, true},
        // Both lines in: the tag is whole, nothing changes.
        Decision_Row{"BothWhole", M_Card + kTag_Card, M_Day + kTag_Day, Settled::No, interrupted("COMPLETED"),
                     M_Card + kTag_Card, M_Day + kTag_Day, false},
        Decision_Row{"BothWholeDaySettled", M_Card + kTag_Card, M_Day + kTag_Day, Settled::Both_Files,
                     interrupted("COMPLETED"), M_Card + kTag_Card, M_Day + kTag_Day, false},
        // The card line whole, the day open: the day line is added, a torn
        // or zero-filled one cut first.
        Decision_Row{"DayAbsent", M_Card + kTag_Card, M_Day, Settled::No, interrupted("COMPLETED"), M_Card + kTag_Card,
                     M_Day + kTag_Day, false},
        Decision_Row{"DayTorn", M_Card + kTag_Card, M_Day + kTag_Day.substr(0, 5), Settled::No,
                     interrupted("COMPLETED"), M_Card + kTag_Card, M_Day + kTag_Day, false},
        Decision_Row{"DayZeroFilled", M_Card + kTag_Card, M_Day + zeros(28), Settled::No, interrupted("COMPLETED"),
                     M_Card + kTag_Card, M_Day + kTag_Day, false},
        Decision_Row{"DayPrefixThenZeros", M_Card + kTag_Card, M_Day + kTag_Day.substr(0, 5) + zeros(23), Settled::No,
                     interrupted("COMPLETED"), M_Card + kTag_Card, M_Day + kTag_Day, false},
        // The day's log gone (archived by hand): not the log the record
        // names.
        Decision_Row{"DayLogMissing", M_Card + kTag_Card, "<missing>", Settled::No,
                     interrupted("LEFT AS FOUND") + kKept_Line, M_Card + kTag_Card, "<missing>", true},
        Decision_Row{"DayChanged", M_Card + kTag_Card, M_Day + "201412121030,M,1,1050,3_1 \r\n", Settled::No,
                     interrupted("LEFT AS FOUND") + kKept_Line, M_Card + kTag_Card,
                     M_Day + "201412121030,M,1,1050,3_1 \r\n", true},
        // The day settled meanwhile (by either company's file): the card
        // line is taken back, a torn day line cut too.
        Decision_Row{"DayAbsentSettled", M_Card + kTag_Card, M_Day, Settled::Both_Files, interrupted("TAKEN BACK"),
                     M_Card, M_Day, false},
        Decision_Row{"DayAbsentBusFileOnly", M_Card + kTag_Card, M_Day, Settled::Bus_File_Only,
                     interrupted("TAKEN BACK"), M_Card, M_Day, false},
        Decision_Row{"DayAbsentMetroFileOnly", M_Card + kTag_Card, M_Day, Settled::Metro_File_Only,
                     interrupted("TAKEN BACK"), M_Card, M_Day, false},
        Decision_Row{"DayZeroFilledSettled", M_Card + kTag_Card, M_Day + zeros(28), Settled::Both_Files,
                     interrupted("TAKEN BACK"), M_Card, M_Day, false},
        // Lines after the tag's own: taking it back would take them too.
        Decision_Row{"DayAbsentSettledLinesAfter", M_Card + kTag_Card + kLater_Card, M_Day, Settled::Both_Files,
                     interrupted("LEFT AS FOUND") + kKept_Line, M_Card + kTag_Card + kLater_Card, M_Day, true}),
    [](const ::testing::TestParamInfo<Decision_Row>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Damaged, forged and copied-in journals

struct Forged_Row {
  const char* name;
  std::string journal;
  bool damaged;  // kept aside with its line; else a torn intent, emptied
};

// A record of the 10:30 tag whose lines go to `card_Log` at `card_Offset`
// and `day_Log` at `day_Offset`, its checksum sound.
std::string record_To(const std::string& card_Log, long long card_Offset, const std::string& day_Log,
                      long long day_Offset) {
  return test_support::journal_Record("201412121030", card_Log, card_Offset, kTag_Card, day_Log, day_Offset, kTag_Day);
}

std::string without_End(const std::string& record) { return record.substr(0, record.rfind("END ")); }

void PrintTo(const Forged_Row& row, std::ostream* os) { *os << row.name; }

class Forged_Journal : public ::testing::TestWithParam<Forged_Row> {};

// The directory holds the morning, another day's settlement, the server's
// lock file, and a day log of the same name one directory up. A terminal
// started with no input changes no file but the journal's name (kept
// aside) or its bytes (a torn intent, emptied), and no file outside.
TEST_P(Forged_Journal, ChangesNoLogAndNeverHangs) {
  const Forged_Row& row = GetParam();
  Temp_Dir outer;
  std::string dir = outer.file("work");
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  write_File(outer.file(kDay), "outside\n");
  const Files before = {{"Clock.txt", "201412121200"},
                        {"OK.txt", ""},
                        {".settlement_server.lock", ""},
                        {"Card_Data.txt", kCard_Morning + kTag_Card},
                        {kDay, kDay_Morning},
                        {"Settled_Bus_Fee_20141211.txt", "641,201412110840,B"},
                        {kJournal, row.journal}};
  write_Files(dir, before);

  test_support::Run_Result run = run_Terminal(dir, "");
  EXPECT_FALSE(run.timed_Out);
  EXPECT_EQ(run.exit_Status, 0);
  EXPECT_EQ(run.out, (row.damaged ? kDamaged_Line : std::string()) + kFirst_Menu);
  Files after = before;
  after.erase(kJournal);
  if (row.damaged) {
    after[kKept] = row.journal;
  } else {
    after[kJournal] = "";
  }
  EXPECT_EQ(files_In(dir), after);
  EXPECT_EQ(read_File(outer.file(kDay)), "outside\n");
}

INSTANTIATE_TEST_SUITE_P(
    Journals, Forged_Journal,
    ::testing::Values(
        Forged_Row{"CardLogIsTheClock", record_To("Clock.txt", 12, kDay, 53), true},
        Forged_Row{"CardLogByAnotherSpelling", record_To("./Card_Data.txt", 60, kDay, 53), true},
        Forged_Row{"DayLogIsTheMarker", record_To("Card_Data.txt", 60, "OK.txt", 0), true},
        Forged_Row{"DayLogIsTheServerLock", record_To("Card_Data.txt", 60, ".settlement_server.lock", 0), true},
        Forged_Row{"DayLogIsASettlementFile", record_To("Card_Data.txt", 60, "Settled_Bus_Fee_20141211.txt", 18), true},
        Forged_Row{"DayLogOfAnotherDay", record_To("Card_Data.txt", 60, "Terminal_Data_20141211.txt", 0), true},
        Forged_Row{"DayLogOfNoDate", record_To("Card_Data.txt", 60, "Terminal_Data_99999999.txt", 0), true},
        Forged_Row{"DayLogOutsideTheDirectory", record_To("Card_Data.txt", 60, "../" + kDay, 8), true},
        // Both lines into one file: its lock would be taken twice.
        Forged_Row{"BothLinesInTheCardLog", record_To("Card_Data.txt", 60, "Card_Data.txt", 60), true},
        Forged_Row{"ChecksumWrong",
                   [] {
                     std::string record = kRecord;
                     record.replace(record.find("997900"), 6, "997901");
                     return record;
                   }(),
                   true},
        Forged_Row{"WithoutAChecksum", without_End(kRecord) + "END\n", true},
        Forged_Row{"OffsetBeyondAnyLog",
                   test_support::journal_Record("201412121030", "Card_Data.txt", 999999999999999999LL, kTag_Card, kDay,
                                                53, kTag_Day),
                   true},
        Forged_Row{
            "LineNotATripLine",
            test_support::journal_Record("201412121030", "Card_Data.txt", 60, "hello\r\n", kDay, 53, "world\r\n"),
            true},
        Forged_Row{"LineTooLong",
                   test_support::journal_Record("201412121030", "Card_Data.txt", 60,
                                                "201412121030,B,1,997900,0_3 " + std::string(100, ' ') + "\r\n", kDay,
                                                53, kTag_Day),
                   true},
        // A line that reads as a trip line but is none the terminal writes.
        Forged_Row{"LineNotAsWritten",
                   test_support::journal_Record("201412121030", "Card_Data.txt", 60,
                                                "201412121030,B,1,997900,0_3 x\r\n", kDay, 53, kTag_Day),
                   true},
        Forged_Row{"LinesOfTwoTags",
                   test_support::journal_Record("201412121030", "Card_Data.txt", 60, kTag_Card, kDay, 53,
                                                "201412121031,B,1,1050,0_3 \r\n"),
                   true},
        Forged_Row{"BytesAfterTheEnd", kRecord + "END 00000000\n", true},
        Forged_Row{"ZerosBeforeTheRecord", zeros(4) + kRecord, true}, Forged_Row{"NotARecord", "hello world\n", true},
        // Torn intents, cut short before any append: nothing to do.
        Forged_Row{"OnlyZeros", zeros(200), false}, Forged_Row{"WithoutItsEndLine", without_End(kRecord), false},
        Forged_Row{"PrefixThenZeros", kRecord.substr(0, 40) + zeros(100), false}),
    [](const ::testing::TestParamInfo<Forged_Row>& param) { return std::string(param.param.name); });

// A journal that is a second name of the card log is another file's bytes:
// kept aside by its own name, the card log untouched.
TEST(Forged_Journal_Link, ASecondNameOfTheCardLogIsKeptAsideAndTheCardLogStays) {
  Temp_Dir work;
  write_Files(work.path(), {{"Clock.txt", "201412121200"}, {"OK.txt", ""}, {"Card_Data.txt", kCard_Morning}});
  ASSERT_EQ(::link(work.file("Card_Data.txt").c_str(), work.file(kJournal).c_str()), 0);
  test_support::Run_Result run = run_Terminal(work.path(), "");
  EXPECT_EQ(run.out, kDamaged_Line + kFirst_Menu);
  EXPECT_EQ(
      files_In(work.path()),
      (Files{{"Clock.txt", "201412121200"}, {"OK.txt", ""}, {"Card_Data.txt", kCard_Morning}, {kKept, kCard_Morning}}));
}

// A day log that is a second name of the card log: the two logs are one
// file, whose lock the recovery would otherwise take twice and wait on
// for good. The logs do not hold what the record says: nothing changes.
TEST(Forged_Journal_Link, ADayLogThatIsASecondNameOfTheCardLogIsNeverLockedTwice) {
  Temp_Dir work;
  write_Files(work.path(), {{"Clock.txt", "201412121200"},
                            {"OK.txt", ""},
                            {"Card_Data.txt", kCard_Morning + kTag_Card},
                            {kJournal, kRecord}});
  ASSERT_EQ(::link(work.file("Card_Data.txt").c_str(), work.file(kDay).c_str()), 0);
  test_support::Run_Result run = run_Terminal(work.path(), "");
  EXPECT_FALSE(run.timed_Out) << "the recovery waited on its own lock";
  EXPECT_EQ(run.out, interrupted("LEFT AS FOUND") + kKept_Line + kFirst_Menu);
  EXPECT_EQ(files_In(work.path()), (Files{{"Clock.txt", "201412121200"},
                                          {"OK.txt", ""},
                                          {"Card_Data.txt", kCard_Morning + kTag_Card},
                                          {kDay, kCard_Morning + kTag_Card},
                                          {kKept, kRecord}}));
}

// ---------------------------------------------------------------------------
// A take-back that fails

// The 10:30 bus tag: its day line's write fails (a full disk), and then the
// take-back of its card line fails too (a read error at its ftruncate, the
// second of the tag: the first is the day log's own cut-back). The journal
// keeps the record and the console says so. The next start completes the
// tag from it, and the 12:00 tag is priced from it: an alighting.
TEST(Failed_Take_Back, KeepsTheJournalAndTheNextStartFinishesTheTag) {
  ASSERT_TRUE(file_Exists(kStrace)) << "strace is needed (scripts/install_deps.sh strace)";
  Temp_Dir work;
  write_Files(work.path(), {{"Clock.txt", "201412121030"},
                            {"OK.txt", ""},
                            {"Card_Data.txt", kCard_Morning},
                            {kDay, kDay_Morning},
                            {kJournal, ""}});
  test_support::Run_Result failed =
      run_Terminal(work.path(), "2\n",
                   {"-f", "-o", "/dev/null", "-e", "trace=write,ftruncate", "-e", "inject=write:error=ENOSPC:when=3",
                    "-e", "inject=ftruncate:error=EIO:when=2"});
  EXPECT_EQ(failed.out, kFirst_Menu + "<CLOCK: 201412121030 >> \n\n TYPE: <<Calculate_Bus_On_Standard>> \n" +
                            "FEE : 1050\r\nCARD BALANCE : 997900\r\n" + kDay + kDay + " Error... \r\n" +
                            "TAG 201412121030 NOT TAKEN BACK YET: THE NEXT TAG FINISHES IT \r\n" + kPass_End +
                            kFirst_Menu);
  Files left = files_In(work.path());
  EXPECT_EQ(left["Card_Data.txt"], kCard_Morning + kTag_Card);
  EXPECT_EQ(left[kDay], kDay_Morning);
  EXPECT_EQ(left[kJournal], kRecord);

  write_File(work.file("Clock.txt"), "201412121200");
  test_support::Run_Result next = run_Terminal(work.path(), "2\n");
  EXPECT_EQ(next.out, interrupted("COMPLETED") + kFirst_Menu +
                          "<CLOCK: 201412121200 >> \n\n TYPE: <<Calculate_Bus_Off_Standard>> \n" +
                          "FEE : 0\r\nCARD BALANCE : 997900\r\n" + kDay + kPass_End + kFirst_Menu);
  Files after = files_In(work.path());
  EXPECT_EQ(after["Card_Data.txt"], kCard_Morning + kTag_Card + "201412121200,B,0,997900,0_4 \r\n");
  EXPECT_EQ(after[kDay], kDay_Morning + kTag_Day + "201412121200,B,0,0,0_4 \r\n");
  EXPECT_EQ(after[kJournal], "");
}

// ---------------------------------------------------------------------------
// A tag into a settled day

struct Settled_Row {
  const char* name;
  Settled settled;
  bool day_Log;  // the day has a log (else it was a day without tags)
};

void PrintTo(const Settled_Row& row, std::ostream* os) { *os << row.name; }

class Settled_Day : public ::testing::TestWithParam<Settled_Row> {};

// A tag dated a day whose settlement files are there, either of them (the
// server writes the bus file first), is refused before its fee is shown,
// and no file changes: none is created, not even the day's empty log.
TEST_P(Settled_Day, TheTagIsRefusedAndNoFileChanges) {
  const Settled_Row& row = GetParam();
  Temp_Dir work;
  Files before = {{"Clock.txt", "201412121030"}, {"OK.txt", ""}, {"Card_Data.txt", kCard_Morning}};
  if (row.day_Log) before[kDay] = kDay_Morning;
  Files settled = settlement_Files(row.settled);
  before.insert(settled.begin(), settled.end());
  write_Files(work.path(), before);
  test_support::Run_Result run = run_Terminal(work.path(), "2\n");
  EXPECT_EQ(run.exit_Status, 0);
  EXPECT_EQ(run.out, kFirst_Menu + "<CLOCK: 201412121030 >> \n\n TYPE: <<Calculate_Bus_On_Standard>> \n" +
                         "DAY 20141212 IS SETTLED. TAG REFUSED.\r\n" + kPass_End + kFirst_Menu);
  EXPECT_EQ(files_In(work.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Files, Settled_Day,
                         ::testing::Values(Settled_Row{"BothFiles", Settled::Both_Files, true},
                                           Settled_Row{"BusFileOnly", Settled::Bus_File_Only, true},
                                           Settled_Row{"MetroFileOnly", Settled::Metro_File_Only, true},
                                           Settled_Row{"QuietDay", Settled::Both_Files, false}),
                         [](const ::testing::TestParamInfo<Settled_Row>& param) {
                           return std::string(param.param.name);
                         });

// ---------------------------------------------------------------------------
// The server at midnight

// Polls the console file `path` until it holds `text`, for up to `timeout`.
bool wait_For_Console(const std::string& path, const std::string& text, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (read_File(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Runs the server in `dir` until it has written the settlement files of its
// first midnight pass, then stops it; gives its console.
std::string settle_At_Midnight(const std::string& dir) {
  Temp_Dir consoles;
  test_support::Background_Process server(SERVER_BIN, dir, consoles.file("server"));
  EXPECT_TRUE(wait_For_Console(consoles.file("server"), "Now Settle(Metro)\n", 30s));
  EXPECT_TRUE(test_support::wait_For_File(dir + "/OK.txt", 10s));
  ::kill(server.pid(), SIGTERM);
  EXPECT_EQ(server.wait_Exit(10s), -1) << "ended by its signal";
  return read_File(consoles.file("server"));
}

// The server, which takes back no card line, finds the tag of a day already
// settled: it says so and leaves the record, settles the day again without
// the tag, and the next terminal takes the card line back.
TEST(Server_Recovery, ATagOfASettledDayIsLeftForATerminal) {
  Temp_Dir work;
  write_Files(work.path(), {{"Clock.txt", "201412130000"},
                            {"Card_Data.txt", kCard_Morning + kTag_Card},
                            {kDay, kDay_Morning},
                            {kJournal, kRecord},
                            {kBus_File, "1050,201412120830,B"},
                            {kMetro_File, "0,,M"}});
  std::string console = settle_At_Midnight(work.path());
  EXPECT_NE(console.find("time:201412130000\nINTERRUPTED TAG 201412121030 LEFT FOR A TERMINAL\nSSP\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(read_File(work.file(kJournal)), kRecord);
  EXPECT_EQ(read_File(work.file(kBus_File)), "1050,201412120830,B");

  write_File(work.file("Clock.txt"), "201412130800");
  test_support::Run_Result start = run_Terminal(work.path(), "");
  EXPECT_EQ(start.out, interrupted("TAKEN BACK") + kFirst_Menu);
  EXPECT_EQ(read_File(work.file("Card_Data.txt")), kCard_Morning);
  EXPECT_EQ(read_File(work.file(kJournal)), "");
}

// A journal naming the card log for both lines: the server's midnight
// neither hangs on it nor acts on it, says so, and settles the day.
TEST(Server_Recovery, ADamagedJournalIsKeptAsideAndTheDaySettles) {
  Temp_Dir work;
  const std::string journal = record_To("Card_Data.txt", 60, "Card_Data.txt", 60);
  write_Files(work.path(), {{"Clock.txt", "201412130000"},
                            {"Card_Data.txt", kCard_Morning + kTag_Card},
                            {kDay, kDay_Morning},
                            {kJournal, journal}});
  std::string console = settle_At_Midnight(work.path());
  EXPECT_NE(console.find("time:201412130000\nTAG JOURNAL DAMAGED, KEPT AS Card_Data.journal.kept.1: NO LOG WAS "
                         "CHANGED\nSSP\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(read_File(work.file(kKept)), journal);
  EXPECT_EQ(read_File(work.file("Card_Data.txt")), kCard_Morning + kTag_Card);
  EXPECT_EQ(read_File(work.file(kBus_File)), "1050,201412120830,B");
}

// A terminal held in the middle of a tag (at its journal's sync, with the
// card's lock) while the clock shows 00:00: the server's console shows its
// time line and then, within a few seconds, that it waits; a stop asked for
// meanwhile ends it at once, the marker removed and no day settled.
TEST(Server_Waiting, SaysWhatItWaitsForAndStopsCleanly) {
  ASSERT_TRUE(file_Exists(kStrace)) << "strace is needed (scripts/install_deps.sh strace)";
  Temp_Dir work;
  Temp_Dir consoles;
  write_Files(work.path(), {{"Clock.txt", "201412122359"},
                            {"OK.txt", ""},
                            {"Card_Data.txt", kCard_Morning},
                            {kDay, kDay_Morning},
                            {kJournal, ""}});
  auto held = std::async(std::launch::async, [&] {
    return run_Terminal(
        work.path(), "2\n",
        {"-f", "-o", "/dev/null", "-e", "trace=fdatasync", "-e", "inject=fdatasync:delay_enter=12000000:when=1"});
  });
  std::this_thread::sleep_for(1s);
  write_File(work.file("Clock.txt"), "201412130000");
  test_support::Background_Process server(SERVER_BIN, work.path(), consoles.file("server"));
  const std::string waiting = "time:201412130000\nWAITING FOR A TAG IN PROGRESS\n";
  bool said = false;
  for (int i = 0; i < 80 && !said; ++i) {
    std::this_thread::sleep_for(100ms);
    said = read_File(consoles.file("server")).find(waiting) != std::string::npos;
  }
  EXPECT_TRUE(said) << read_File(consoles.file("server"));
  ::kill(server.pid(), SIGTERM);
  auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(server.wait_Exit(5s), -1) << "ended by its signal";
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s) << "a stop while waiting ends the server at once";
  EXPECT_FALSE(file_Exists(work.file("OK.txt")));
  EXPECT_FALSE(file_Exists(work.file(kBus_File)));
  EXPECT_EQ(read_File(consoles.file("server")), "TimeChecker\n" + waiting);
  test_support::Run_Result tag = held.get();
  EXPECT_NE(tag.out.find("FEE : 1050\r\n"), std::string::npos) << tag.out;
}

}  // namespace
