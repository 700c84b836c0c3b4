// The discarding stream for the server's console lines (see Settle_Day.h).
#include "Settle_Day.h"

#include <sys/types.h>

#include <new>

namespace report {

std::FILE* quiet() {
  static std::FILE* discard = [] {
    cookie_io_functions_t functions{};
    functions.write = [](void*, const char*, std::size_t size) -> ssize_t { return static_cast<ssize_t>(size); };
    std::FILE* stream = ::fopencookie(nullptr, "w", functions);
    if (stream == nullptr) throw std::bad_alloc();
    return stream;
  }();
  return discard;
}

}  // namespace report
