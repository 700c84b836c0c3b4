// Feeds arbitrary bytes to the terminal as Clock.txt for one bus tag of a
// card with a short history. A clock whose first 12 characters are not a
// real date and time must leave every file as it was; any other must yield
// a result whose time is the clock's 12 digits.
#include <cstring>
#include <string>

#include "Calculator_Selector.h"
#include "Calendar.h"
#include "File_IO.h"
#include "Fuzz_Support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::fresh_Directory();
  fuzz_support::write_Input("Clock.txt", data, size);
  static const char kCard[] = "201412120800,M,1,998950,1_1 \r\n201412120830,M,0,998950,3_1 \r\n";
  fuzz_support::write_Input("Card_Data.txt", reinterpret_cast<const std::uint8_t*>(kCard), sizeof kCard - 1);
  static char menu_Input[] = "2\n";
  std::FILE* in = ::fmemopen(menu_Input, 2, "r");
  Selection selection = calculator_Selector(in, fuzz_support::null_Output());
  std::fclose(in);
  std::string clock(reinterpret_cast<const char*>(data), size < 13 ? size : 13);
  bool valid_Clock = transit::is_Tag_Time(std::string_view(clock).substr(0, 12));
  if (!valid_Clock) {
    if (selection.outcome != Selector_Outcome::Clock_Error) fuzz_support::fail("bad clock was used");
    if (transit::count_Lines("Card_Data.txt") != 2) fuzz_support::fail("card log changed");
    return 0;
  }
  if (selection.outcome != Selector_Outcome::Tag) fuzz_support::fail("good clock refused");
  if (std::memcmp(selection.result.time, clock.data(), 12) != 0 || selection.result.time[12] != '\0') {
    fuzz_support::fail("result time is not the clock");
  }
  return 0;
}
