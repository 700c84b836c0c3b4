// A test helper program: settles Terminal_Data_20141212.txt in the current
// directory as the server's midnight pass does (settle_Log) and prints how
// far the log was read, the result and the order of the watched work, so
// that a test can run it with a fault preloaded. Takes no arguments.
//
// Output, one item a line: "kept <n>" / "skipped <n>" for each line, "read
// failed", "closing <kind>" for each closing, then "status <name>", "bus
// <total> <time>" and "metro <total> <time>"; the loader's console lines
// are discarded.
#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "TimeChecker.h"

namespace {

struct Order_Printer final : Settlement_Observer {
  void kept_Line(std::int64_t line, const Converted_Data&) override { std::printf("kept %" PRId64 "\n", line); }
  void skipped_Line(std::int64_t line) override { std::printf("skipped %" PRId64 "\n", line); }
  void log_Not_Opened() override { std::puts("not opened"); }
  void read_Failed() override { std::puts("read failed"); }
  void closing_Begin(Closing_Kind kind) override {
    static const char* const kNames[] = {"standard", "surcharged", "end_of_day"};
    static_assert(std::size(kNames) == kClosing_Kinds, "one name per closing kind");
    std::printf("closing %s\n", kNames[static_cast<int>(kind)]);
  }
};

const char* status_Name(Log_Status status) {
  switch (status) {
    case Log_Status::Read:
      return "read";
    case Log_Status::Missing:
      return "missing";
    case Log_Status::Unreadable:
      return "unreadable";
    case Log_Status::Read_Failed:
      return "read_failed";
  }
  return "?";
}

}  // namespace

int main() {
  std::FILE* console = std::fopen("/dev/null", "w");
  if (console == nullptr) return 2;
  Order_Printer printer;
  Log_Status status = Log_Status::Read;
  std::unique_ptr<Settled_Fee> sf = settle_Log(
      "Terminal_Data_20141212.txt", console, [](int) {}, &printer, &status);
  std::printf("status %s\nbus %" PRId64 " %s\nmetro %" PRId64 " %s\n", status_Name(status), sf->settled_Bus_Fee,
              sf->time_Bus, sf->settled_Metro_Fee, sf->time_Metro);
  std::fclose(console);
  return 0;
}
