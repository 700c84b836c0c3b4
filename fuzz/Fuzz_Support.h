// What every fuzz target shares: a private scratch directory to work in and
// a way to lay the fuzzer's bytes down as a file there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace fuzz_support {

// Enters a fresh scratch directory the first time it is called and empties
// it on every call, so that each input starts from a directory holding
// nothing.
void fresh_Directory();

// Writes `size` bytes as the whole content of `name` in the current
// directory; aborts when that fails.
void write_Input(const char* name, const std::uint8_t* data, std::size_t size);

// A stream that discards everything written to it; shared, never closed.
std::FILE* null_Output();

// Aborts with `what` on standard error: the fuzzer reports it as a crash.
[[noreturn]] void fail(const char* what);

}  // namespace fuzz_support
