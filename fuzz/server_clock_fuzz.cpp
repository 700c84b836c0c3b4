// Feeds arbitrary bytes to one pass of the settlement server's clock loop
// as Clock.txt, with a previous-day log present so that midnight passes
// settle, and checks that the pass ends with the marker in place.
#include <cstring>

#include "Fuzz_Support.h"
#include "TimeChecker.h"
#include "File_IO.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::fresh_Directory();
  fuzz_support::write_Input("Clock.txt", data, size);
  static const char kLog[] = "201412120800,B,1,1050,0_1 \r\n201412120820,B,0,0,0_2 \r\n";
  fuzz_support::write_Input("Terminal_Data_20141212.txt", reinterpret_cast<const std::uint8_t*>(kLog),
                            sizeof kLog - 1);
  std::memset(time_txt, 0, sizeof time_txt);
  Clock_Loop_State state;
  auto no_Sleep = [](int) {};
  if (!run_Pass(state, fuzz_support::null_Output(), no_Sleep)) fuzz_support::fail("clock file was present");
  if (!transit::can_Read("OK.txt")) fuzz_support::fail("OK.txt not re-created");
  if (std::memchr(time_txt, '\0', sizeof time_txt) == nullptr) fuzz_support::fail("time_txt unterminated");
  return 0;
}
