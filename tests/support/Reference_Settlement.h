// The tests' reference settlement: a day's tags settled as the apportioning
// rule reads, written for clarity and apart from the server's walk, so that
// the apportioning tests and the end-to-end checks hold the walk and the
// running server to one statement of the rule.
//
// The rule. The day's tags are taken in log order. A tag is ignored when its
// on-board flag is neither 0 nor 1, or when its letter is neither B nor M,
// unless it is a boarding (flag 1) at the standard fare S or above. The
// kept tags since the last closing are the open journey. What closes it:
// a boarding at exactly S (before that boarding joins the next journey); a
// boarding above S, but only when the journey holds an odd number of tags
// (an even one waits, the surcharge on top); the end of the day. A closing
// cuts the journey into entries from its latest tag down:
//   - when the count is odd, the latest tag alone: at a boarding of S its
//     fee goes straight to its company and it is no entry; at any other
//     closing it is a single entry of its company, weighing price(tag) and
//     paying its fee;
//   - then pairs, each a later tag L with the earlier tag E below it: an
//     entry of L's company weighing L's fee + price(E) and paying both fees;
// where price(tag) is the tag's fee, or S for a free tag. The entries' paid
// total z is shared out in proportion to their weights: each entry gets
// weight x z / y, the product exact and the quotient truncated toward
// zero, y being the sum of the weights; a closing whose y is 0 or less
// shares out nothing. Shares of letters other than B and M, and what the
// truncation leaves of z, go to nobody. A company's last tag is the latest
// kept tag of its letter.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// One line of a day's terminal log as the settlement reads it.
struct Reference_Tag {
  std::string time;  // YYYYMMDDHHMM
  char letter;
  int on_Board;
  int fee;
};

// What a day's settlement pays each company, and each company's last tag
// ("" when it has none).
struct Reference_Day {
  long long bus = 0;
  long long metro = 0;
  std::string bus_Time;
  std::string metro_Time;
};

// `day`'s tags, in log order, settled by the rule above.
Reference_Day reference_Settlement(const std::vector<Reference_Tag>& day);

}  // namespace test_support
