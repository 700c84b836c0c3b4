// Feeds arbitrary bytes to the terminal's daily log loader: the first byte
// picks the terminal (including choices outside the menu's range), the
// rest is the day's log. The count can never exceed the file's lines.
#include <cstring>

#include "Calculator_Selector.h"
#include "File_IO.h"
#include "Fuzz_Support.h"
#include "Network.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz_support::fresh_Directory();
  // -1, every terminal, and the one past the last.
  Tag_Choice choice = static_cast<Tag_Choice>(data[0] % (transit::kTerminals + 2)) - 1;
  fuzz_support::write_Input("Terminal_Data_20141212.txt", data + 1, size - 1);
  Terminal_Info terminal;
  std::memset(&terminal, 0x5a, sizeof terminal);
  terminal_Data(&terminal, "20141212", choice, fuzz_support::null_Output());
  if (std::memchr(terminal.transportation, '\0', 2) == nullptr ||
      std::memchr(terminal.Terminal_ID, '\0', 2) == nullptr) {
    fuzz_support::fail("unterminated text field");
  }
  if (terminal.count < 0 || terminal.count > transit::count_Lines("Terminal_Data_20141212.txt")) {
    fuzz_support::fail("count beyond the file's lines");
  }
  return 0;
}
