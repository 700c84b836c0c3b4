// The fare numbers that the terminal and the settlement both depend on, in
// one place: the terminal charges them and writes them into the logs, the
// settlement server and the report read them back from there.
#pragma once

#include <cstdint>

namespace transit {

// The standard fare: what a boarding that opens a journey costs. The
// settlement tells a boarding by its fee: below it a transfer boarding,
// exactly it a standard boarding that opens a new journey, above it a
// boarding made while the card was still on board; a free boarding weighs
// as much as this fare.
inline constexpr int kStandard_Fare = 1050;

// The balance of a card without history: the balance before the first
// line of the card log.
inline constexpr std::int32_t kNew_Card_Balance = 1000000;

}  // namespace transit
