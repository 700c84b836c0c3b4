// The records that only the settlement server has: one tag of the previous
// day as the apportioning sees it, and the result of one settlement. The
// trip-log record Converted_Data is shared with the terminal (Trip_Log.h).
// Field order is part of the contract and must not change.
#pragma once

#include <cstdint>

// One tag of the previous day: what the apportioning reads of a log line.
typedef struct Extracted_Data {
  char time[13];        // 12 digits YYYYMMDDHHMM, always terminated at index 12
  char transportation;  // 'B' bus, 'M' metro (first character of the column)
  int on_Board;         // 1 boarding, 0 alighting
  int fee;              // the fee charged for the tag
} ED, *EDPTR;

// One settlement: per company, the money due and the time of its last tag.
// The totals are 64-bit so that a day's receipts never wrap.
typedef struct Settled_Fee {
  char time_Bus[13];               // last bus tag kept, or empty text
  char time_Metro[13];             // last metro tag kept, or empty text
  std::int64_t settled_Bus_Fee;    // money due to the bus company
  std::int64_t settled_Metro_Fee;  // money due to the metro company
} SF, *SFPTR;
