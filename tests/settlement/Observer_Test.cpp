// The settlement told to a watcher: every kept, skipped and ignored line
// with its number, every closing with its direct credit, its entries and
// their shares, in the order of the work (each closing right after the
// line that makes it); and the day settled by its log's name without
// touching the date global.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Settlement_Fixture.h"
#include "Settlement_Observer.h"

namespace {

using namespace settlement_test;
using test_support::write_File;

constexpr const char* kLog = "Terminal_Data_20141212.txt";

// Writes every call down as one line of text.
struct Event_Recorder final : Settlement_Observer {
  std::vector<std::string> events;

  void kept_Line(std::int64_t line, const Converted_Data& record) override {
    events.push_back("kept " + std::to_string(line) + " " + std::string(record.time + 8, 4) + " " + record.Terminal_ID +
                     "_" + std::to_string(record.count));
  }
  void skipped_Line(std::int64_t line) override { events.push_back("skipped " + std::to_string(line)); }
  void log_Not_Opened() override { events.push_back("not opened"); }
  void read_Failed() override { events.push_back("read failed"); }
  void ignored_Tag(std::int64_t line, const Extracted_Data&) override {
    events.push_back("ignored " + std::to_string(line));
  }
  void closing_Begin(Closing_Kind kind) override {
    static const char* const kNames[] = {"standard", "surcharged", "end_of_day"};
    static_assert(std::size(kNames) == kClosing_Kinds, "one name per closing kind");
    events.push_back(std::string("begin ") + kNames[static_cast<int>(kind)]);
  }
  void direct_Credit(std::int64_t line, const Extracted_Data& tag) override {
    events.push_back("direct " + std::to_string(line) + " " + tag.transportation + " " + std::to_string(tag.fee));
  }
  void entry(const Settlement_Entry& e) override {
    events.push_back(std::string(e.kind == Entry_Kind::Pair ? "pair " : "single ") + e.letter + " " +
                     std::to_string(e.first_Line) + "-" + std::to_string(e.last_Line) + " w" +
                     std::to_string(e.weight) + " p" + std::to_string(e.paid) + " s" + std::to_string(e.share));
  }
  void closing_End(std::int64_t z, std::int64_t y, std::int64_t loss) override {
    events.push_back("end z" + std::to_string(z) + " y" + std::to_string(y) + " loss" + std::to_string(loss));
  }
};

using Observed = In_Temp_Dir;

// The six-tag worked day: 1008 + 641 of 1650 at 18:00 (one unit lost),
// then 1050 to the metro at the end of the day.
TEST_F(Observed, WorkedDayIsToldStepByStep) {
  write_File(file(kLog),
             lines({tag_Line("0800", 'B', 1, 1050), tag_Line("0820", 'B', 0, 0), tag_Line("0830", 'M', 1, 0),
                    tag_Line("0850", 'M', 0, 600), tag_Line("1800", 'M', 1, 1050), tag_Line("1820", 'M', 0, 0)}));
  Event_Recorder recorder;
  Log_Status status = Log_Status::Read_Failed;
  std::unique_ptr<Settled_Fee> sf = settle_Log(kLog, out_.get(), sleeper_.function(), &recorder, &status);
  EXPECT_EQ(status, Log_Status::Read);
  const std::vector<std::string> expected = {
      "kept 1 0800 0_1",
      "kept 2 0820 0_1",
      "kept 3 0830 0_1",
      "kept 4 0850 0_1",
      // The 18:00 boarding closes the journey of the lines before it.
      "kept 5 1800 0_1",
      "begin standard",
      "pair M 3-4 w1650 p600 s1008",
      "pair B 1-2 w1050 p1050 s641",
      "end z1650 y2700 loss1",
      // The last line, then the end of the day.
      "kept 6 1820 0_1",
      "begin end_of_day",
      "pair M 5-6 w1050 p1050 s1050",
      "end z1050 y1050 loss0",
  };
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(sf->settled_Bus_Fee, 641);
  EXPECT_EQ(sf->settled_Metro_Fee, 2058);
  EXPECT_EQ(out_.text(), "");
}

// Skipped and ignored lines keep the numbering of the physical lines; a
// day that begins with an alighting credits it directly; a missed tag-off
// makes a single entry at the surcharged boarding.
TEST_F(Observed, LineNumbersSurviveSkippedAndIgnoredLines) {
  write_File(file(kLog),
             lines({"garbage\n", tag_Line("0600", 'M', 0, 200), tag_Line("0610", 'M', 2, 0),
                    tag_Line("0800", 'B', 1, 1050), "\n", tag_Line("0820", 'B', 0, 0), tag_Line("0900", 'M', 1, 1050),
                    tag_Line("1000", 'B', 1, 1650), tag_Line("1020", 'B', 0, 0)}));
  Event_Recorder recorder;
  std::unique_ptr<Settled_Fee> sf = settle_Log(kLog, out_.get(), sleeper_.function(), &recorder);
  const std::vector<std::string> expected = {
      "skipped 1",
      "kept 2 0600 0_1",
      // 0610 has on-board flag 2.
      "kept 3 0610 0_1",
      "ignored 3",
      // 0800: one pending tag, the 200 of line 2 credited directly.
      "kept 4 0800 0_1",
      "begin standard",
      "direct 2 M 200",
      "end z0 y0 loss0",
      "skipped 5",
      "kept 6 0820 0_1",
      // 0900: the bus pair of lines 4 and 6.
      "kept 7 0900 0_1",
      "begin standard",
      "pair B 4-6 w1050 p1050 s1050",
      "end z1050 y1050 loss0",
      // 1000 at 1650: the 0900 boarding was never tagged off.
      "kept 8 1000 0_1",
      "begin surcharged",
      "single M 7-7 w1050 p1050 s1050",
      "end z1050 y1050 loss0",
      "kept 9 1020 0_1",
      "begin end_of_day",
      "pair B 8-9 w1650 p1650 s1650",
      "end z1650 y1650 loss0",
  };
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(sf->settled_Bus_Fee, 2700);
  EXPECT_EQ(sf->settled_Metro_Fee, 1250);
  EXPECT_EQ(out_.text(), "SKIPPED LINE : 1\nSKIPPED LINE : 5\n");
}

// Settling by name leaves the date global alone; a missing log gives the
// loader's lines, its pause and an empty day, and the watcher hears of it.
TEST_F(Observed, MissingLogByNameLeavesTheDateAlone) {
  set_Time_Txt("20141213");
  Event_Recorder recorder;
  Log_Status status = Log_Status::Read;
  std::unique_ptr<Settled_Fee> sf = settle_Log(kLog, out_.get(), sleeper_.function(), &recorder, &status);
  EXPECT_EQ(status, Log_Status::Missing);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"not opened"});
  EXPECT_EQ(out_.text(), "ERROR 02\nFILE NOT FOUND : Terminal_Data.txt\n");
  EXPECT_EQ(sleeper_.slept, std::vector<int>{5000});
  EXPECT_EQ(std::strcmp(time_txt, "20141213"), 0);
  EXPECT_EQ(sf->settled_Bus_Fee, 0);
  EXPECT_EQ(sf->settled_Metro_Fee, 0);
}

// A log that is there but cannot be read as a file settles no tags and
// says so; the console lines are those of a missing log.
TEST_F(Observed, DirectoryInPlaceOfTheLogIsUnreadable) {
  ASSERT_EQ(::mkdir(file(kLog).c_str(), 0755), 0);
  Event_Recorder recorder;
  Log_Status status = Log_Status::Read;
  std::unique_ptr<Settled_Fee> sf = settle_Log(kLog, out_.get(), sleeper_.function(), &recorder, &status);
  EXPECT_EQ(status, Log_Status::Unreadable);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"read failed"});
  EXPECT_EQ(out_.text(), "ERROR 05\nREAD ERROR : Terminal_Data_20141212.txt\n");
  EXPECT_EQ(sf->settled_Bus_Fee, 0);
  EXPECT_EQ(sf->settled_Metro_Fee, 0);
}

// The server's settlement and the watched one by name agree on a day with
// every kind of line, and the server's console lines are as before.
TEST_F(Observed, ServerSettlementIsTheWatchedOne) {
  std::string log = lines({"x\n", tag_Line("0600", 'M', 0, 200), tag_Line("0800", 'B', 1, 1050),
                           tag_Line("0820", 'B', 0, 0), tag_Line("0830", 'M', 1, 0), tag_Line("0850", 'M', 0, 600),
                           tag_Line("0900", 'X', 0, 50), tag_Line("1000", 'B', 1, 1250)});
  write_File(file(kLog), log);
  set_Time_Txt("20141213");
  std::unique_ptr<Settled_Fee> server = Settlement_Starting_Process(out_.get(), sleeper_.function());
  EXPECT_EQ(out_.text(), "SSP\nData Interface\nSKIPPED LINE : 1\n");
  EXPECT_EQ(std::strcmp(time_txt, "20141212\n"), 0);
  Event_Recorder recorder;
  std::unique_ptr<Settled_Fee> watched = settle_Log(kLog, out_.get(), sleeper_.function(), &recorder);
  EXPECT_EQ(watched->settled_Bus_Fee, server->settled_Bus_Fee);
  EXPECT_EQ(watched->settled_Metro_Fee, server->settled_Metro_Fee);
  EXPECT_STREQ(watched->time_Bus, server->time_Bus);
  EXPECT_STREQ(watched->time_Metro, server->time_Metro);
}

// Records every kept line whole and every skipped one.
struct Line_Recorder final : Settlement_Observer {
  std::vector<std::string> events;

  void kept_Line(std::int64_t line, const Converted_Data& record) override {
    events.push_back("kept " + std::to_string(line) + " " + std::string(record.time, sizeof record.time) + " " +
                     record.transportation + " " + std::to_string(record.on_Board) + " " + std::to_string(record.fee) +
                     " " + std::string(record.Terminal_ID, sizeof record.Terminal_ID) + " " +
                     std::to_string(record.count));
  }
  void skipped_Line(std::int64_t line) override { events.push_back("skipped " + std::to_string(line)); }
};

// A line of `length` bytes, line feed included, that parses: its fee of
// 1050 written with as many leading zeros as it takes.
std::string padded_Line(std::size_t length) {
  const std::string head = "201412120837,M,1,";
  const std::string tail = "1050,1_3 \r\n";
  return head + std::string(length - head.size() - tail.size(), '0') + tail;
}

// The loader takes the whole lines of each block it reads on its own and
// leaves the line a block's end cuts to the reader, which hands out a line
// longer than it holds whole in pieces: over logs of a few blocks, with
// that line cut at every place, each physical line is kept or skipped as
// the general rule alone decides, with the same record. Among the lines,
// some one byte under, at and over the longest held whole, and longer ones
// whose fields lie at their start, at their end or across them.
TEST_F(Observed, EveryLineAsTheRuleGivesItWhereverTheBlocksEnd) {
  const std::size_t kBound = transit::kMax_Whole_Line;
  const std::vector<std::string> shapes = {
      "201412120830,M,1,1050,1_3 \r\n",
      "201412120831,B,0,-600,0_1234567 \r\n",
      "\n",
      "201412120832,M,1,0,5_2147483648 \r\n",
      "20141212083,M,1,1050,1_3 \r\n",
      "201412120833,M,1,1050\r\n",
      "201412120834,,M,,0,,1050,,2__7\n",
      "201412120835,M,1,12345678,4_9\n",
      "x,y,z,w,v_u,t\n",
      "201412120836,M,0,1050,1_3 \r\n",
      padded_Line(kBound - 1),
      padded_Line(kBound),
      padded_Line(kBound + 1),
      "201412120838,B,0,0,0_5" + std::string(5000, 'x') + "\n",
      std::string(5000, '\0') + "\n",
      "201412120839" + std::string(5000, '\0') + ",M,1,1050,1_3 \r\n",
      std::string(5000, ',') + "201412120840,M,1,1050,1_3 \r\n",
      "201412120841,M,1,1050,1_" + std::string(5000, '9') + "\n",
      "201412120842" + std::string(5000, '5') + ",M,1,1050,1_3\n",
      "201412120843,M,1,1050," + std::string(5000, '_') + "2_3\n",
      "201412120844,M," + std::string(5000, ' ') + "-1,1050,1_3\n",
      std::string(9000, 'z') + "\n",
  };
  // Shifts of a byte at a time, then of 613 bytes, so that the blocks'
  // ends fall all over the long lines too.
  std::vector<std::size_t> shifts;
  for (std::size_t shift = 0; shift < 40; ++shift) shifts.push_back(shift);
  for (std::size_t shift = 40; shift < 14000; shift += 613) shifts.push_back(shift);
  for (std::size_t shift : shifts) {
    SCOPED_TRACE(shift);
    std::vector<std::string> log_Lines{std::string(shift, 'a') + "\n"};
    std::size_t size = log_Lines[0].size();
    for (std::size_t i = 0; size < 3 * 65536 + 100; ++i) {
      log_Lines.push_back(shapes[i % shapes.size()]);
      size += log_Lines.back().size();
    }
    // The last line without a line feed, short or long.
    log_Lines.push_back("201412120900,B,0,0,3_1" + std::string(shift % 2 == 0 ? 0 : 6000, ' '));
    std::vector<std::string> expected;
    std::string skipped_Console;
    for (std::size_t i = 0; i < log_Lines.size(); ++i) {
      Converted_Data record{};
      std::int64_t number = static_cast<std::int64_t>(i) + 1;
      if (!transit::parse_Any_Line(log_Lines[i], record)) {
        expected.push_back("skipped " + std::to_string(number));
        skipped_Console += "SKIPPED LINE : " + std::to_string(number) + "\n";
        continue;
      }
      Line_Recorder one;
      one.kept_Line(number, record);
      expected.push_back(one.events[0]);
    }
    std::string log;
    for (const std::string& line : log_Lines) log += line;
    write_File(file(kLog), log);
    Line_Recorder recorder;
    Log_Status status = Log_Status::Missing;
    test_support::Captured_Stream out;
    settle_Log(kLog, out.get(), sleeper_.function(), &recorder, &status);
    EXPECT_EQ(status, Log_Status::Read);
    EXPECT_EQ(recorder.events, expected);
    EXPECT_EQ(out.text(), skipped_Console);
  }
}

}  // namespace
