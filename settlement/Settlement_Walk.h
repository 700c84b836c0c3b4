// The settlement's walk over a day's log: the loader's loop, the pairing of
// tags into the open journey, the closings and the books of the two
// companies. Only TimeChecker.cpp includes it: the server's settlement and
// the report (through settle_Log, TimeChecker.h) run this one code.
//
// A walk is watched by a Settlement_Observer through its virtual methods,
// or by nobody (a null observer): the server's own settlement. One walk
// serves both. The template over the watcher that it replaced (the
// unwatched walk compiled apart, the csv rows' calls taken into the walk)
// was faster on a 5M-line day, the settlement by 5 % (0.087-0.093 s of CPU
// against 0.090-0.098 s) and the csv report by 10 % (0.143-0.151 s against
// 0.158-0.168 s: 1.61-1.65 times the settlement against 1.69-1.74), and no
// target needs that (scripts/bench.sh).
#pragma once

#include <algorithm>
#include <cassert>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "Fares.h"
#include "File_IO.h"
#include "Settlement_Observer.h"
#include "TimeChecker.h"
#include "Trip_Log_Readers.h"

namespace settlement_walk {

// The fare a boarding opens a journey with (common/Fares.h).
using transit::kStandard_Fare;
// The pause after a log that is missing or cannot be read whole.
inline constexpr int kMissing_File_Sleep_Ms = 5000;

// The loader's console lines for a log that is not there ("ERROR 02" and
// its name line) and for one that cannot be read whole ("ERROR 05" and
// its name line, flushed, then the pause). In TimeChecker.cpp, beside the
// server's other error lines.
void report_Log_Missing(std::FILE* out);
void report_Log_Unreadable(const char* name, std::FILE* out, const Sleep_Function& sleep);

// ---------------------------------------------------------------------------
// The loader's loop

// load_Log's fast loop: the written lines from `at` on (up to `end`),
// each parsed into `parsed`, counted in `line_Number`, shown to
// `line_Watcher` (null: nobody) and handed to `take`, until a line that
// is not in the written shape or is cut by `end`. Returns where it
// stopped. Reads the lines' counts only when kCount.
template <bool kCount, typename Watcher, typename Take>
[[gnu::always_inline]] inline const char* take_Written_Lines(const char* at, const char* end, Converted_Data& parsed,
                                                             std::int64_t& line_Number, Watcher* line_Watcher,
                                                             Take& take) {
  while (const char* next = transit::parse_Written_Line_At<kCount>(at, end, parsed)) {
    ++line_Number;
    if (line_Watcher != nullptr) line_Watcher->kept_Line(line_Number, parsed);
    take(parsed, line_Number);
    at = next;
  }
  return at;
}

// Reads the log `name`, handing every parsed line to `take(line, number)`
// in file order as soon as it is read; writes the loader's console lines
// for a log that cannot be opened, for lines left out and for a log that
// cannot be read whole. `observer` (null: nobody watches) is told of every
// line, each before it is taken (of kept lines only if it wants them).
// Returns how far the log was read: after Unreadable or Read_Failed the
// lines taken are not the whole day. With kTake_Reads_Count false, `take`
// promises not to look at a record's count, which is then read only for a
// watcher of kept lines.
template <bool kTake_Reads_Count, typename Watcher, typename Take>
[[gnu::always_inline]] inline Log_Status load_Log(const char* name, std::FILE* out, const Sleep_Function& sleep,
                                                  Watcher* observer, Take&& take) {
  transit::Line_Reader reader;
  transit::Open_Status opened = reader.open(name);
  if (opened == transit::Open_Status::Missing) {
    report_Log_Missing(out);
    if (observer != nullptr) observer->log_Not_Opened();
    sleep(kMissing_File_Sleep_Ms);
    return Log_Status::Missing;
  }
  // A log cut short by a read error, or one that is no regular file, is no
  // day's whole log: settling it would pay out wrong totals.
  if (opened != transit::Open_Status::Opened) {
    if (observer != nullptr) observer->read_Failed();
    report_Log_Unreadable(name, out, sleep);
    return Log_Status::Unreadable;
  }
  std::int64_t line_Number = 0;
  Converted_Data parsed;
  Watcher* line_Watcher = observer != nullptr && observer->wants_Kept_Lines() ? observer : nullptr;
  auto handle = [&](std::string_view line) {
    ++line_Number;
    if (!transit::parse_Log_Line(line, parsed)) {
      std::fprintf(out, "SKIPPED LINE : %" PRId64 "\n", line_Number);
      if (observer != nullptr) observer->skipped_Line(line_Number);
      return;
    }
    if (line_Watcher != nullptr) line_Watcher->kept_Line(line_Number, parsed);
    take(parsed, line_Number);
  };
  for (;;) {
    // The written lines the reader holds are found and read in one pass
    // each, straight from its block; any other line, and the line the
    // block's end cuts, come through the reader and the general parser.
    std::string_view held = reader.unread();
    const char* at = held.data();
    const char* end = at + held.size();
    if (kTake_Reads_Count || line_Watcher != nullptr) {
      at = take_Written_Lines<true>(at, end, parsed, line_Number, line_Watcher, take);
    } else {
      at = take_Written_Lines<false>(at, end, parsed, line_Number, line_Watcher, take);
    }
    reader.take(static_cast<std::size_t>(at - held.data()));
    std::string_view line;
    if (!reader.next(line)) break;
    handle(line);
  }
  if (!reader.failed()) return Log_Status::Read;
  if (observer != nullptr) observer->read_Failed();
  report_Log_Unreadable(name, out, sleep);
  return Log_Status::Read_Failed;
}

// The tag of a parsed line.
inline Extracted_Data tag_Of(const Converted_Data& line) {
  Extracted_Data tag{};
  std::memcpy(tag.time, line.time, 12);
  tag.time[12] = '\0';
  tag.transportation = line.transportation;
  tag.fee = line.fee;
  tag.on_Board = line.on_Board;
  return tag;
}

// ---------------------------------------------------------------------------
// The walk

__extension__ typedef __int128 Wide;

inline std::int64_t clamp_To_Int64(Wide value) {
  if (value > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (value < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// The books' slot of each letter (see Books): 0 for a letter of no
// company.
struct Company_Slots {
  unsigned char of[256] = {};
  constexpr Company_Slots() {
    of[static_cast<unsigned char>('B')] = 1;
    of[static_cast<unsigned char>('M')] = 2;
  }
};
inline constexpr Company_Slots kCompany_Slots;

// Where the walk books money and tag times, by letter: slot 1 is the bus
// company's, slot 2 the metro company's and slot 0 nobody's (any other
// letter), so that booking a tag takes no branch on its letter: with a
// branch on the letter in its place, a 5M-line day of mixed rides settled
// 1 to 9 % slower in four interleaved rounds (median CPU 0.082 s against
// 0.077 s). Points into itself and into the Settled_Fee it is made for:
// neither may move while it is used.
class Books {
 public:
  explicit Books(Settled_Fee& sf)
      : totals_{&nobody_Total_, &sf.settled_Bus_Fee, &sf.settled_Metro_Fee},
        times_{nobody_Time_, sf.time_Bus, sf.time_Metro} {}
  Books(const Books&) = delete;
  Books& operator=(const Books&) = delete;

  // Adds `amount` to the total of the company of `letter` (nobody's for a
  // letter other than B and M), saturating instead of overflowing.
  void credit(char letter, std::int64_t amount) {
    std::int64_t* total = totals_[slot(letter)];
    // On overflow the exact sum lies beyond the limit on the side of amount.
    if (__builtin_add_overflow(*total, amount, total)) [[unlikely]] {
      *total = amount > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
  }

  // Notes the tag of `line` as its company's latest tag (no company for
  // another letter). A parsed time is terminated at index 12 and
  // zero-filled after its text, so copying all 13 places is the bounded
  // copy of 13 characters; the books' index 12 is a terminator from the
  // start and stays one, so the copy takes the 12 before it.
  void note_Time(const Converted_Data& line) { std::memcpy(times_[slot(line.transportation)], line.time, 12); }

 private:
  static std::size_t slot(char letter) { return kCompany_Slots.of[static_cast<unsigned char>(letter)]; }

  std::int64_t nobody_Total_ = 0;
  char nobody_Time_[13] = {};
  std::int64_t* totals_[3];
  char* times_[3];
};

// The fee of a tag as the price of its part of a leg: a free boarding
// counts as the standard fare.
inline std::int64_t priced(int fee) { return fee != 0 ? fee : kStandard_Fare; }

// One entry of a closing: a single tag, or a later tag L and the earlier
// tag E below it.
struct Entry {
  char letter;
  Entry_Kind kind;
  std::int64_t weight;
  std::int64_t paid;
};

inline Entry single_Entry(const Extracted_Data& tag) {
  return {tag.transportation, Entry_Kind::Single, priced(tag.fee), tag.fee};
}

// The pair of a later tag of letter `later_Letter` and fee `later_Fee` and
// an earlier one of fee `earlier_Fee`.
inline Entry pair_Entry(char later_Letter, int later_Fee, int earlier_Fee) {
  return {later_Letter, Entry_Kind::Pair, later_Fee + priced(earlier_Fee),
          static_cast<std::int64_t>(later_Fee) + earlier_Fee};
}

// weight × z ÷ y, the product exact, the quotient truncated toward zero.
// An entry that makes the whole weight (a journey of one leg) gets z
// without a division.
inline std::int64_t share_Of(std::int64_t weight, std::int64_t z, std::int64_t y) {
  if (weight == y) return z;
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(weight, z, &product)) return product / y;
  return clamp_To_Int64(static_cast<Wide>(weight) * z / y);
}

// An entry of the open journey with the lines of its tags (0 while nobody
// watches).
struct Open_Entry {
  Entry entry;
  std::int64_t first_Line;
  std::int64_t last_Line;
};

// The open journey, its tags already paired as its closing will pair them.
// A closing takes the latest tag first and, when the count is odd, the
// latest alone; so the pairs are always the earliest tag with the next,
// the third with the fourth and so on, and only the latest tag can be left
// without a partner. Each tag is paired as it comes, and a closing shares
// out entries that are ready, with totals kept as they grew.
struct Open_Journey {
  // The pairs, the earliest first. Cleared at each closing but never
  // shrunk: the day's longest journey sets the room they hold.
  std::vector<Open_Entry> pairs;
  bool has_Unpaired = false;  // an odd count: `unpaired` is the latest tag
  Extracted_Data unpaired{};  // its time stays terminated at index 12
  std::int64_t unpaired_Line = 0;
  std::int64_t y = 0;     // the pairs' weights
  std::int64_t z = 0;     // the fees the pairs paid
  std::int64_t tags = 0;  // tags added since the last closing

  bool empty() const { return pairs.empty() && !has_Unpaired; }

  // What a closing relies on: every tag is in a pair but for at most the
  // latest, so the pairs it shares out are the stack's pairs from the top.
  bool well_Formed() const { return tags == 2 * static_cast<std::int64_t>(pairs.size()) + (has_Unpaired ? 1 : 0); }

  // Adds the tag of `parsed`, read from line `line`, as the latest. The
  // tag is written field by field: copied whole from the record just
  // written (tag_Of), a 5M-line day settled 3 % slower (median CPU of nine
  // runs 0.085 s against 0.082 s).
  [[gnu::always_inline]] void add(const Converted_Data& parsed, std::int64_t line) {
    ++tags;
    if (!has_Unpaired) {
      std::memcpy(unpaired.time, parsed.time, 12);
      unpaired.transportation = parsed.transportation;
      unpaired.on_Board = parsed.on_Board;
      unpaired.fee = parsed.fee;
      unpaired_Line = line;
      has_Unpaired = true;
      return;
    }
    Entry entry = pair_Entry(parsed.transportation, parsed.fee, unpaired.fee);
    pairs.push_back({entry, unpaired_Line, line});
    y += entry.weight;
    z += entry.paid;
    has_Unpaired = false;
  }

  void clear() {
    pairs.clear();
    has_Unpaired = false;
    y = z = tags = 0;
  }
};

// The state of one settlement's walk over the day.
struct Walk {
  Open_Journey pending;           // the tags of the open journey
  Books books;                    // the totals and last tag times so far
  Settlement_Observer* observer;  // null: nobody watches
};

// Closes the open journey: an odd latest tag first (credited directly at a
// standard boarding, else made a single entry), then the pairs from the
// latest down; the paid total z is shared out between the entries in
// proportion to their weights, and the journey is left empty. A closing
// whose weights sum to 0 or less credits nothing.
inline void close_Journey(Walk& walk, Closing_Kind closing) {
  Open_Journey& pending = walk.pending;
  Settlement_Observer* observer = walk.observer;
  assert(pending.well_Formed());
  if (pending.empty()) return;
  if (observer != nullptr) observer->closing_Begin(closing);
  if (pending.has_Unpaired && closing == Closing_Kind::Standard_Boarding) {
    if (observer != nullptr) observer->direct_Credit(pending.unpaired_Line, pending.unpaired);
    walk.books.credit(pending.unpaired.transportation, pending.unpaired.fee);
  } else if (pending.has_Unpaired) {
    // The single goes on top of the pairs, the first shared out: one loop
    // shares out every entry.
    Entry single = single_Entry(pending.unpaired);
    pending.pairs.push_back({single, pending.unpaired_Line, pending.unpaired_Line});
    pending.y += single.weight;
    pending.z += single.paid;
  }
  std::int64_t y = pending.y;
  std::int64_t z = pending.z;
  Wide shared_Out = 0;
  for (std::size_t at = pending.pairs.size(); at > 0; --at) {
    const Open_Entry& open = pending.pairs[at - 1];
    const Entry& entry = open.entry;
    std::int64_t share = y > 0 ? share_Of(entry.weight, z, y) : 0;
    if (y > 0) walk.books.credit(entry.letter, share);
    if (observer != nullptr)
      observer->entry({entry.kind, entry.letter, open.first_Line, open.last_Line, entry.weight, entry.paid, share});
    shared_Out += share;
  }
  if (observer != nullptr) observer->closing_End(z, y, clamp_To_Int64(z - shared_Out));
  pending.clear();
}

// How the walk handles a tag:
//   on-board 1 and a fee of kStandard_Fare: a standard boarding, whatever
//     its letter;
//   on-board 1 and a fee above kStandard_Fare: a surcharged boarding,
//     whatever its letter;
//   on-board 0 or 1 otherwise, with the letter B or M: kept;
//   anything else: ignored.
enum class Tag_Kind { Kept, Standard_Boarding, Surcharged_Boarding, Ignored };

// The tests are joined without short cuts, so that only a boarding at the
// full fare, which closes a journey, makes the walk branch: with short
// cuts (&& and ||) in their place, a 5M-line day settled 5 % slower
// (median CPU of nine runs 0.086 s against 0.082 s).
inline Tag_Kind kind_Of(const Converted_Data& tag) {
  bool full_Fare = (tag.on_Board == 1) & (tag.fee >= kStandard_Fare);
  if (full_Fare) return tag.fee == kStandard_Fare ? Tag_Kind::Standard_Boarding : Tag_Kind::Surcharged_Boarding;
  bool flag_Known = static_cast<unsigned>(tag.on_Board) <= 1;
  bool company = kCompany_Slots.of[static_cast<unsigned char>(tag.transportation)] != 0;
  return (flag_Known & company) ? Tag_Kind::Kept : Tag_Kind::Ignored;
}

// Handles the tag of `parsed`, read from line `line` of the log. Taken
// into the loader's loop, which runs it once a line.
[[gnu::always_inline]] inline void walk_Tag(const Converted_Data& parsed, std::int64_t line, Walk& walk) {
  switch (kind_Of(parsed)) {
    case Tag_Kind::Kept:
      break;
    case Tag_Kind::Ignored:
      if (walk.observer != nullptr) walk.observer->ignored_Tag(line, tag_Of(parsed));
      return;
    case Tag_Kind::Standard_Boarding:
      close_Journey(walk, Closing_Kind::Standard_Boarding);
      break;
    case Tag_Kind::Surcharged_Boarding:
      if (walk.pending.has_Unpaired) close_Journey(walk, Closing_Kind::Surcharged_Boarding);
      break;
  }
  walk.books.note_Time(parsed);
  walk.pending.add(parsed, line);
}

// settle_Log's work: the log `log_Name` settled into `sf` under the watch of
// `observer` (null: nobody). The walk takes each tag as the loader reads
// it: the day is never held, only the entries of its open journey are.
// The end-of-day closing comes once the loader has reached the end of the
// log. Returns how far the log was read.
inline Log_Status settle_Into(const char* log_Name, std::FILE* out, const Sleep_Function& sleep,
                              Settlement_Observer* observer, Settled_Fee& sf) {
  Walk walk{{}, Books(sf), observer};
  // Taken into the loader's loop in whole, whoever watches.
  auto take = [&walk](const Converted_Data& parsed, std::int64_t line) __attribute__((always_inline)) {
    walk_Tag(parsed, line, walk);
  };
  // The walk never reads a line's count.
  Log_Status read = load_Log<false>(log_Name, out, sleep, observer, take);
  close_Journey(walk, Closing_Kind::End_Of_Day);
  return read;
}

}  // namespace settlement_walk
