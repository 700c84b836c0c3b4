// A tag as one transaction: the card's lock, the intent record a tag leaves
// before it appends, and the recovery that finishes or undoes a tag that
// was cut short.
//
// The card's lock is an exclusive advisory lock (flock) on the working
// directory itself, which nobody can remove or replace by accident. A
// terminal holds it from before it reads the clock and the card's state
// until both lines of the tag are in or the card line has been taken back,
// so every fare is priced from a state that holds every tag recorded before
// it. The settlement server holds it while it settles a day, so no tag is
// half way through while a day is read and closed.
//
// The journal, `Card_Data.journal`, exists only while a tag is being
// written: it holds the tag's intent record, written and synced (with its
// directory) before the tag's first append, and removed after its last. A
// crash anywhere in between leaves it behind as the evidence of what the
// tag was about to write.
//
// Lock order, the same everywhere: the directory, then the card log, then a
// day log. The server takes the directory, then the day log it settles.
//
// Invariants, while the card's lock is free:
//   1. No journal means every tag is whole: its card line and its day line
//      are both in their logs, or neither is.
//   2. A journal names the only tag that may be partly written: its card
//      line at a known offset of the card log, its day line at a known
//      offset of its day log, written in that order, each synced before the
//      next step.
//   3. Recovery acts on that record only: it compares the bytes at the
//      recorded offsets with the recorded lines and never infers a tag from
//      what the logs hold otherwise (a day log missing because it was
//      archived is no interrupted tag).
//   4. Recovery is idempotent: a crash anywhere in it leaves the journal in
//      place, and running it again comes to the same end.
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

// The intent record of one tag: its time (for the console), then its card
// line and its day line.
struct Tag_Intent {
  std::string time;
  Intent_Append card;
  Intent_Append day;
};

// The journal's text for `intent`:
//   "TAG <time>\n"
//   "<path> <offset> <length>\n" <length bytes>   for the card line
//   "<path> <offset> <length>\n" <length bytes>   for the day line
//   "END\n"
// A record without its END line is one whose write was cut short.
std::string format_Intent(const Tag_Intent& intent);

// Parses a journal's text. False when it is empty, torn or not a record.
bool parse_Intent(std::string_view text, Tag_Intent& intent);

// Writes `intent` to a new journal, syncs it and its directory. Call with
// the card's lock held. False when it cannot be written whole and synced;
// no journal is then left.
bool write_Intent(const Tag_Intent& intent);

// Removes the journal: the tag it recorded is whole, or absent.
bool clear_Intent();

// True when the day `date` (8 digits) has been settled: one of its two
// settlement files is there. A tag of that day can no longer be paid to
// anyone.
bool is_Day_Settled(std::string_view date);

// What recovery did with the record it found.
enum class Recovery {
  Nothing,       // no journal (or only a torn one, cut short before its
                 // sync and so before any append)
  Completed,     // the tag is whole now: its day line was added, or both
                 // lines were already in
  Taken_Back,    // its day was settled: the card line was cut off again
  Not_Recorded,  // neither line had been written whole; nothing stays
  Left,          // the logs do not match the record (changed by hand since):
                 // nothing was changed, the record was dropped
  Deferred,      // not allowed to undo (the server) and not completable:
                 // the journal stays for the next terminal
  Failed,        // the journal or a log could not be read or written: the
                 // journal stays
};

// With the card's lock held, makes the tag the journal records whole or
// absent, then removes the journal. A card line without its day line is completed when
// the day is not settled yet, and taken back otherwise, but only when
// `may_Undo` (the terminal) and it is still the card log's last line.
// `time` receives the recorded tag's time.
Recovery recover_Tag(bool may_Undo, std::string& time);

// The terminal's console line for a recovery that found a record, or
// nothing for Nothing: "INTERRUPTED TAG <time> COMPLETED \r\n", "...
// TAKEN BACK \r\n", "... NOT RECORDED \r\n", "... LEFT AS FOUND \r\n",
// "... NOT RECOVERED \r\n".
void report_Recovery(Recovery recovery, std::string_view time, std::FILE* out);

}  // namespace transit
