// Feeds arbitrary bytes to the tag menu as standard input: every choice it
// hands out is a terminal, 0 to kMetro_Stations (Network.h), and it always reaches the end.
#include <cstring>
#include <vector>

#include "Calculator_Selector.h"
#include "Fuzz_Support.h"
#include "Network.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<char> bytes(data, data + size);
  std::FILE* in = ::fmemopen(bytes.data(), bytes.size(), "r");
  // Each choice consumes at least one byte of input, so the loop ends.
  for (std::size_t choices = 0; choices <= size; ++choices) {
    std::optional<Tag_Choice> choice = board_Info(in, fuzz_support::null_Output());
    if (!choice) break;
    if (*choice < 0 || static_cast<std::size_t>(*choice) >= transit::kTerminals)
      fuzz_support::fail("choice outside the terminals");
    if (choices == size) fuzz_support::fail("more choices than input bytes");
  }
  std::fclose(in);
  return 0;
}
