// A tag as one transaction: the card's lock, the intent record a tag writes
// before it appends, and the recovery that finishes or undoes a tag that
// was cut short. The writer's steps, the invariants and the recovery's
// decision table are at the top of Tag_Journal.cpp.
//
// The card's lock is an exclusive advisory lock (flock) on the working
// directory itself, which nobody can remove or replace by accident. A
// terminal holds it from before it reads the clock and the card's state
// until both lines of the tag are in or both are out, so every fare is
// priced from a state that holds every tag recorded before it. The
// settlement server holds it from before it reads a day until that day's
// settlement files are in place, so a tag is wholly in the day it settles
// or refused.
//
// The journal, `Card_Data.journal`, stays in the directory between tags:
// empty while no tag is in progress, holding one intent record from
// before a tag's first append until after its last.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "Trip_Log.h"

namespace transit {

// The card's lock: the exclusive flock on a descriptor of the working
// directory. Owns the descriptor; the lock goes with release() or the
// object.
class Tag_Lock {
 public:
  Tag_Lock() = default;
  ~Tag_Lock();
  Tag_Lock(const Tag_Lock&) = delete;
  Tag_Lock& operator=(const Tag_Lock&) = delete;

  // Takes the lock, waiting while another process holds it. `keep_Waiting`
  // (may be empty: wait for good) is asked every 10 ms while the lock is
  // held elsewhere; when it says no, acquire gives up and returns false. A
  // directory that cannot be opened for reading, or a file system without
  // advisory locks, is served without a lock, as a single terminal needs
  // none: acquire then returns true.
  bool acquire(const std::function<bool()>& keep_Waiting = {});

  bool held() const { return held_; }

  void release();

 private:
  int fd_ = -1;
  bool held_ = false;
};

// One append that a tag is about to make: the log, the offset it goes to
// (the log's length before it) and the bytes.
struct Intent_Append {
  std::string path;
  off_t offset = 0;
  std::string bytes;
};

// The intent record of one tag: its time (12 digits), then its card line
// and its day line.
struct Tag_Intent {
  std::string time;
  Intent_Append card;
  Intent_Append day;
};

// The journal's text for `intent`:
//   "TAG <time>\n"
//   "<path> <offset> <length>\n" <length bytes>   for the card line
//   "<path> <offset> <length>\n" <length bytes>   for the day line
//   "END <checksum>\n"
// where the checksum is the CRC-32 of everything before "END", in eight
// lower-case hexadecimal digits.
std::string format_Intent(const Tag_Intent& intent);

// What a journal's bytes are.
enum class Record_Kind {
  Empty,    // no bytes: no tag in progress
  Torn,     // a prefix of a record, perhaps followed by zero bytes, or
            // only zero bytes: an intent whose write was cut short, and so
            // one made before any append
  Whole,    // a record this program writes, checksum and contents sound
  Damaged,  // anything else: a record that fails its checksum, names a
            // file other than its tag's two logs, holds a line the
            // terminal never writes, or is no record at all
};

// Reads a journal's bytes; `intent` is filled for Whole only.
Record_Kind parse_Intent(std::string_view text, Tag_Intent& intent);

// Writes `intent` into the journal (created when missing, in place
// otherwise) and syncs it; the directory too when the journal was just
// created. Call with the card's lock held and the journal empty (recovery
// has run). False when it cannot be written whole and synced: the journal
// is then left empty, or as a torn record, which recovery takes for none.
bool write_Intent(const Tag_Intent& intent);

// Empties the journal: the tag it recorded is whole, or wholly absent, and
// each of its logs has been synced since. Not synced itself: should the
// emptying be lost, recovery finds the tag whole or absent and says so.
bool clear_Intent();

// True when the day `date` (8 digits) has been settled: either of its two
// settlement files is there (the server writes the bus file first, so a
// server stopped between its two writes leaves the bus file alone). A tag
// of that day can no longer be paid to anyone.
bool is_Day_Settled(std::string_view date);

// What recovery did with the journal it found.
enum class Recovery {
  Nothing,       // no journal, an empty one, or a torn one (an intent cut
                 // short before any append): nothing to do
  Completed,     // the tag is whole now: its day line was added, or both
                 // lines were already in
  Taken_Back,    // its day was settled: its card line was cut off again
  Not_Recorded,  // its card line never was whole: what of it was written
                 // was cut off, and nothing stays
  Left,          // the logs do not hold what the record says (changed since
                 // by hand): no log touched, the journal kept aside
  Damaged,       // the journal holds no record of this program's: no log
                 // touched, the journal kept aside
  Deferred,      // the server, which takes back no card line, found one of
                 // a settled day: the journal stays for the next terminal
  Failed,        // the journal or a log could not be read or written, or a
                 // stop was asked for while a log's lock was held elsewhere:
                 // the journal stays, to be tried again
};

// The result of one recovery.
struct Recovery_Report {
  Recovery outcome = Recovery::Nothing;
  std::string time;     // the recorded tag's time (Whole records only)
  std::string kept_As;  // the name the journal was kept under (Left, Damaged)
};

// Who recovers: a terminal may take a card line back (it tells the card's
// holder on its console); the server only ever completes.
enum class Recoverer { Terminal, Server };

// With the card's lock held, makes the tag the journal records whole or
// absent and empties the journal, following the decision table of
// Tag_Journal.cpp. A journal that cannot be acted on is renamed aside to
// "Card_Data.journal.kept.<n>" (the first n from 1 that is free). A log's
// lock held elsewhere is waited on, asking `keep_Waiting` (empty: wait for
// good) every 10 ms.
Recovery_Report recover_Tag(Recoverer who, const std::function<bool()>& keep_Waiting = {});

// The console lines of a recovery, none for Nothing, each ending with
// `line_End` (" \r\n" for the terminal, "\n" for the server):
//   "INTERRUPTED TAG <time> COMPLETED" / "TAKEN BACK" / "NOT RECORDED" /
//   "LEFT AS FOUND" / "NOT RECOVERED" / "LEFT FOR A TERMINAL"
// then, for a journal kept aside,
//   "TAG JOURNAL KEPT AS <name>: COMPARE IT WITH Card_Data.txt AND THE DAY'S LOG"
// or, for a damaged one, only
//   "TAG JOURNAL DAMAGED, KEPT AS <name>: NO LOG WAS CHANGED"
// and for a journal that could not be read at all
//   "Card_Data.journal Error..."
void report_Recovery(const Recovery_Report& report, std::string_view line_End, std::FILE* out);

}  // namespace transit
