// The number of kinds of an enum, for the tables that hold one row per
// kind and static_assert their size against it.
//
// The kinds of such an enum are 0, 1, 2, ... in order, and beside the enum
// stands a switch over them with no default that says which values are
// kinds. A kind added to the enum leaves that switch without its case,
// which the build refuses (-Wswitch, an error under -Werror); once its case
// is added, the count grows by one and every table that has not grown with
// it fails its static_assert.
#pragma once

#include <cstddef>

namespace transit {

// The number of values 0, 1, 2, ... that `is_Kind` takes for kinds of
// `Enum` (an enum with a fixed underlying type, so that every value of it
// may be formed).
template <typename Enum, typename Is_Kind>
constexpr std::size_t count_Kinds(Is_Kind is_Kind) {
  std::size_t count = 0;
  while (is_Kind(static_cast<Enum>(count))) ++count;
  return count;
}

}  // namespace transit
