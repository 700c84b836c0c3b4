// The tests' reference settlement (see Reference_Settlement.h): each step
// of the rule as it reads, on a vector of the open journey's tags.
#include "Reference_Settlement.h"

#include "Fares.h"

namespace test_support {

namespace {

constexpr long long kStandard = transit::kStandard_Fare;

// What a tag counts for in an entry's weight: its fee, or the standard
// fare for a free tag.
long long price(const Reference_Tag& tag) { return tag.fee != 0 ? tag.fee : kStandard; }

struct Entry {
  char letter;
  long long weight;
  long long paid;
};

// Credits `amount` to the company of `letter`; another letter's goes to
// nobody.
void credit(Reference_Day& day, char letter, long long amount) {
  if (letter == 'B') day.bus += amount;
  if (letter == 'M') day.metro += amount;
}

// Closes `journey` (its tags in log order), at a boarding of the standard
// fare when `standard_Boarding`, and leaves it empty.
void close(std::vector<Reference_Tag>& journey, bool standard_Boarding, Reference_Day& day) {
  std::vector<Entry> entries;
  std::size_t top = journey.size();
  if (top % 2 == 1) {
    const Reference_Tag& latest = journey[top - 1];
    if (standard_Boarding)
      credit(day, latest.letter, latest.fee);
    else
      entries.push_back({latest.letter, price(latest), latest.fee});
    --top;
  }
  for (; top >= 2; top -= 2) {
    const Reference_Tag& later = journey[top - 1];
    const Reference_Tag& earlier = journey[top - 2];
    entries.push_back({later.letter, later.fee + price(earlier), static_cast<long long>(later.fee) + earlier.fee});
  }
  journey.clear();
  long long y = 0;
  long long z = 0;
  for (const Entry& entry : entries) {
    y += entry.weight;
    z += entry.paid;
  }
  if (y <= 0) return;
  __extension__ typedef __int128 Wide;
  for (const Entry& entry : entries) credit(day, entry.letter, static_cast<long long>(Wide{entry.weight} * z / y));
}

}  // namespace

Reference_Day reference_Settlement(const std::vector<Reference_Tag>& day) {
  Reference_Day settled;
  std::vector<Reference_Tag> journey;
  for (const Reference_Tag& tag : day) {
    bool standard_Boarding = tag.on_Board == 1 && tag.fee == kStandard;
    bool surcharged_Boarding = tag.on_Board == 1 && tag.fee > kStandard;
    bool flag_Known = tag.on_Board == 0 || tag.on_Board == 1;
    bool company = tag.letter == 'B' || tag.letter == 'M';
    if (!standard_Boarding && !surcharged_Boarding && !(flag_Known && company)) continue;
    if (standard_Boarding && !journey.empty()) close(journey, true, settled);
    if (surcharged_Boarding && journey.size() % 2 == 1) close(journey, false, settled);
    if (tag.letter == 'B') settled.bus_Time = tag.time;
    if (tag.letter == 'M') settled.metro_Time = tag.time;
    journey.push_back(tag);
  }
  if (!journey.empty()) close(journey, false, settled);
  return settled;
}

}  // namespace test_support
