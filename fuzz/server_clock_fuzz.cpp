// Feeds arbitrary bytes to one pass of the settlement server's clock loop
// as Clock.txt, with a previous-day log present so that midnight passes
// settle, and checks that the pass ends with the marker in place, that
// settlement files appear only on a pass whose clock reads 00:00, and that
// no temporary file is left behind.
#include <cstring>
#include <filesystem>
#include <string>

#include "File_IO.h"
#include "Fuzz_Support.h"
#include "Text.h"
#include "TimeChecker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::fresh_Directory();
  fuzz_support::write_Input("Clock.txt", data, size);
  static const char kLog[] = "201412120800,B,1,1050,0_1 \r\n201412120820,B,0,0,0_2 \r\n";
  fuzz_support::write_Input("Terminal_Data_20141212.txt", reinterpret_cast<const std::uint8_t*>(kLog), sizeof kLog - 1);
  std::memset(time_txt, 0, sizeof time_txt);
  Clock_Loop_State state;
  auto no_Sleep = [](int) {};
  if (!run_Pass(state, fuzz_support::null_Output(), no_Sleep)) fuzz_support::fail("clock file was present");
  if (!transit::can_Read("OK.txt")) fuzz_support::fail("OK.txt not re-created");
  if (std::memchr(time_txt, '\0', sizeof time_txt) == nullptr) fuzz_support::fail("time_txt unterminated");
  // Hour and minute as the loop reads them: characters 9-10 and 11-12.
  std::string clock(reinterpret_cast<const char*>(data), size < 12 ? size : 12);
  bool midnight = size > 0 && transit::to_Int32(clock.size() > 8 ? clock.substr(8, 2) : "") == 0 &&
                  transit::to_Int32(clock.size() > 10 ? clock.substr(10, 2) : "") == 0;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    if (name.find(".tmp") != std::string::npos) fuzz_support::fail("temporary file left behind");
    if (name.rfind("Settled_", 0) == 0) ++files;
  }
  if (files != 0 && !midnight) fuzz_support::fail("settlement files written on an ordinary pass");
  if (files != 0 && files != 2) fuzz_support::fail("one settlement file without the other");
  return 0;
}
