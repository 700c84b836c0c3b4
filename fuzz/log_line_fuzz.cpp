// Feeds arbitrary bytes, cut into lines at their line feeds, to the
// server's line parser: on every line that the fast path for written lines
// takes, the general path must take it too and yield the same record; and
// the loader's fast path, started at each line among all the bytes left,
// takes no more than that line and yields what the general path yields.
// Each fast path runs with every kernel set of Line_Kernels.h.
#include <cstring>
#include <string_view>

#include "Fuzz_Support.h"
#include "Line_Kernels.h"
#include "Trip_Log_Readers.h"

namespace {

bool same_Record(const Converted_Data& a, const Converted_Data& b) {
  return std::memcmp(a.time, b.time, sizeof a.time) == 0 && a.transportation == b.transportation &&
         a.on_Board == b.on_Board && a.fee == b.fee &&
         std::memcmp(a.Terminal_ID, b.Terminal_ID, sizeof a.Terminal_ID) == 0 && a.count == b.count;
}

// Holds the fast paths of `Kernels` to the rule on `line`, the first of
// the bytes that run on to `all_End`.
template <typename Kernels>
void check_Line(std::string_view line, const char* all_End) {
  Converted_Data in_Place;
  if (const char* next = transit::line_kernels::parse_Written_Line_At<true, Kernels>(line.data(), all_End, in_Place)) {
    Converted_Data general;
    if (next != line.data() + line.size() || line.back() != '\n') {
      fuzz_support::fail("the loader's fast path ran past the line");
    }
    if (!transit::parse_Any_Line(line, general))
      fuzz_support::fail("the loader's fast path took a line the rule refuses");
    if (!same_Record(in_Place, general)) fuzz_support::fail("the loader's fast path and the rule disagree");
  }
  Converted_Data fast;
  std::memset(&fast, 0x5a, sizeof fast);
  if (!transit::line_kernels::parse_Written_Line<Kernels>(line, fast)) return;
  Converted_Data general;
  std::memset(&general, 0xa5, sizeof general);
  if (!transit::parse_Any_Line(line, general)) fuzz_support::fail("the fast path took a line the rule refuses");
  if (!same_Record(fast, general)) fuzz_support::fail("the fast path and the rule disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    std::size_t feed = rest.find('\n');
    std::size_t stop = feed == std::string_view::npos ? rest.size() : feed + 1;
    std::string_view line = rest.substr(0, stop);
    rest.remove_prefix(stop);
    const char* all_End = line.data() + line.size() + rest.size();
    check_Line<transit::line_kernels::Scalar_Kernels>(line, all_End);
#if defined(__SSE2__)
    check_Line<transit::line_kernels::Sse2_Kernels>(line, all_End);
#endif
  }
  return 0;
}
