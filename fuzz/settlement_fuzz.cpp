// Feeds arbitrary bytes to the settlement server as the previous day's
// terminal log and runs a whole settlement over it: the loader, the
// apportioning and nothing left allocated afterwards.
#include <cstring>

#include "Fuzz_Support.h"
#include "TimeChecker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::fresh_Directory();
  fuzz_support::write_Input("Terminal_Data_20141212.txt", data, size);
  std::memset(time_txt, 0, sizeof time_txt);
  std::memcpy(time_txt, "20141213", 8);
  auto no_Sleep = [](int) {};
  std::unique_ptr<Settled_Fee> settled = Settlement_Starting_Process(fuzz_support::null_Output(), no_Sleep);
  if (settled == nullptr) fuzz_support::fail("no settlement record");
  if (std::memchr(settled->time_Bus, '\0', sizeof settled->time_Bus) == nullptr) fuzz_support::fail("time_Bus");
  if (std::memchr(settled->time_Metro, '\0', sizeof settled->time_Metro) == nullptr) fuzz_support::fail("time_Metro");
  if (records_In_Use() != 0) fuzz_support::fail("records left allocated");
  if (stack_Nodes_In_Use() != 0) fuzz_support::fail("stack nodes left allocated");
  return 0;
}
