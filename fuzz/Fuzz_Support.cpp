// What every fuzz target shares (see Fuzz_Support.h).
#include "Fuzz_Support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz_support {

namespace {

// Empty until fresh_Directory has made the directory, which is how it knows its first call.
std::string scratch;

void remove_Scratch() {
  std::error_code ignored;
  // Errors land in `ignored` because an exception leaving an exit handler would terminate the
  // process.
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

void fresh_Directory() {
  if (scratch.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "transit_fuzz_XXXXXX").string();
    // mkdtemp replaces the six X's in place, so `pattern` then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
    scratch = pattern;
    std::filesystem::current_path(scratch);
    std::atexit(remove_Scratch);
  }
  // Only the entries go; the directory stays, being the process's working directory.
  for (const auto& entry : std::filesystem::directory_iterator(scratch)) std::filesystem::remove_all(entry.path());
}

void write_Input(const char* name, const std::uint8_t* data, std::size_t size) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!file.good()) fail("cannot write the input file");
}

std::FILE* null_Output() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  // abort skips atexit handlers, so the scratch directory and its files stay on disk.
  std::abort();
}

}  // namespace fuzz_support
