// The records that the terminal's functions hand to one another during one
// tag. Every record travels by value; only the two loaders fill a caller's
// record in place. Field order is part of the contract and must not change.
#pragma once

// Result of the tag menu: 0 the bus, 1 to kMetro_Stations the metro
// stations (common/Network.h).
typedef int Tag_Choice;

// Identity of the terminal at which the tag happens and its tag count of
// the day.
struct Terminal_Info {
  char transportation[2];  // "B" or "M"
  char Terminal_ID[2];     // the terminal's digit (Network.h)
  int count;               // lines of today's log with this terminal's digit
};

// The card's state before the tag, rebuilt from the card log, plus now.
struct Card_Info {
  int on_Board;                 // on-board column of the last line
  int prev_on_Board;            // on-board column of the second-to-last line
  int balance;                  // amount column of the last line
  char Terminal_ID[2];          // terminal column of the last line
  char last_Tag_Time[13];       // time column of the last line
  char prev_Tag_Time[13];       // time column of the second-to-last line
  char time[13];                // the current time, from the clock file
  char last_Transportation[2];  // transportation column of the last line
  char prev_Transportation[2];  // of the third-to-last line (second-to-last for two lines)
  int count;                    // lines in the card log, capped at 3: 0 for a new
                                // card, 1, 2, or 3 for three or more (the fare
                                // case tells no more than these apart)
};

// The outcome of one tag as a fare rule computes it.
struct Fare_Result {
  char time[13];           // the time of the tag
  char transportation[2];  // the terminal's transportation code
  int on_Board;            // the card's on-board state after the tag
  int balance;             // the card's balance before the tag
  int fee;                 // the fee of this tag
  int remaining;           // balance minus fee, saturated at the int range
  char Terminal_ID[2];     // the terminal's id
  int count;               // the terminal's tag count of the day before this tag
};
