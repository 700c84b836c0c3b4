// Feeds arbitrary bytes to the day log's count: the first byte picks the
// terminal id (a terminal's digit, the empty id, or a byte of its own), the
// rest is the log. On every line that the fast path for written lines
// decides, the terminal's rule must find the same column 5; and the count
// of the whole log, fed in blocks of several sizes, must be what the rule
// gives line by line. Both run with every kernel set of Line_Kernels.h.
#include <algorithm>
#include <string>
#include <string_view>

#include "Fuzz_Support.h"
#include "Line_Kernels.h"
#include "Network.h"
#include "Trip_Log_Readers.h"

namespace {

// Holds the fast path and the counter of `Kernels` to the rule's
// `expected` count of `id` in `log`.
template <typename Kernels>
void check_Log(std::string_view log, std::string_view id, long long expected) {
  for (std::string_view rest = log; !rest.empty();) {
    std::size_t feed = rest.find('\n');
    std::size_t stop = feed == std::string_view::npos ? rest.size() : feed + 1;
    std::string_view line = rest.substr(0, stop);
    rest.remove_prefix(stop);
    const char* fifth = transit::line_kernels::written_Fifth_Column<Kernels>(line.data(), line.data() + line.size());
    if (fifth == nullptr) continue;
    transit::Terminal_Columns columns = transit::terminal_Columns(line);
    if (columns.columns != 5 || columns.Terminal_ID[0] != *fifth || columns.Terminal_ID[1] != '\0') {
      fuzz_support::fail("the fast path and the rule disagree on column 5");
    }
  }
  for (std::size_t block :
       {std::size_t{1}, std::size_t{3}, std::size_t{21}, std::size_t{64}, transit::kLog_Read_Block}) {
    transit::Terminal_Tag_Counter counter(id);
    for (std::size_t at = 0; at < log.size(); at += block) {
      std::size_t piece = std::min(block, log.size() - at);
      counter.feed_With<Kernels>(log.data() + at, log.data() + at + piece);
    }
    if (counter.matches() != expected) fuzz_support::fail("the count is not the rule's");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The terminals' digits, then the empty id, then the byte's own.
  std::size_t pick = data[0] % (transit::kTerminals + 2);
  std::string id;
  if (pick < transit::kTerminals) id = std::string(1, transit::terminal_Digit(pick));
  if (pick == transit::kTerminals + 1) id = std::string(1, static_cast<char>(data[0] >> 3));
  std::string_view log(reinterpret_cast<const char*>(data + 1), size - 1);
  long long expected = 0;
  for (std::string_view rest = log; !rest.empty();) {
    std::size_t feed = rest.find('\n');
    std::size_t stop = feed == std::string_view::npos ? rest.size() : feed + 1;
    transit::Terminal_Columns columns = transit::terminal_Columns(rest.substr(0, stop));
    if (columns.columns == 5 && std::string_view(columns.Terminal_ID) == id) ++expected;
    rest.remove_prefix(stop);
  }
  check_Log<transit::line_kernels::Scalar_Kernels>(log, id, expected);
#if defined(__SSE2__)
  check_Log<transit::line_kernels::Sse2_Kernels>(log, id, expected);
#endif
  return 0;
}
