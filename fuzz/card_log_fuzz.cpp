// Feeds arbitrary bytes to the terminal's card history loader as
// Card_Data.txt and checks the record it builds: every text terminated
// inside its field and the line count that of the file, capped at 3.
#include <cstring>

#include "Calculator_Selector.h"
#include "File_IO.h"
#include "Fuzz_Support.h"

namespace {

bool terminated(const char* field, std::size_t width) { return std::memchr(field, '\0', width) != nullptr; }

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
  return 0;
}
