// Feeds arbitrary bytes to the settlement server as the previous day's
// terminal log and runs a whole settlement over it: the loader, the
// apportioning and nothing left allocated afterwards. When every tag that
// the loader keeps has the letter B or M and a fee of 0 or more, the money
// is conserved: each total is at least 0, and together they are the day's
// fees (of the tags with an on-board flag of 0 or 1) less what the
// truncation cut off, less than one unit per tag.
#include <cstring>

#include "File_IO.h"
#include "Fuzz_Support.h"
#include "TimeChecker.h"
#include "Trip_Log_Readers.h"

namespace {

constexpr const char* kLog = "Terminal_Data_20141212.txt";

// The fees of the tags the apportioning takes part, and their number;
// false when a tag lies outside the conserving kind.
bool conserving_Day(long long& fees, long long& tags) {
  fees = 0;
  tags = 0;
  transit::Line_Reader reader;
  if (reader.open(kLog) != transit::Open_Status::Opened) return false;
  std::string_view line;
  Converted_Data record;
  while (reader.next(line)) {
    if (!transit::parse_Read_Line(reader, line, record)) continue;
    if ((record.transportation != 'B' && record.transportation != 'M') || record.fee < 0) return false;
    if (record.on_Board != 0 && record.on_Board != 1) continue;
    fees += record.fee;
    ++tags;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::fresh_Directory();
  fuzz_support::write_Input(kLog, data, size);
  std::memset(time_txt, 0, sizeof time_txt);
  std::memcpy(time_txt, "20141213", 8);
  auto no_Sleep = [](int) {};
  std::unique_ptr<Settled_Fee> settled = Settlement_Starting_Process(fuzz_support::null_Output(), no_Sleep);
  if (settled == nullptr) fuzz_support::fail("no settlement record");
  if (std::memchr(settled->time_Bus, '\0', sizeof settled->time_Bus) == nullptr) fuzz_support::fail("time_Bus");
  if (std::memchr(settled->time_Metro, '\0', sizeof settled->time_Metro) == nullptr) fuzz_support::fail("time_Metro");
  if (records_In_Use() != 0) fuzz_support::fail("records left allocated");
  if (stack_Nodes_In_Use() != 0) fuzz_support::fail("stack nodes left allocated");
  long long fees = 0;
  long long tags = 0;
  if (!conserving_Day(fees, tags)) return 0;
  long long total = settled->settled_Bus_Fee + settled->settled_Metro_Fee;
  if (settled->settled_Bus_Fee < 0 || settled->settled_Metro_Fee < 0) fuzz_support::fail("negative total");
  if (total > fees) fuzz_support::fail("more settled than paid");
  if (total <= fees - tags && tags > 0) fuzz_support::fail("more lost to truncation than one unit per tag");
  return 0;
}
