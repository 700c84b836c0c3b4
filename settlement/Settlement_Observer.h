// What a settlement can tell someone who watches it: each line the loader
// keeps or skips, each tag the walk ignores, and each closing with its
// direct credit, its entries and their shares. The server watches nothing;
// the report uses it to explain a day with the server's own arithmetic.
//
// Line numbers are physical lines of the day's log counted from 1, the
// numbers of "SKIPPED LINE : %d". Every method is a no-op by default, so a
// watcher overrides only what it needs. Calls come in the order of the
// work, which takes each tag as its line is read: the loader's lines in
// file order, and between them what each kept line sets off, right after
// its kept_Line: its ignored_Tag, or the closing that its boarding makes
// (a closing takes only tags of earlier lines). A closing tells its begin,
// its direct credit if any, its entries in the order they are shared out,
// and its end. After the last line come read_Failed, if the log could not
// be read to its end, and then the end-of-day closing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Enum_Count.h"
#include "Settlement_Records.h"
#include "Trip_Log.h"

// What closed a journey.
enum class Closing_Kind { Standard_Boarding, Surcharged_Boarding, End_Of_Day };

// Whether `kind` is a closing kind: one case per kind, no default, so that
// a kind added above and not here stops the build (see Enum_Count.h).
constexpr bool is_Closing_Kind(Closing_Kind kind) {
  switch (kind) {
    case Closing_Kind::Standard_Boarding:
    case Closing_Kind::Surcharged_Boarding:
    case Closing_Kind::End_Of_Day:
      return true;
  }
  return false;
}

// The number of closing kinds; a table of one row per kind static_asserts
// its size against it.
inline constexpr std::size_t kClosing_Kinds = transit::count_Kinds<Closing_Kind>(is_Closing_Kind);

// How the entry was made: a later tag with the earlier one below it, or one
// tag alone.
enum class Entry_Kind { Pair, Single };

// One entry of a closing and what it was given.
struct Settlement_Entry {
  Entry_Kind kind;
  char letter;              // the company letter (the later tag's for a pair)
  std::int64_t first_Line;  // the earliest tag's line
  std::int64_t last_Line;   // the latest tag's line (first_Line for a single)
  std::int64_t weight;      // the entry's price as if travelled alone
  std::int64_t paid;        // the fees the entry adds to the journey's paid total
  std::int64_t share;       // weight × z ÷ y: what its company receives; for a
                            // letter other than B and M, credited to nobody
};

struct Settlement_Observer {
  virtual ~Settlement_Observer() = default;

  // Whether kept_Line is to be called: asked once, before the first line.
  // A watcher that needs no kept line says no, and the loader's loop then
  // makes no call per line for it.
  virtual bool wants_Kept_Lines() const { return true; }
  // A line the loader parsed and hands on, as it was read.
  virtual void kept_Line(std::int64_t /*line*/, const Converted_Data& /*record*/) {}
  // A line without all six fields, left out.
  virtual void skipped_Line(std::int64_t /*line*/) {}
  // The log could not be opened: the day is settled with no tags.
  virtual void log_Not_Opened() {}
  // The log could not be read to its end: what was kept so far is all the
  // settlement saw.
  virtual void read_Failed() {}
  // A tag the walk leaves out: an on-board flag other than 0 and 1, or a
  // letter other than B and M where a company is needed.
  virtual void ignored_Tag(std::int64_t /*line*/, const Extracted_Data& /*tag*/) {}
  // A journey is being closed; only closings that take at least one tag
  // begin.
  virtual void closing_Begin(Closing_Kind /*kind*/) {}
  // The odd top tag of a standard-boarding closing, credited to its company
  // as it stands.
  virtual void direct_Credit(std::int64_t /*line*/, const Extracted_Data& /*tag*/) {}
  virtual void entry(const Settlement_Entry& /*entry*/) {}
  // The closing's paid total z, weight total y and what the truncation of
  // the shares left to nobody.
  virtual void closing_End(std::int64_t /*z*/, std::int64_t /*y*/, std::int64_t /*loss*/) {}
};
