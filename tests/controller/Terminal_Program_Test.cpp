// The real terminal program, run in a fresh directory and fed its tags
// through standard input. Each step sets the clock (and the marker, the
// card log or the permissions where it says so), runs the program until its
// input ends, and compares its whole console output and the whole content
// of every log in the directory with bytes written out by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Console_Texts.h"
#include "Expected_Bytes.h"
#include "Test_Support.h"

namespace {

using expected::shown;
using expected::trip_Line;
using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;

using console_text::kFirst_Menu;
using console_text::kPass_End;
using console_text::kStation_Menu;
const std::string kDay_12 = "Terminal_Data_20141212.txt";
const std::string kDay_13 = "Terminal_Data_20141213.txt";
const std::string kNo_Clock = "<no clock>";

// The console lines of a tag before the controller: the menus for the
// terminal (0 the bus, 1 to 5 a station), the clock as it was read and the
// rule's trace.
std::string tag_Start(int terminal, const std::string& clock_Read, const std::string& rule) {
  std::string menus = terminal == 0 ? kFirst_Menu : kFirst_Menu + kStation_Menu;
  return menus + "<CLOCK: " + clock_Read + " >> \n" + "\n TYPE: <<" + rule + ">> \n";
}

// A whole accepted pass; `echo` is the daily log's name for the bus, empty
// for a station.
std::string accepted(int terminal, const std::string& clock_Read, const std::string& rule, int fee, int balance,
                     const std::string& echo) {
  return tag_Start(terminal, clock_Read, rule) + shown(fee, balance) + echo + kPass_End;
}

std::string refused(int terminal, const std::string& clock_Read, const std::string& rule) {
  return tag_Start(terminal, clock_Read, rule) + expected::kRefused + kPass_End;
}

// A pass whose clock could not be read.
std::string clock_Error_Pass(int terminal) {
  return (terminal == 0 ? kFirst_Menu : kFirst_Menu + kStation_Menu) + expected::kClock_Error + kPass_End;
}

struct Step {
  const char* name;
  std::string clock;                              // content of Clock.txt, or kNo_Clock to remove it
  std::string input;                              // the whole standard input
  std::string output;                             // the whole expected standard output
  std::string card_Log;                           // Card_Data.txt afterwards ("<missing>" when absent)
  std::map<std::string, std::string> daily_Logs;  // every Terminal_Data_*.txt afterwards
};

// How a step's directory and run differ from the usual: a card log written
// by hand before the run, OK.txt missing, the unprivileged user.
struct Step_Setup {
  std::optional<std::string> card_Log_Before;
  bool marker = true;
  bool unprivileged = false;
};

Step_Setup card_Log_Before(const std::string& bytes) {
  Step_Setup setup;
  setup.card_Log_Before = bytes;
  return setup;
}

Step_Setup without_Marker(const std::string& card_Log) {
  Step_Setup setup = card_Log_Before(card_Log);
  setup.marker = false;
  return setup;
}

Step_Setup as_Unprivileged() {
  Step_Setup setup;
  setup.unprivileged = true;
  return setup;
}

// One directory in which the steps of a scenario run one after the other.
class Terminal_Program : public ::testing::Test {
 protected:
  void run(const Step& step, const Step_Setup& setup = Step_Setup()) {
    SCOPED_TRACE(step.name);
    if (step.clock == kNo_Clock) {
      std::remove(dir_.file("Clock.txt").c_str());
    } else {
      write_File(dir_.file("Clock.txt"), step.clock);
    }
    if (setup.card_Log_Before) write_File(dir_.file("Card_Data.txt"), *setup.card_Log_Before);
    if (setup.marker) {
      write_File(dir_.file("OK.txt"), "");
    } else {
      std::remove(dir_.file("OK.txt").c_str());
    }
    test_support::Run_Options options;
    options.dir = dir_.path();
    options.input = step.input;
    if (setup.unprivileged) {
      options.uid = test_support::unprivileged_Uid();
      options.gid = test_support::unprivileged_Gid();
    }
    test_support::Run_Result result = test_support::run_Program(TERMINAL_BIN, options);
    EXPECT_EQ(result.exit_Status, 0);
    EXPECT_FALSE(result.timed_Out);
    EXPECT_EQ(result.out, step.output);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_File(dir_.file("Card_Data.txt")), step.card_Log);
    EXPECT_EQ(daily_Logs(), step.daily_Logs);
  }

  std::map<std::string, std::string> daily_Logs() const {
    std::map<std::string, std::string> logs;
    for (const std::string& name : test_support::list_Dir(dir_.path())) {
      if (name.rfind("Terminal_Data_", 0) == 0) logs[name] = read_File(dir_.file(name));
    }
    return logs;
  }

  Temp_Dir dir_;
};

const std::string kMissing = "<missing>";

TEST_F(Terminal_Program, ADayOfBusAndMetroTransfersThenANewDate) {
  std::string card, day_12, day_13;

  card += trip_Line("201412120830", 'B', 1, 998950, '0', 1);
  day_12 += trip_Line("201412120830", 'B', 1, 1050, '0', 1);
  run({"new card boards the bus",
       "201412120830",
       "2\n",
       accepted(0, "201412120830", "Calculate_Bus_On_Standard", 1050, 998950, kDay_12) + kFirst_Menu,
       card,
       {{kDay_12, day_12}}});

  card += trip_Line("201412120900", 'B', 0, 998950, '0', 2);
  day_12 += trip_Line("201412120900", 'B', 0, 0, '0', 2);
  run({"alights from the bus",
       "201412120900",
       "2\n",
       accepted(0, "201412120900", "Calculate_Bus_Off_Standard", 0, 998950, kDay_12) + kFirst_Menu,
       card,
       {{kDay_12, day_12}}});

  card += trip_Line("201412120930", 'M', 1, 998950, '1', 1);
  day_12 += trip_Line("201412120930", 'M', 1, 0, '1', 1);
  run({"transfers to the metro at station 1",
       "201412120930",
       "1\n1\n",
       accepted(1, "201412120930", "Calculate_Metro_On_Transfer", 0, 998950, "") + kFirst_Menu,
       card,
       {{kDay_12, day_12}}});

  // Three stations apart after a transfer boarding: two steps of 300.
  card += trip_Line("201412121000", 'M', 0, 998350, '4', 1);
  day_12 += trip_Line("201412121000", 'M', 0, 600, '4', 1);
  run({"alights at station 4 with the transfer supplement",
       "201412121000",
       "1 4\n",
       accepted(4, "201412121000", "Calculate_Metro_Off_Transfered", 600, 998350, "") + kFirst_Menu,
       card,
       {{kDay_12, day_12}}});

  card += trip_Line("201412121100", 'B', 1, 998350, '0', 3);
  day_12 += trip_Line("201412121100", 'B', 1, 0, '0', 3);
  run({"transfers to the bus",
       "201412121100",
       "2\n",
       accepted(0, "201412121100", "Calculate_Bus_On_Transfer", 0, 998350, kDay_12) + kFirst_Menu,
       card,
       {{kDay_12, day_12}}});

  // 11:00 to 15:00 is one full 240 minutes: a supplement of 100.
  card += trip_Line("201412121500", 'B', 0, 998250, '0', 4);
  day_12 += trip_Line("201412121500", 'B', 0, 100, '0', 4);
  run({"alights from the bus with the time supplement",
       "201412121500",
       "2\n",
       accepted(0, "201412121500", "Calculate_Bus_Off_Transfered", 100, 998250, kDay_12) + kFirst_Menu,
       card,
       {{kDay_12, day_12}}});

  // 121 minutes after the bus: no transfer. Then the bus is tagged while the
  // card is still on board of the metro: a missed tag-off.
  card += trip_Line("201412121701", 'M', 1, 997200, '2', 1);
  card += trip_Line("201412121701", 'B', 1, 995950, '0', 5);
  day_12 += trip_Line("201412121701", 'M', 1, 1050, '2', 1);
  day_12 += trip_Line("201412121701", 'B', 1, 1250, '0', 5);
  run({"boards at station 2 and misses the tag-off",
       "201412121701",
       "1 2\n2\n",
       accepted(2, "201412121701", "Calculate_Metro_On_Standard", 1050, 997200, "") +
           accepted(0, "201412121701", "Calculate_Bus_On_Unchecked2", 1250, 995950, kDay_12) + kFirst_Menu,
       card,
       {{kDay_12, day_12}}});

  // A new date: the counts start again in the new daily log, the card log
  // goes on. What follows the clock's 12 digits is echoed as read (at most
  // 13 characters) but stored nowhere.
  card += trip_Line("201412130800", 'M', 1, 994200, '1', 1);
  day_13 += trip_Line("201412130800", 'M', 1, 1750, '1', 1);
  run({"still on board from yesterday at station 1",
       "201412130800\n",
       "1 1\n",
       accepted(1, "201412130800\n", "Calculate_Metro_On_Unchecked", 1750, 994200, "") + kFirst_Menu,
       card,
       {{kDay_12, day_12}, {kDay_13, day_13}}});

  card += trip_Line("201412130830", 'M', 0, 994000, '3', 1);
  day_13 += trip_Line("201412130830", 'M', 0, 200, '3', 1);
  run({"alights at station 3",
       "201412130830\r\n",
       "1 3\n",
       accepted(3, "201412130830\r", "Calculate_Metro_Off_Standard", 200, 994000, "") + kFirst_Menu,
       card,
       {{kDay_12, day_12}, {kDay_13, day_13}}});

  card += trip_Line("201412130900", 'B', 1, 994000, '0', 1);
  day_13 += trip_Line("201412130900", 'B', 1, 0, '0', 1);
  run({"the bus's count restarts on the new date",
       "201412130900",
       "2\n",
       accepted(0, "201412130900", "Calculate_Bus_On_Transfer", 0, 994000, kDay_13) + kFirst_Menu,
       card,
       {{kDay_12, day_12}, {kDay_13, day_13}}});

  run({"short clock",
       "2014121309",
       "2\n",
       clock_Error_Pass(0) + kFirst_Menu,
       card,
       {{kDay_12, day_12}, {kDay_13, day_13}}});
  run({"no clock",
       kNo_Clock,
       "1 5\n2\n",
       clock_Error_Pass(5) + clock_Error_Pass(0) + kFirst_Menu,
       card,
       {{kDay_12, day_12}, {kDay_13, day_13}}});
}

TEST_F(Terminal_Program, NewCardAtAStationAndCountsPerTerminal) {
  std::string card, day_12;

  card += trip_Line("201412120830", 'M', 1, 998950, '2', 1);
  day_12 += trip_Line("201412120830", 'M', 1, 1050, '2', 1);
  run({"new card boards at station 2",
       "201412120830",
       "1 2\n",
       accepted(2, "201412120830", "Calculate_Metro_On_Standard", 1050, 998950, "") + kFirst_Menu,
       card,
       {{kDay_12, day_12}}});

  // Three stations apart on a standard leg: one step of 200.
  card += trip_Line("201412120900", 'M', 0, 998750, '5', 1);
  day_12 += trip_Line("201412120900", 'M', 0, 200, '5', 1);
  card += trip_Line("201412120900", 'M', 1, 997700, '2', 2);
  day_12 += trip_Line("201412120900", 'M', 1, 1050, '2', 2);
  run({"station 5 in between does not change station 2's count",
       "201412120900",
       "1 5\n1 2\n",
       accepted(5, "201412120900", "Calculate_Metro_Off_Standard", 200, 998750, "") +
           accepted(2, "201412120900", "Calculate_Metro_On_Standard", 1050, 997700, "") + kFirst_Menu,
       card,
       {{kDay_12, day_12}}});
}

TEST_F(Terminal_Program, EachRefusalThresholdOnBothSides) {
  std::string day_12;
  // Last tagged the day before, so the bus charges the standard fare.
  const std::string yesterday_1049 = trip_Line("201412110800", 'B', 0, 1049, '0', 1);
  const std::string yesterday_1050 = trip_Line("201412110800", 'B', 0, 1050, '0', 1);
  // Alighted half an hour ago, so the next boarding of the other
  // transportation is a free transfer.
  const std::string off_Bus_600 = trip_Line("201412120800", 'B', 0, 600, '0', 1);
  const std::string off_Bus_601 = trip_Line("201412120800", 'B', 0, 601, '0', 1);
  const std::string off_Metro_700 = trip_Line("201412120800", 'M', 0, 700, '3', 1);
  const std::string off_Metro_701 = trip_Line("201412120800", 'M', 0, 701, '3', 1);

  run({"remaining -1 is refused; the day's log exists, empty",
       "201412120830",
       "2\n",
       refused(0, "201412120830", "Calculate_Bus_On_Standard") + kFirst_Menu,
       yesterday_1049,
       {{kDay_12, ""}}},
      card_Log_Before(yesterday_1049));

  day_12 += trip_Line("201412120830", 'B', 1, 1050, '0', 1);
  run({"remaining 0 is accepted",
       "201412120830",
       "2\n",
       accepted(0, "201412120830", "Calculate_Bus_On_Standard", 1050, 0, kDay_12) + kFirst_Menu,
       yesterday_1050 + trip_Line("201412120830", 'B', 1, 0, '0', 1),
       {{kDay_12, day_12}}},
      card_Log_Before(yesterday_1050));

  run({"metro transfer with 600 is refused",
       "201412120830",
       "1 1\n",
       refused(1, "201412120830", "Calculate_Metro_On_Transfer") + kFirst_Menu,
       off_Bus_600,
       {{kDay_12, day_12}}},
      card_Log_Before(off_Bus_600));

  day_12 += trip_Line("201412120830", 'M', 1, 0, '1', 1);
  run({"metro transfer with 601 is accepted",
       "201412120830",
       "1 1\n",
       accepted(1, "201412120830", "Calculate_Metro_On_Transfer", 0, 601, "") + kFirst_Menu,
       off_Bus_601 + trip_Line("201412120830", 'M', 1, 601, '1', 1),
       {{kDay_12, day_12}}},
      card_Log_Before(off_Bus_601));

  run({"bus transfer with 700 is refused",
       "201412120830",
       "2\n",
       refused(0, "201412120830", "Calculate_Bus_On_Transfer") + kFirst_Menu,
       off_Metro_700,
       {{kDay_12, day_12}}},
      card_Log_Before(off_Metro_700));

  day_12 += trip_Line("201412120830", 'B', 1, 0, '0', 2);
  run({"bus transfer with 701 is accepted",
       "201412120830",
       "2\n",
       accepted(0, "201412120830", "Calculate_Bus_On_Transfer", 0, 701, kDay_12) + kFirst_Menu,
       off_Metro_701 + trip_Line("201412120830", 'B', 1, 701, '0', 2),
       {{kDay_12, day_12}}},
      card_Log_Before(off_Metro_701));
}

TEST_F(Terminal_Program, MissingMarkerShowsTheBoxAndEndsWithStatusZero) {
  const std::string card = trip_Line("201412120800", 'B', 0, 1049, '0', 1);
  // The refused bus tag does not consult the marker and the terminal goes
  // on; the accepted transfer at station 1 meets the missing marker.
  Step step{"refused tag, then an accepted one without the marker",
            "201412120830",
            "2\n1 1\n2\n",
            refused(0, "201412120830", "Calculate_Bus_On_Standard") +
                tag_Start(1, "201412120830", "Calculate_Metro_On_Transfer") + expected::warning_Box(),
            card,
            {{kDay_12, ""}}};
  run(step, without_Marker(card));

  run({"the same tag once the marker is back",
       "201412120830",
       "1 1\n",
       accepted(1, "201412120830", "Calculate_Metro_On_Transfer", 0, 1049, "") + kFirst_Menu,
       card + trip_Line("201412120830", 'M', 1, 1049, '1', 1),
       {{kDay_12, trip_Line("201412120830", 'M', 1, 0, '1', 1)}}});
}

// Logs that the terminal may not write. The program runs as the
// unprivileged user, since the suite runs as root, which writes any file.
// A tag is recorded in both logs or in neither: a card line that cannot be
// written leaves the day's log alone, and a day's line that cannot be
// written takes the card line back.
TEST_F(Terminal_Program, UnwritableLogsAreReportedAndLeftAsTheyWere) {
  const std::string card = trip_Line("201412110800", 'B', 0, 5000, '0', 1);
  Step read_Only{"read-only card log",
                 "201412120830",
                 "2\n",
                 tag_Start(0, "201412120830", "Calculate_Bus_On_Standard") + shown(1050, 3950) +
                     expected::kCard_Log_Error + kPass_End + kFirst_Menu,
                 card,
                 {{kDay_12, ""}}};
  write_File(dir_.file("Card_Data.txt"), card);  // root's, read only for the user
  run(read_Only, as_Unprivileged());

  // The directory may no longer be written: the new day's log can be
  // neither created nor written; the card log, now the user's, could be.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  test_support::give_To_Unprivileged(dir_.file("Card_Data.txt"));
  Step no_Daily_Bus{"daily log cannot be created, bus",
                    "201412130830",
                    "2\n",
                    kFirst_Menu + "<CLOCK: 201412130830 >> \n" + expected::log_Error(kDay_13) +
                        "\n TYPE: <<Calculate_Bus_On_Standard>> \n" + shown(1050, 3950) + kDay_13 +
                        expected::log_Error(kDay_13) + kPass_End + kFirst_Menu,
                    card,
                    {{kDay_12, ""}}};
  run(no_Daily_Bus, as_Unprivileged());

  // The bus tag was taken back: the card is still off board.
  Step no_Daily_Metro{"daily log cannot be created, station",
                      "201412130900",
                      "1 2\n",
                      kFirst_Menu + kStation_Menu + "<CLOCK: 201412130900 >> \n" + expected::log_Error(kDay_13) +
                          "\n TYPE: <<Calculate_Metro_On_Standard>> \n" + shown(1050, 3950) +
                          expected::log_Error(kDay_13) + kPass_End + kFirst_Menu,
                      card,
                      {{kDay_12, ""}}};
  run(no_Daily_Metro, as_Unprivileged());
}

}  // namespace
