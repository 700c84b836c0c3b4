// Feeds arbitrary bytes to the terminal's card history loader as
// Card_Data.txt and checks the record it builds: every text terminated
// inside its field and the line count that of the file, capped at 3. The
// backward read must give the last three lines of a forward split at every
// block size, holding them or reading them again, and so the same record.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "Calculator_Selector.h"
#include "File_IO.h"
#include "Fuzz_Support.h"
#include "Trip_Log_Readers.h"

namespace {

bool terminated(const char* field, std::size_t width) { return std::memchr(field, '\0', width) != nullptr; }

bool same_Card(const Card_Info& a, const Card_Info& b) {
  return a.on_Board == b.on_Board && a.prev_on_Board == b.prev_on_Board && a.balance == b.balance &&
         std::memcmp(a.Terminal_ID, b.Terminal_ID, sizeof a.Terminal_ID) == 0 &&
         std::memcmp(a.last_Tag_Time, b.last_Tag_Time, sizeof a.last_Tag_Time) == 0 &&
         std::memcmp(a.prev_Tag_Time, b.prev_Tag_Time, sizeof a.prev_Tag_Time) == 0 &&
         std::memcmp(a.last_Transportation, b.last_Transportation, sizeof a.last_Transportation) == 0 &&
         std::memcmp(a.prev_Transportation, b.prev_Transportation, sizeof a.prev_Transportation) == 0 &&
         a.count == b.count;
}

bool same_Columns(const transit::Terminal_Columns& a, const transit::Terminal_Columns& b) {
  return std::memcmp(a.time, b.time, sizeof a.time) == 0 &&
         std::memcmp(a.transportation, b.transportation, sizeof a.transportation) == 0 && a.on_Board == b.on_Board &&
         a.fee == b.fee && std::memcmp(a.Terminal_ID, b.Terminal_ID, sizeof a.Terminal_ID) == 0 &&
         a.columns == b.columns;
}

// The last lines of the log read backwards in blocks of `block` bytes,
// holding at most `held_Limit` of them, against the forward split of
// `log`: the same places, and the columns of the terminal's rule on each
// whole line.
void check_Tail(std::string_view log, std::size_t block, std::size_t held_Limit) {
  std::vector<std::string_view> lines;
  for (std::string_view rest = log; !rest.empty();) {
    std::size_t feed = rest.find('\n');
    std::size_t stop = feed == std::string_view::npos ? rest.size() : feed + 1;
    lines.push_back(rest.substr(0, stop));
    rest.remove_prefix(stop);
  }
  int fd = ::open("Card_Data.txt", O_RDONLY | O_CLOEXEC);
  if (fd < 0) fuzz_support::fail("cannot open the input");
  transit::Card_Log_Tail tail;
  transit::Read_Status status = tail.read(fd, block, held_Limit);
  if (::lseek(fd, 0, SEEK_CUR) != 0) fuzz_support::fail("the backward read moved the offset");
  ::close(fd);
  if (status != transit::Read_Status::Whole) fuzz_support::fail("the backward read failed");
  if (tail.lines() != static_cast<int>(lines.size() < 3 ? lines.size() : 3)) fuzz_support::fail("tail line count");
  off_t end = static_cast<off_t>(log.size());
  for (std::size_t back = 1; back <= 3; ++back) {
    bool there = back <= lines.size();
    std::string_view expected = there ? lines[lines.size() - back] : std::string_view();
    off_t start = end - static_cast<off_t>(expected.size());
    transit::Line_Place place = tail.place_From_End(static_cast<int>(back));
    if (place.start != (there ? start : 0) || place.end != (there ? end : 0)) fuzz_support::fail("tail places");
    if (!same_Columns(tail.columns_From_End(static_cast<int>(back)), transit::terminal_Columns(expected))) {
      fuzz_support::fail("tail columns");
    }
    end = start;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::fresh_Directory();
  fuzz_support::write_Input("Card_Data.txt", data, size);
  Card_Info card;
  std::memset(&card, 0x5a, sizeof card);
  card_Data(&card);
  if (!terminated(card.Terminal_ID, sizeof card.Terminal_ID) ||
      !terminated(card.last_Tag_Time, sizeof card.last_Tag_Time) ||
      !terminated(card.prev_Tag_Time, sizeof card.prev_Tag_Time) ||
      !terminated(card.last_Transportation, sizeof card.last_Transportation) ||
      !terminated(card.prev_Transportation, sizeof card.prev_Transportation)) {
    fuzz_support::fail("unterminated text field");
  }
  long long lines = transit::count_Lines("Card_Data.txt");
  if (card.count != (lines < 3 ? lines : 3)) fuzz_support::fail("line count");
  std::string_view log(reinterpret_cast<const char*>(data), size);
  for (std::size_t block : {1u, 2u, 5u, 64u}) {
    for (std::size_t held_Limit : {transit::kMax_Held_Tail, std::size_t{0}, std::size_t{7}}) {
      check_Tail(log, block, held_Limit);
    }
    Card_Info small;
    std::memset(&small, 0x5a, sizeof small);
    if (!card_Data_From("Card_Data.txt", &small, block) || !same_Card(small, card)) {
      fuzz_support::fail("the record depends on the block size");
    }
  }
  return 0;
}
