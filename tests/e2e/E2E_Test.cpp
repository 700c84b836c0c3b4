// Both real programs in one fresh directory: the settlement server runs in
// the background throughout, the terminal is run once per tag, and the
// server settles each simulated day at the following midnight.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "E2E_Support.h"
#include "Test_Support.h"

namespace {

using namespace std::chrono_literals;
using test_support::read_File;

// One tag: the clock, where it happens, the fare rule the terminal must
// choose, and the fee and balance it must show, all worked out by hand.
struct Tag_Step {
  const char* clock;
  e2e::Place place;
  const char* rule;
  int fee;
  int balance;
};

// One simulated day: its tags, the whole terminal log they leave, and the
// settlement files of the day written at the next midnight.
struct Day {
  const char* date;
  std::vector<Tag_Step> tags;
  std::string terminal_Log;
  const char* next_Midnight;
  const char* settled_Bus;
  const char* settled_Metro;
};

// A new card (balance 1000000) over four days.
//
// 31 December 2014, the journeys of the settlement:
//   08:00 bus on 1050, 08:20 bus off 0, 08:30 metro 1 on 0 (transfer),
//   08:50 metro 3 off 600 (transfer leg, 2 steps x 300); closed by the
//   18:00 boarding of 1050: legs bus 0+1050 = 1050, metro 600+1050 = 1650,
//   z = 1650, y = 2700: bus 1050*1650/2700 = 641.67 -> 641,
//   metro 1650*1650/2700 = 1008.33 -> 1008 (1 lost to truncation).
//   18:00 metro 2 on 1050, 18:20 metro 1 off 0 (1 station: no supplement);
//   closed by the 23:55 boarding: metro 0+1050, z = 1050 -> metro 1050.
//   23:55 metro 4 on 1050, never tagged off: alone at the end of the day,
//   weight 1050, z = 1050 -> metro 1050.
//   bus 641 (last 08:20), metro 1008+1050+1050 = 3108 (last 23:55);
//   receipts 3750, lost 1.
//
// 1 January 2015 (the card is still on board from 23:55):
//   00:10 bus 1650 (still on board from another day: surcharged boarding,
//   nothing pending, so nothing closed), 00:40 bus off 0; closed by the
//   09:00 boarding: bus 0+1650, z = 1650 -> bus 1650.
//   09:00 metro 5 on 1050, 09:20 metro 1 off 0 (4 apart: 0), 09:30 bus on 0
//   (transfer), never tagged off; 10:00 metro 2 on 1750 (on board of the
//   bus): three tags pending, so the 09:30 boarding alone, weight 1050, and
//   the metro leg 0+1050; z = 1050, y = 2100: bus 525, metro 525.
//   10:00 metro 2 on 1750, 10:30 metro 4 off 200; closed by the 12:00
//   boarding: metro 200+1750 = 1950, z = 1950 -> metro 1950.
//   12:00 metro 4 on 1050, never tagged off; 12:05 bus 1250 (on board of
//   the metro): one tag pending, alone: metro 1050.
//   12:05 bus on 1250, 12:30 bus off 0: end of day, bus 0+1250 -> 1250.
//   bus 1650+525+1250 = 3425 (last 12:30), metro 525+1950+1050 = 3525
//   (last 12:00); receipts 6950, lost 0.
//
// 31 January 2015:
//   07:00 metro 3 on 1050, 07:20 metro 1 off 200 (2 apart: +200), 07:30 bus
//   on 0 (transfer), 11:40 bus off 100 (transfer leg of 250 min: +100),
//   11:50 metro 1 on 0 (transfer), 12:30 metro 2 off 300 (transfer leg,
//   1 step); closed by the 15:00 bus boarding of 1050: legs metro
//   300+1050 = 1350, bus 100+1050 = 1150, metro 200+1050 = 1250,
//   z = 300+100+200+1050 = 1650, y = 3750: metro 1350*1650/3750 = 594,
//   bus 1150*1650/3750 = 506, metro 1250*1650/3750 = 550 (all exact).
//   15:00 bus on 1050, never tagged off; 15:20 metro 5 on 1050 (on board of
//   the bus, counted as a standard boarding): one tag pending, its fee goes
//   straight to its company: bus 1050.
//   15:20 metro 5 on 1050, 15:50 metro 1 off 0 (4 apart); closed by the
//   23:50 boarding: metro 1050.
//   23:50 bus on 1050, never tagged off: end of day alone: bus 1050.
//   bus 506+1050+1050 = 2606 (last 23:50), metro 594+550+1050 = 2194
//   (last 15:50); receipts 4800, lost 0.
//
// 1 February 2015 (the card is still on board of the 23:50 bus):
//   00:20 bus 1750 (on board of the bus from another day), nothing pending;
//   00:30 metro 3 on 1750 (on board of the bus): one tag pending, alone:
//   bus 1750. 00:50 metro 4 off 0: end of day, metro 0+1750 -> 1750.
//   bus 1750 (last 00:20), metro 1750 (last 00:50); receipts 3500, lost 0.
//
// The midnights settle the Gregorian day before: 1 January settles
// 31 December, 1 February settles 31 January.
const std::vector<Day>& days() {
  static const std::vector<Day> kDays = {
      {"20141231",
       {
           {"201412310800", 0, "Calculate_Bus_On_Standard", 1050, 998950},
           {"201412310820", 0, "Calculate_Bus_Off_Standard", 0, 998950},
           {"201412310830", 1, "Calculate_Metro_On_Transfer", 0, 998950},
           {"201412310850", 3, "Calculate_Metro_Off_Transfered", 600, 998350},
           {"201412311800", 2, "Calculate_Metro_On_Standard", 1050, 997300},
           {"201412311820", 1, "Calculate_Metro_Off_Standard", 0, 997300},
           {"201412312355", 4, "Calculate_Metro_On_Standard", 1050, 996250},
       },
       "201412310800,B,1,1050,0_1 \r\n"
       "201412310820,B,0,0,0_2 \r\n"
       "201412310830,M,1,0,1_1 \r\n"
       "201412310850,M,0,600,3_1 \r\n"
       "201412311800,M,1,1050,2_1 \r\n"
       "201412311820,M,0,0,1_2 \r\n"
       "201412312355,M,1,1050,4_1 \r\n",
       "201501010000",
       "641,201412310820,B",
       "3108,201412312355,M"},
      {"20150101",
       {
           {"201501010010", 0, "Calculate_Bus_On_Unchecked", 1650, 994600},
           {"201501010040", 0, "Calculate_Bus_Off_Standard", 0, 994600},
           {"201501010900", 5, "Calculate_Metro_On_Standard", 1050, 993550},
           {"201501010920", 1, "Calculate_Metro_Off_Standard", 0, 993550},
           {"201501010930", 0, "Calculate_Bus_On_Transfer", 0, 993550},
           {"201501011000", 2, "Calculate_Metro_On_Unchecked", 1750, 991800},
           {"201501011030", 4, "Calculate_Metro_Off_Standard", 200, 991600},
           {"201501011200", 4, "Calculate_Metro_On_Standard", 1050, 990550},
           {"201501011205", 0, "Calculate_Bus_On_Unchecked2", 1250, 989300},
           {"201501011230", 0, "Calculate_Bus_Off_Standard", 0, 989300},
       },
       "201501010010,B,1,1650,0_1 \r\n"
       "201501010040,B,0,0,0_2 \r\n"
       "201501010900,M,1,1050,5_1 \r\n"
       "201501010920,M,0,0,1_1 \r\n"
       "201501010930,B,1,0,0_3 \r\n"
       "201501011000,M,1,1750,2_1 \r\n"
       "201501011030,M,0,200,4_1 \r\n"
       "201501011200,M,1,1050,4_2 \r\n"
       "201501011205,B,1,1250,0_4 \r\n"
       "201501011230,B,0,0,0_5 \r\n",
       "201501020000",
       "3425,201501011230,B",
       "3525,201501011200,M"},
      {"20150131",
       {
           {"201501310700", 3, "Calculate_Metro_On_Standard", 1050, 988250},
           {"201501310720", 1, "Calculate_Metro_Off_Standard", 200, 988050},
           {"201501310730", 0, "Calculate_Bus_On_Transfer", 0, 988050},
           {"201501311140", 0, "Calculate_Bus_Off_Transfered", 100, 987950},
           {"201501311150", 1, "Calculate_Metro_On_Transfer", 0, 987950},
           {"201501311230", 2, "Calculate_Metro_Off_Transfered", 300, 987650},
           {"201501311500", 0, "Calculate_Bus_On_Standard", 1050, 986600},
           {"201501311520", 5, "Calculate_Metro_On_Unchecked3", 1050, 985550},
           {"201501311550", 1, "Calculate_Metro_Off_Standard", 0, 985550},
           {"201501312350", 0, "Calculate_Bus_On_Standard", 1050, 984500},
       },
       "201501310700,M,1,1050,3_1 \r\n"
       "201501310720,M,0,200,1_1 \r\n"
       "201501310730,B,1,0,0_1 \r\n"
       "201501311140,B,0,100,0_2 \r\n"
       "201501311150,M,1,0,1_2 \r\n"
       "201501311230,M,0,300,2_1 \r\n"
       "201501311500,B,1,1050,0_3 \r\n"
       "201501311520,M,1,1050,5_1 \r\n"
       "201501311550,M,0,0,1_3 \r\n"
       "201501312350,B,1,1050,0_4 \r\n",
       "201502010000",
       "2606,201501312350,B",
       "2194,201501311550,M"},
      {"20150201",
       {
           {"201502010020", 0, "Calculate_Bus_On_Unchecked3", 1750, 982750},
           {"201502010030", 3, "Calculate_Metro_On_Unchecked", 1750, 981000},
           {"201502010050", 4, "Calculate_Metro_Off_Standard", 0, 981000},
       },
       "201502010020,B,1,1750,0_1 \r\n"
       "201502010030,M,1,1750,3_1 \r\n"
       "201502010050,M,0,0,4_1 \r\n",
       "201502020000",
       "1750,201502010020,B",
       "1750,201502010050,M"},
  };
  return kDays;
}

// The card log after all four days: the terminal logs' lines with the
// balance after each tag in place of the fee.
const char* const kCard_Log =
    "201412310800,B,1,998950,0_1 \r\n"
    "201412310820,B,0,998950,0_2 \r\n"
    "201412310830,M,1,998950,1_1 \r\n"
    "201412310850,M,0,998350,3_1 \r\n"
    "201412311800,M,1,997300,2_1 \r\n"
    "201412311820,M,0,997300,1_2 \r\n"
    "201412312355,M,1,996250,4_1 \r\n"
    "201501010010,B,1,994600,0_1 \r\n"
    "201501010040,B,0,994600,0_2 \r\n"
    "201501010900,M,1,993550,5_1 \r\n"
    "201501010920,M,0,993550,1_1 \r\n"
    "201501010930,B,1,993550,0_3 \r\n"
    "201501011000,M,1,991800,2_1 \r\n"
    "201501011030,M,0,991600,4_1 \r\n"
    "201501011200,M,1,990550,4_2 \r\n"
    "201501011205,B,1,989300,0_4 \r\n"
    "201501011230,B,0,989300,0_5 \r\n"
    "201501310700,M,1,988250,3_1 \r\n"
    "201501310720,M,0,988050,1_1 \r\n"
    "201501310730,B,1,988050,0_1 \r\n"
    "201501311140,B,0,987950,0_2 \r\n"
    "201501311150,M,1,987950,1_2 \r\n"
    "201501311230,M,0,987650,2_1 \r\n"
    "201501311500,B,1,986600,0_3 \r\n"
    "201501311520,M,1,985550,5_1 \r\n"
    "201501311550,M,0,985550,1_3 \r\n"
    "201501312350,B,1,984500,0_4 \r\n"
    "201502010020,B,1,982750,0_1 \r\n"
    "201502010030,M,1,981000,3_1 \r\n"
    "201502010050,M,0,981000,4_1 \r\n";

test_support::Run_Result run_Tag(const std::string& dir, const char* clock, e2e::Place place) {
  e2e::set_Clock(dir, clock);
  return test_support::run_Program(TERMINAL_BIN, {.dir = dir, .input = e2e::menu_Input(place)});
}

// The settlement server running in `dir`, its console kept elsewhere so
// that the directory holds the system's files only.
class Server {
 public:
  explicit Server(const std::string& dir) : dir_(dir) { start(); }
  void start() {
    process_ = std::make_unique<test_support::Background_Process>(SERVER_BIN, dir_, console_.file("server.txt"));
    ASSERT_TRUE(test_support::wait_For_File(dir_ + "/OK.txt", 10s)) << read_File(console_.file("server.txt"));
  }
  void stop() { process_.reset(); }
  std::string console() const { return read_File(console_.file("server.txt")); }

 private:
  std::string dir_;
  test_support::Temp_Dir console_;
  std::unique_ptr<test_support::Background_Process> process_;
};

// A tag at a terminal whose OK.txt is missing: the warning box is the
// terminal's last output, it ends with status 0 and both logs stay as they
// were.
void expect_Gate_Stops(const std::string& dir, const char* clock, e2e::Place place, const char* rule) {
  std::string card_Before = read_File(dir + "/Card_Data.txt");
  std::string log_Name = dir + "/Terminal_Data_" + std::string(clock, 8) + ".txt";
  std::string log_Before = test_support::file_Exists(log_Name) ? read_File(log_Name) : "";
  test_support::Run_Result run = run_Tag(dir, clock, place);
  EXPECT_EQ(run.exit_Status, 0);
  EXPECT_EQ(run.out, e2e::pass_Head(place, clock, rule) + e2e::kWarning_Box);
  EXPECT_EQ(read_File(dir + "/Card_Data.txt"), card_Before);
  EXPECT_EQ(read_File(log_Name), log_Before);
}

TEST(Both_Programs, Four_Days_Of_Tags_Are_Settled_Each_Midnight) {
  test_support::Temp_Dir work;
  const std::string& dir = work.path();

  // Before the server has ever run there is no OK.txt: the first tag, a new
  // card boarding the bus, is stopped at the gate. The day's log has been
  // created, empty, by the terminal's count of the day; no card log exists.
  expect_Gate_Stops(dir, "201412310700", 0, "Calculate_Bus_On_Standard");
  EXPECT_EQ(read_File(dir + "/Card_Data.txt"), "<missing>");
  EXPECT_EQ(read_File(dir + "/Terminal_Data_20141231.txt"), "");

  Server server(dir);
  for (const Day& day : days()) {
    SCOPED_TRACE(day.date);
    for (const Tag_Step& step : day.tags) {
      SCOPED_TRACE(step.clock);
      if (std::string(step.clock) == "201501010900") {
        // The server is stopped and its marker removed: the tag is stopped
        // at the gate. Once the server runs again the same tag goes through.
        server.stop();
        ASSERT_EQ(::remove((dir + "/OK.txt").c_str()), 0);
        expect_Gate_Stops(dir, step.clock, step.place, step.rule);
        server.start();
      }
      test_support::Run_Result run = run_Tag(dir, step.clock, step.place);
      EXPECT_EQ(run.exit_Status, 0);
      EXPECT_EQ(run.out, e2e::accepted_Pass(step.place, step.clock, step.rule, step.fee, step.balance));
    }
    EXPECT_EQ(read_File(dir + "/Terminal_Data_" + day.date + ".txt"), day.terminal_Log);

    // Hold the clock at midnight until the day's settlement is there.
    e2e::set_Clock(dir, day.next_Midnight);
    EXPECT_TRUE(e2e::wait_For_Settlement(dir, day.date, day.settled_Bus, day.settled_Metro, 20s)) << server.console();
    EXPECT_EQ(read_File(dir + "/Settled_Bus_Fee_" + day.date + ".txt"), day.settled_Bus);
    EXPECT_EQ(read_File(dir + "/Settled_Metro_Fee_" + day.date + ".txt"), day.settled_Metro);
  }
  server.stop();

  EXPECT_EQ(read_File(dir + "/Card_Data.txt"), kCard_Log);
  EXPECT_EQ(read_File(dir + "/OK.txt"), "");
  // Nothing else: no temporary file left behind, no day settled twice under
  // another name.
  EXPECT_EQ(test_support::list_Dir(dir), (std::vector<std::string>{
                                             ".settlement_server.lock",
                                             "Card_Data.journal",
                                             "Card_Data.txt",
                                             "Clock.txt",
                                             "OK.txt",
                                             "Settled_Bus_Fee_20141231.txt",
                                             "Settled_Bus_Fee_20150101.txt",
                                             "Settled_Bus_Fee_20150131.txt",
                                             "Settled_Bus_Fee_20150201.txt",
                                             "Settled_Metro_Fee_20141231.txt",
                                             "Settled_Metro_Fee_20150101.txt",
                                             "Settled_Metro_Fee_20150131.txt",
                                             "Settled_Metro_Fee_20150201.txt",
                                             "Terminal_Data_20141231.txt",
                                             "Terminal_Data_20150101.txt",
                                             "Terminal_Data_20150131.txt",
                                             "Terminal_Data_20150201.txt",
                                         }));
}

// The soak and the apportioning tests compare the server with the tests'
// reference settlement (Reference_Settlement.h); the reference itself is
// held to days worked out by hand (the four days above
// and the walk-through of a bus ride, a metro transfer and a later ride).
TEST(Reference_Settlement, Matches_Days_Worked_Out_By_Hand) {
  struct Case {
    const char* name;
    std::vector<e2e::Logged_Tag> tags;
    const char* bus;
    const char* metro;
  };
  const std::vector<Case> cases = {
      {"bus ride, metro transfer, metro ride",
       {{"201412120800", 'B', 1, 1050},
        {"201412120820", 'B', 0, 0},
        {"201412120830", 'M', 1, 0},
        {"201412120850", 'M', 0, 600},
        {"201412121800", 'M', 1, 1050},
        {"201412121820", 'M', 0, 0}},
       "641,201412120820,B",
       "2058,201412121820,M"},
      {"no tags", {}, "0,,B", "0,,M"},
      {"a day beginning with an alighting",
       {{"201412120700", 'M', 0, 200}, {"201412120800", 'B', 1, 1050}, {"201412120820", 'B', 0, 0}},
       "1050,201412120820,B",
       "200,201412120700,M"},
      {"a record that is neither boarding nor alighting",
       {{"201412120800", 'B', 1, 1050}, {"201412120810", 'M', 2, 500}, {"201412120820", 'B', 0, 0}},
       "1050,201412120820,B",
       "0,,M"},
  };
  for (const Case& c : cases) {
    e2e::Settlement settled = e2e::reference_Settlement(c.tags);
    EXPECT_EQ(e2e::bus_File_Content(settled), c.bus) << c.name;
    EXPECT_EQ(e2e::metro_File_Content(settled), c.metro) << c.name;
  }
  // The four days of the test above, read back from their logs by hand.
  const std::vector<std::vector<e2e::Logged_Tag>> logged = {
      {{"201412310800", 'B', 1, 1050},
       {"201412310820", 'B', 0, 0},
       {"201412310830", 'M', 1, 0},
       {"201412310850", 'M', 0, 600},
       {"201412311800", 'M', 1, 1050},
       {"201412311820", 'M', 0, 0},
       {"201412312355", 'M', 1, 1050}},
      {{"201501010010", 'B', 1, 1650},
       {"201501010040", 'B', 0, 0},
       {"201501010900", 'M', 1, 1050},
       {"201501010920", 'M', 0, 0},
       {"201501010930", 'B', 1, 0},
       {"201501011000", 'M', 1, 1750},
       {"201501011030", 'M', 0, 200},
       {"201501011200", 'M', 1, 1050},
       {"201501011205", 'B', 1, 1250},
       {"201501011230", 'B', 0, 0}},
      {{"201501310700", 'M', 1, 1050},
       {"201501310720", 'M', 0, 200},
       {"201501310730", 'B', 1, 0},
       {"201501311140", 'B', 0, 100},
       {"201501311150", 'M', 1, 0},
       {"201501311230", 'M', 0, 300},
       {"201501311500", 'B', 1, 1050},
       {"201501311520", 'M', 1, 1050},
       {"201501311550", 'M', 0, 0},
       {"201501312350", 'B', 1, 1050}},
      {{"201502010020", 'B', 1, 1750}, {"201502010030", 'M', 1, 1750}, {"201502010050", 'M', 0, 0}},
  };
  for (std::size_t i = 0; i < logged.size(); ++i) {
    e2e::Settlement settled = e2e::reference_Settlement(logged[i]);
    EXPECT_EQ(e2e::bus_File_Content(settled), days()[i].settled_Bus) << days()[i].date;
    EXPECT_EQ(e2e::metro_File_Content(settled), days()[i].settled_Metro) << days()[i].date;
  }
}

}  // namespace
