// The readers of the trip-log line: the card log's backward read of its
// last lines against a plain forward split, at every block size; the fast
// paths of the day log's count and of the server's parser held to their
// general rules on written lines and on every small change of them, with
// each kernel set of Line_Kernels.h (the scalar twins, and the SSE2 set
// where the machine has it); and read errors told from the end of a file.
#include "Trip_Log_Readers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Line_Kernels.h"
#include "Test_Support.h"

namespace {

using namespace std::string_literals;
using test_support::Temp_Dir;
using test_support::write_File;

// The physical lines of `bytes`, each with its line feed when it has one.
std::vector<std::string> physical_Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t feed = bytes.find('\n', at);
    std::size_t stop = feed == std::string::npos ? bytes.size() : feed + 1;
    lines.push_back(bytes.substr(at, stop - at));
    at = stop;
  }
  return lines;
}

// ---------------------------------------------------------------------------
// Card log's last lines

bool same_Columns(const transit::Terminal_Columns& a, const transit::Terminal_Columns& b) {
  return std::memcmp(a.time, b.time, sizeof a.time) == 0 &&
         std::memcmp(a.transportation, b.transportation, sizeof a.transportation) == 0 && a.on_Board == b.on_Board &&
         a.fee == b.fee && std::memcmp(a.Terminal_ID, b.Terminal_ID, sizeof a.Terminal_ID) == 0 &&
         a.columns == b.columns;
}

// Reads `log` backwards with `block`, holding at most `held_Limit` bytes,
// and checks it against the forward split: the last three lines at the
// same places, their columns those of the terminal's rule on each whole
// line, and the line count capped at 3.
// The log must be in Card_Data.txt already.
void expect_Tail(const std::string& log, std::size_t block, std::size_t held_Limit = transit::kMax_Held_Tail) {
  int fd = ::open("Card_Data.txt", O_RDONLY);
  ASSERT_GE(fd, 0);
  transit::Card_Log_Tail tail;
  ASSERT_EQ(tail.read(fd, block, held_Limit), transit::Read_Status::Whole);
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);  // positioned reads only
  ::close(fd);
  std::vector<std::string> lines = physical_Lines(log);
  EXPECT_EQ(tail.lines(), std::min<int>(static_cast<int>(lines.size()), 3));
  off_t end = static_cast<off_t>(log.size());
  for (int back = 1; back <= 3; ++back) {
    SCOPED_TRACE(back);
    bool there = back <= static_cast<int>(lines.size());
    std::string expected = there ? lines[lines.size() - static_cast<std::size_t>(back)] : "";
    off_t start = end - static_cast<off_t>(expected.size());
    transit::Line_Place place = tail.place_From_End(back);
    EXPECT_EQ(place.start, there ? start : 0);
    EXPECT_EQ(place.end, there ? end : 0);
    EXPECT_TRUE(same_Columns(tail.columns_From_End(back), transit::terminal_Columns(expected)));
    end = start;
  }
}

// Where the backward read must stop or go on: the line feed that bounds
// the last three lines at either side of a block's edge, no line feed at
// the end, blank lines, lines longer than a block, one huge line.
TEST(CardLogTail, BoundariesAtEveryBlockSize) {
  const std::string line = "201412120830,M,1,998950,1_1 \r\n";  // 30 bytes
  const std::string huge(10000, 'x');
  struct Case {
    const char* what;
    std::string log;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one line feed", "\n"},
      {"one line without a line feed", "abc"},
      {"one line", line},
      {"two lines", line + line},
      {"three lines", line + line + line},
      {"four lines", "1\n" + line + line + line},
      {"four short lines", "a\nb\nc\nd\n"},
      {"three lines, the last without a line feed", "a\nb\nc"},
      {"four lines, the last without a line feed", "a\nb\nc\nd"},
      {"blank last line", line + "\n"},
      {"blank lines only", "\n\n\n\n\n"},
      {"blank lines before the tail", "\n\n\n\n" + line + line + line},
      {"last line longer than the blocks", line + line + huge + "\n"},
      {"last line longer than the blocks, without a line feed", line + line + huge},
      {"long line fourth from the end", huge + "\n" + line + line + line},
      {"long line third from the end", line + huge + "\n" + line + line},
      {"one huge line", huge},
      {"one huge line and its line feed", huge + "\n"},
      {"zero bytes", "a\0\nb\0\0\nc\0\n\0"s},
  };
  Temp_Dir dir(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every block size up to a little past the last lines, then a few more.
    std::size_t last_Lines_Size = std::min<std::size_t>(c.log.size(), 100);
    write_File("Card_Data.txt", c.log);
    for (std::size_t block = 1; block <= last_Lines_Size + 3; ++block) {
      SCOPED_TRACE(block);
      expect_Tail(c.log, block);
      expect_Tail(c.log, block, 0);  // nothing held: the lines read again
      expect_Tail(c.log, block, 40);
    }
    for (std::size_t block : {4096u, 65536u}) expect_Tail(c.log, block);
  }
}

// Every log of up to six bytes of "a", line feed and comma, at block sizes
// 1 to 7: the backward read agrees with the forward split on all of them.
TEST(CardLogTail, EverySmallLog) {
  Temp_Dir dir(true);
  const char alphabet[] = {'a', '\n', ','};
  for (std::size_t length = 0; length <= 6; ++length) {
    std::size_t combinations = 1;
    for (std::size_t i = 0; i < length; ++i) combinations *= 3;
    for (std::size_t n = 0; n < combinations; ++n) {
      std::string log;
      for (std::size_t i = 0, rest = n; i < length; ++i, rest /= 3) log += alphabet[rest % 3];
      SCOPED_TRACE(log);
      write_File("Card_Data.txt", log);
      for (std::size_t block = 1; block <= 7; ++block) {
        expect_Tail(log, block);
        expect_Tail(log, block, 0);
        expect_Tail(log, block, 3);
      }
    }
  }
}

// A file's content for a sparse log: runs of bytes, and runs of zero
// bytes left as holes.
struct Piece {
  std::string bytes;
  off_t hole = 0;  // when not 0, this many zero bytes, never written
};

// Writes `pieces` as the whole of `path` and gives the bytes it reads as.
std::string write_Sparse(const std::string& path, const std::vector<Piece>& pieces) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  std::string content;
  for (const Piece& piece : pieces) {
    if (piece.hole > 0) {
      content.append(static_cast<std::size_t>(piece.hole), '\0');
      continue;
    }
    EXPECT_EQ(::pwrite(fd, piece.bytes.data(), piece.bytes.size(), static_cast<off_t>(content.size())),
              static_cast<ssize_t>(piece.bytes.size()));
    content += piece.bytes;
  }
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(content.size())), 0);
  ::close(fd);
  return content;
}

// Sparse logs with holes of a few MiB at the end, at the start, inside a
// line and between lines.
std::vector<std::vector<Piece>> sparse_Logs() {
  const std::string line = "201412120830,M,1,1050,1_3 \r\n";
  const off_t mib = 1 << 20;
  return {
      {{line + line}, {"", 4 * mib}},
      {{line}, {"", 4 * mib}, {"\n" + line + line}},
      {{"", mib}, {"abc\n"}},
      {{"a\n"}, {"", mib}, {"\n"}, {"", mib}, {"\n"}, {"", mib}, {"b"}},
      {{line}, {"", mib}, {"tail,M\n" + line}},
      {{line + "2014121208"}, {"", mib}, {"30,M,1,1050,1_3\n"}},
      {{line}, {"", 3 * mib}, {"\n"}},
      // Holes where no zero byte is read before them: at the start of the
      // file, and after data that fills whole blocks and ends in a time or
      // in a line feed.
      {{"", mib}, {line}},
      {{std::string(65536 - 13, 'a') + "\n201412120830"}, {"", mib}, {",M,1,1050,1_3 \r\n" + line}},
      {{"first\n" + std::string(65536 - 7, 'a') + "\n"}, {"", mib}, {"last\n"}},
  };
}

// Holes read as zero bytes, which hold no line feed: the backward read
// steps over them unread, and gives what it gives for the bytes they read
// as.
TEST(CardLogTail, StepsOverHolesAsOverTheZerosTheyReadAs) {
  Temp_Dir dir(true);
  for (const std::vector<Piece>& pieces : sparse_Logs()) {
    std::string content = write_Sparse("Card_Data.txt", pieces);
    SCOPED_TRACE(testing::PrintToString(pieces.front().bytes) + " and " + std::to_string(content.size()) + " bytes");
    for (std::size_t block : {1u, 7u, 4096u, 65536u}) {
      SCOPED_TRACE(block);
      expect_Tail(content, block);
      expect_Tail(content, block, 0);
    }
  }
}

TEST(CardLogTail, ADescriptorThatIsNoRegularFileFails) {
  Temp_Dir dir(true);
  int fd = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  transit::Card_Log_Tail tail;
  EXPECT_EQ(tail.read(fd, 64), transit::Read_Status::Failed);
  EXPECT_EQ(tail.lines(), 0);
  ::close(fd);
}

// ---------------------------------------------------------------------------
// Day log's count and the server's parser: fast paths against the rules

using transit::line_kernels::Scalar_Kernels;
#if defined(__SSE2__)
using transit::line_kernels::Sse2_Kernels;
using Kernel_Sets = testing::Types<Scalar_Kernels, Sse2_Kernels>;
#else
// Built without SSE2 (tests/common builds this file so as well), the
// scalar twins are the readers' own.
static_assert(std::is_same_v<transit::line_kernels::Native_Kernels, Scalar_Kernels>);
using Kernel_Sets = testing::Types<Scalar_Kernels>;
#endif

// Each case below runs once per kernel set.
template <typename Kernels>
class WrittenFifthColumn : public testing::Test {};
template <typename Kernels>
class TerminalTagCounter : public testing::Test {};
template <typename Kernels>
class ParseWrittenLine : public testing::Test {};
template <typename Kernels>
class ParseWrittenLineAt : public testing::Test {};
template <typename Kernels>
class ReadCommonLine : public testing::Test {};
TYPED_TEST_SUITE(WrittenFifthColumn, Kernel_Sets);
TYPED_TEST_SUITE(TerminalTagCounter, Kernel_Sets);
TYPED_TEST_SUITE(ParseWrittenLine, Kernel_Sets);
TYPED_TEST_SUITE(ParseWrittenLineAt, Kernel_Sets);
TYPED_TEST_SUITE(ReadCommonLine, Kernel_Sets);

// Lines as the terminal writes them, and one with columns wider than the
// terminal writes (which the fast paths may leave to the rules).
const std::string kWritten_Lines[] = {
    "201412120830,M,1,1050,1_3 \r\n",
    "201412120830,B,0,-600,0_12 \r\n",
    "201412120830,M,1,0,5_2147483647 \r\n",
    "201412120830,M,10,-2147483648,4_1 \r\n",
};
const std::size_t kTerminals_Lines = 3;

// Every line one small change away from a written line: each byte replaced
// by one of a few that matter to the rules, deleted, or preceded by one.
std::vector<std::string> lines_Near_Written_Ones() {
  const char bytes[] = {',', '_', '\n', '\0', '-', '+', ' ', '\r', '0', '9', 'M', '\xFF'};
  std::vector<std::string> lines;
  for (const std::string& written : kWritten_Lines) {
    lines.push_back(written);
    lines.push_back(written.substr(0, written.size() - 3));
    for (std::size_t at = 0; at <= written.size(); ++at) {
      if (at < written.size()) lines.push_back(written.substr(0, at) + written.substr(at + 1));
      for (char byte : bytes) {
        std::string changed = written;
        if (at < written.size()) {
          changed[at] = byte;
          lines.push_back(changed);
        }
        lines.push_back(written.substr(0, at) + byte + written.substr(at));
      }
    }
  }
  return lines;
}

// The day log's fast path decides a line only where the terminal's rule
// gives the same column 5.
TYPED_TEST(WrittenFifthColumn, AgreesWithTheTerminalsRule) {
  std::size_t taken = 0;
  for (const std::string& line : lines_Near_Written_Ones()) {
    SCOPED_TRACE(testing::PrintToString(line));
    const char* fifth = transit::line_kernels::written_Fifth_Column<TypeParam>(line.data(), line.data() + line.size());
    if (fifth == nullptr) continue;
    ++taken;
    transit::Terminal_Columns columns = transit::terminal_Columns(line);
    EXPECT_EQ(columns.columns, 5);
    EXPECT_EQ(std::string(columns.Terminal_ID), std::string(1, *fifth));
  }
  EXPECT_GT(taken, 100u);  // the fast path does take the written lines and many near them
  for (std::size_t i = 0; i < kTerminals_Lines; ++i) {
    const std::string& written = kWritten_Lines[i];
    EXPECT_NE(transit::line_kernels::written_Fifth_Column<TypeParam>(written.data(), written.data() + written.size()),
              nullptr)
        << written;
  }
}

// A counter fed a whole log in blocks counts what the terminal's rule
// gives line by line, whichever lines take the fast path and wherever the
// blocks end.
TYPED_TEST(TerminalTagCounter, CountsWhatTheRuleGivesAtEveryBlockSize) {
  std::vector<std::string> lines = lines_Near_Written_Ones();
  std::string log;
  for (const std::string& line : lines) log += line;
  for (std::string_view id : {"0", "1", "4", "5", "", ",", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(id)));
    long long expected = 0;
    for (const std::string& line : physical_Lines(log)) {
      transit::Terminal_Columns columns = transit::terminal_Columns(line);
      if (columns.columns == 5 && std::string_view(columns.Terminal_ID) == id) ++expected;
    }
    for (std::size_t block : {1u, 2u, 3u, 7u, 20u, 21u, 29u, 64u, 4096u, 65536u}) {
      SCOPED_TRACE(block);
      transit::Terminal_Tag_Counter counter(id);
      for (std::size_t at = 0; at < log.size(); at += block) {
        std::size_t size = std::min(block, log.size() - at);
        counter.template feed_With<TypeParam>(log.data() + at, log.data() + at + size);
      }
      EXPECT_EQ(counter.matches(), expected);
    }
  }
}

// The count of a sparse log, from the start and from inside it, is the
// count of the bytes it reads as; the descriptor's offset is left as it was.
TEST(CountTerminalLines, StepsOverHolesAsOverTheZerosTheyReadAs) {
  Temp_Dir dir(true);
  for (const std::vector<Piece>& pieces : sparse_Logs()) {
    std::string content = write_Sparse("log", pieces);
    SCOPED_TRACE(testing::PrintToString(pieces.front().bytes) + " and " + std::to_string(content.size()) + " bytes");
    int fd = ::open("log", O_RDONLY);
    ASSERT_GE(fd, 0);
    for (std::size_t from : {std::size_t{0}, std::size_t{1}, pieces.front().bytes.size()}) {
      for (std::string_view id : {"1", ""}) {
        transit::Terminal_Tag_Counter counter(id);
        counter.feed(content.data() + from, content.data() + content.size());
        for (std::size_t block : {1u, 7u, 4096u, 65536u}) {
          SCOPED_TRACE(testing::Message() << "from " << from << ", id " << id << ", block " << block);
          ASSERT_EQ(::lseek(fd, static_cast<off_t>(from), SEEK_SET), static_cast<off_t>(from));
          long long matches = -1;
          EXPECT_EQ(transit::count_Terminal_Lines(fd, id, block, matches), transit::Read_Status::Whole);
          EXPECT_EQ(matches, counter.matches());
          EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(from));
        }
      }
    }
    ::close(fd);
  }
}

TEST(CountTerminalLines, AReadErrorIsNoEnd) {
  Temp_Dir dir(true);
  write_File("log", "201412120830,M,1,1050,1_3 \r\n201412120840,M,0,0,1_4 \r\n");
  int fd = ::open("log", O_RDONLY);
  ASSERT_GE(fd, 0);
  long long matches = -1;
  EXPECT_EQ(transit::count_Terminal_Lines(fd, "1", transit::kLog_Read_Block, matches), transit::Read_Status::Whole);
  EXPECT_EQ(matches, 2);
  ::close(fd);
  // A directory opens for reading, but every read of it fails.
  fd = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(transit::count_Terminal_Lines(fd, "1", transit::kLog_Read_Block, matches), transit::Read_Status::Failed);
  ::close(fd);
}

bool same_Record(const Converted_Data& a, const Converted_Data& b) {
  return std::memcmp(a.time, b.time, sizeof a.time) == 0 && a.transportation == b.transportation &&
         a.on_Board == b.on_Board && a.fee == b.fee &&
         std::memcmp(a.Terminal_ID, b.Terminal_ID, sizeof a.Terminal_ID) == 0 && a.count == b.count;
}

// The server's fast path yields exactly what its general path yields, on
// every line it takes.
TYPED_TEST(ParseWrittenLine, AgreesWithTheServersRule) {
  std::size_t taken = 0;
  for (const std::string& line : lines_Near_Written_Ones()) {
    SCOPED_TRACE(testing::PrintToString(line));
    Converted_Data fast;
    std::memset(&fast, 0x5a, sizeof fast);
    if (!transit::line_kernels::parse_Written_Line<TypeParam>(line, fast)) continue;
    ++taken;
    Converted_Data general;
    std::memset(&general, 0xa5, sizeof general);
    ASSERT_TRUE(transit::parse_Any_Line(line, general));
    EXPECT_TRUE(same_Record(fast, general));
  }
  EXPECT_GT(taken, 100u);
  for (const std::string& written : kWritten_Lines) {
    Converted_Data record{};
    EXPECT_TRUE(transit::line_kernels::parse_Written_Line<TypeParam>(written, record)) << written;
  }
}

// Numbers of every width from 1 to 12 digits in each numeric column, a
// fee with and without its minus, lines that end right after the count or
// go on: the fast path reads 8 bytes at once where it can and the rule
// digit by digit, and both give the same record.
TYPED_TEST(ParseWrittenLine, NumbersOfEveryWidthAgreeWithTheServersRule) {
  std::size_t taken = 0;
  for (std::size_t width = 1; width <= 12; ++width) {
    std::string number;
    for (std::size_t i = 0; i < width; ++i) number += static_cast<char>('1' + (i * 7) % 9);
    for (const char* ending : {" \r\n", "", "\n", "x", " \r\n201412120830,M"}) {
      for (const std::string& line :
           {"201412120830,M," + number + ",1050,1_3" + ending, "201412120830,M,1," + number + ",1_3" + ending,
            "201412120830,M,0,-" + number + ",1_3" + ending, "201412120830,M,1,1050,1_" + number + ending}) {
        SCOPED_TRACE(testing::PrintToString(line));
        Converted_Data fast;
        std::memset(&fast, 0x5a, sizeof fast);
        ASSERT_TRUE(transit::line_kernels::parse_Written_Line<TypeParam>(line, fast));
        ++taken;
        Converted_Data general;
        std::memset(&general, 0xa5, sizeof general);
        ASSERT_TRUE(transit::parse_Any_Line(line, general));
        EXPECT_TRUE(same_Record(fast, general));
      }
    }
  }
  EXPECT_EQ(taken, 12u * 5u * 4u);
}

// The loader's fast path takes a line only where the rule gives the same
// record for that line and only up to its own line feed, whatever follows
// it and wherever the bytes end.
TYPED_TEST(ParseWrittenLineAt, TakesOneLineAsTheRuleDoesWhereverTheBytesEnd) {
  std::size_t taken = 0;
  const std::string next = "201412120840,B,0,0,2_9 \r\n";
  for (const std::string& line : lines_Near_Written_Ones()) {
    std::string bytes = line + next;
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
      SCOPED_TRACE(testing::PrintToString(bytes.substr(0, size)));
      Converted_Data fast;
      std::memset(&fast, 0x5a, sizeof fast);
      const char* rest =
          transit::line_kernels::parse_Written_Line_At<true, TypeParam>(bytes.data(), bytes.data() + size, fast);
      if (rest == nullptr) continue;
      ++taken;
      std::size_t feed = bytes.find('\n');
      ASSERT_NE(feed, std::string::npos);
      ASSERT_EQ(rest, bytes.data() + feed + 1);
      ASSERT_LE(feed + 1, size);
      Converted_Data general;
      std::memset(&general, 0xa5, sizeof general);
      ASSERT_TRUE(transit::parse_Any_Line(bytes.substr(0, feed + 1), general));
      EXPECT_TRUE(same_Record(fast, general));
    }
  }
  EXPECT_GT(taken, 100u);
  for (const std::string& written : kWritten_Lines) {
    Converted_Data record{};
    const char* end = written.data() + written.size();
    EXPECT_EQ((transit::line_kernels::parse_Written_Line_At<true, TypeParam>(written.data(), end, record)), end)
        << written;
  }
}

// ---------------------------------------------------------------------------
// A line fed in pieces: the readers of a line too long to hold

// Lines that are long where each rule looks: runs of separators, white
// space, digits, zero bytes and plain characters in each field.
std::vector<std::string> long_Lines() {
  const std::string run(5000, 'r');
  std::vector<std::string> lines;
  for (char c : {',', '_', ' ', '0', '9', '\0', 'x', '-'}) {
    std::string bytes(3000, c);
    lines.push_back(bytes + "201412120830,M,1,1050,1_3 \r\n");
    lines.push_back("2014121208" + bytes + "30,M,1,1050,1_3 \r\n");
    lines.push_back("201412120830," + bytes + "M,1,1050,1_3 \r\n");
    lines.push_back("201412120830,M," + bytes + "1,1050,1_3 \r\n");
    lines.push_back("201412120830,M,1," + bytes + "1050,1_3 \r\n");
    lines.push_back("201412120830,M,1,1050," + bytes + "1_3 \r\n");
    lines.push_back("201412120830,M,1,1050,1_" + bytes + "3 \r\n");
    lines.push_back("201412120830,M,1,1050,1_3" + bytes + "\n");
    lines.push_back("201412120830,M,1,1050," + bytes);
  }
  lines.push_back(run);
  lines.push_back(run + "\n");
  return lines;
}

// Feeds `line` to `reader` in pieces of `piece` bytes, all of them, or
// only until feed() says the rest cannot matter.
template <typename Reader>
void feed_In_Pieces(Reader& reader, const std::string& line, std::size_t piece, bool until_Settled) {
  for (std::size_t at = 0; at < line.size(); at += piece) {
    std::size_t size = std::min(piece, line.size() - at);
    if (reader.feed(line.data() + at, line.data() + at + size) && until_Settled) return;
  }
}

// Each rule's reader of a line in pieces gives what the rule gives for the
// whole line, wherever the pieces end and whether or not it is fed the
// bytes after those it said settle the line.
TEST(LineInPieces, ReadersGiveWhatTheRulesGive) {
  std::vector<std::string> lines = lines_Near_Written_Ones();
  for (const std::string& line : long_Lines()) lines.push_back(line);
  std::size_t kept = 0;
  for (const std::string& line : lines) {
    SCOPED_TRACE(testing::PrintToString(line.substr(0, 80)));
    Converted_Data whole;
    std::memset(&whole, 0xa5, sizeof whole);
    bool parsed = transit::parse_Any_Line(line, whole);
    kept += parsed;
    // The terminal's rule reads physical lines: a line feed ends one.
    std::vector<std::string> physical = physical_Lines(line);
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64}, line.size() + 1}) {
      for (bool until_Settled : {false, true}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece << (until_Settled ? ", until settled" : ""));
        transit::Log_Line_Reader fields;
        feed_In_Pieces(fields, line, piece, until_Settled);
        Converted_Data record;
        std::memset(&record, 0x5a, sizeof record);
        ASSERT_EQ(fields.finish(record), parsed);
        if (parsed) {
          EXPECT_TRUE(same_Record(record, whole));
        }
        for (const std::string& one : physical) {
          transit::Terminal_Columns_Reader columns;
          feed_In_Pieces(columns, one, piece, until_Settled);
          EXPECT_TRUE(same_Columns(columns.columns(), transit::terminal_Columns(one))) << testing::PrintToString(one);
        }
      }
    }
  }
  EXPECT_GT(kept, 100u);
}

// parse_Read_Line on a file's lines gives what parse_Log_Line gives on each
// whole line, the lines longer than the reader's block among them, whose
// pieces it reads itself: in the first two every field, or the count's
// last digits, come in the line's last piece.
TEST(ParseReadLine, TakesALongLineToItsLastPiece) {
  const std::string run(200000, ',');
  const std::string zeros(200000, '0');
  const std::vector<std::string> lines = {run + "201412120830,M,1,1050,1_3 \r\n",
                                          "201412120830,M,1,1050,1_" + zeros + "37 \r\n",
                                          "201412120845,B,0,0,0_4 \r\n",
                                          "201412120900," + run + "M,0,200,2_5 \r\n",
                                          run + "\n",
                                          "201412120910,M,1,1050,3_6"};
  const int counts[] = {3, 37, 4, 5, 0, 6};
  Temp_Dir dir;
  std::string log;
  for (const std::string& line : lines) log += line;
  write_File(dir.file("log"), log);
  transit::Line_Reader reader;
  ASSERT_EQ(reader.open(dir.file("log").c_str()), transit::Open_Status::Opened);
  std::string_view first;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(reader.next(first));
    Converted_Data whole;
    std::memset(&whole, 0xa5, sizeof whole);
    bool parsed = transit::parse_Log_Line(lines[i], whole);
    EXPECT_EQ(parsed, counts[i] != 0);
    Converted_Data read;
    std::memset(&read, 0x5a, sizeof read);
    ASSERT_EQ(transit::parse_Read_Line(reader, first, read), parsed);
    EXPECT_FALSE(reader.in_Line());
    if (!parsed) continue;
    EXPECT_TRUE(same_Record(read, whole));
    EXPECT_EQ(read.count, counts[i]);
  }
  EXPECT_FALSE(reader.next(first));
  EXPECT_FALSE(reader.failed());
}

// The loader's reader of the common line, given a whole window of bytes
// (the line and what follows it), takes a line only where the rule gives
// the same record, returns the start of the next line, and does take the
// lines the terminal writes with numbers of up to 7 digits.
TYPED_TEST(ReadCommonLine, TakesTheCommonLinesAsTheRuleDoes) {
  using transit::line_kernels::kCommon_Window;
  using transit::line_kernels::read_Common_Line;
  std::vector<std::string> lines = lines_Near_Written_Ones();
  for (std::size_t width = 1; width <= 8; ++width) {
    std::string number = std::string(width, '7');
    lines.push_back("201412120830,M,1," + number + ",1_3 \r\n");
    lines.push_back("201412120830,M,0,-" + number + ",1_3 \r\n");
    lines.push_back("201412120830,B,1,1050,9_" + number + " \r\n");
    lines.push_back("201412120830,B,1,1050,9_" + number + "\r\n");
  }
  std::size_t taken = 0;
  for (const std::string& line : lines) {
    std::string bytes = line + std::string(kCommon_Window, 'x');
    SCOPED_TRACE(testing::PrintToString(line));
    Converted_Data fast;
    std::memset(&fast, 0x5a, sizeof fast);
    const char* next = read_Common_Line<true, TypeParam>(bytes.data(), fast);
    if (next == nullptr) continue;
    ++taken;
    std::size_t feed = bytes.find('\n');
    ASSERT_NE(feed, std::string::npos);
    ASSERT_EQ(next, bytes.data() + feed + 1);
    Converted_Data general;
    std::memset(&general, 0xa5, sizeof general);
    ASSERT_TRUE(transit::parse_Any_Line(bytes.substr(0, feed + 1), general));
    EXPECT_TRUE(same_Record(fast, general));
    // Told that nobody reads the count, it takes the same line and leaves
    // the count as it was.
    Converted_Data uncounted;
    std::memset(&uncounted, 0x5a, sizeof uncounted);
    uncounted.count = -7;
    EXPECT_EQ((read_Common_Line<false, TypeParam>(bytes.data(), uncounted)), next);
    EXPECT_EQ(uncounted.count, -7);
    uncounted.count = general.count;
    EXPECT_TRUE(same_Record(uncounted, general));
  }
  // The three written lines with short numbers, those 7 digits wide, and
  // several near them (another letter or terminal, another digit).
  EXPECT_GT(taken, 150u);
  for (const std::string& written : {kWritten_Lines[0], kWritten_Lines[1]}) {
    std::string bytes = written + std::string(kCommon_Window, 'x');
    Converted_Data record{};
    EXPECT_EQ((read_Common_Line<true, TypeParam>(bytes.data(), record)), bytes.data() + written.size()) << written;
  }
}

}  // namespace
