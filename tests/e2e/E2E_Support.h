// Helpers of the end-to-end tests, which run the real terminal and the real
// settlement server side by side in one directory: the terminal's fixed
// console texts, a driver that talks to one terminal process through pipes,
// a clock setter, and the tests' reference of the day's settlement.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Console_Texts.h"
#include "Reference_Settlement.h"

namespace e2e {

using console_text::kPass_End;
using console_text::kStation_Menu;
using console_text::kWarning_Box;
inline const std::string& kMenu = console_text::kFirst_Menu;

// Where a tag happens: 0 the bus, 1 to 5 the metro stations.
using Place = int;

// The menu input that chooses `place`.
std::string menu_Input(Place place);

// The console of one pass up to the fare rule's trace line: the menus for
// `place`, the clock echo of `clock` and the trace line of `rule`.
std::string pass_Head(Place place, std::string_view clock, std::string_view rule);

// The console of one accepted tag: the pass head, fee and balance, the daily
// log's name for a bus tag, the pass end and the next menu.
std::string accepted_Pass(Place place, std::string_view clock, std::string_view rule, int fee, int balance);

// One trip-log line as the terminal writes it, the line end included.
std::string trip_Line(std::string_view time, char letter, int on_Board, long long amount, int terminal, int count);

// Replaces dir/Clock.txt with the 12 digits of `time` through a rename, so
// that neither program ever reads a half-written clock.
void set_Clock(const std::string& dir, std::string_view time);

// Polls until both settlement files of `date` hold exactly `bus` and
// `metro`. Gives up when `timeout` passes before both exist, or when both
// exist but still differ a few seconds after they appeared. Returns
// whether they came to hold the expected content.
bool wait_For_Settlement(const std::string& dir, std::string_view date, std::string_view bus, std::string_view metro,
                         std::chrono::milliseconds timeout);

// One terminal process whose standard input and output are pipes held by
// the test. Killed when the object goes.
class Terminal_Process {
 public:
  Terminal_Process(const std::string& program, const std::string& dir);
  ~Terminal_Process();
  Terminal_Process(const Terminal_Process&) = delete;
  Terminal_Process& operator=(const Terminal_Process&) = delete;

  // Writes `bytes` to the terminal's standard input; false when it is gone.
  bool send(std::string_view bytes);
  // Reads until the output read so far (since the last take) ends with
  // `suffix`, the terminal closes its output, or `timeout` passes. Returns
  // what was read and removes it from the buffer.
  std::string take_Until(std::string_view suffix, std::chrono::milliseconds timeout);
  // Closes standard input and waits for the exit; returns the exit status
  // or -1 when it did not end normally within `timeout`.
  int finish(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
};

// One line of a day's terminal log as the settlement sees it, and a day
// settled by the tests' reference (Reference_Settlement.h).
using Logged_Tag = test_support::Reference_Tag;
using Settlement = test_support::Reference_Day;
using test_support::reference_Settlement;

// The content of the two settlement files for `settlement`.
std::string bus_File_Content(const Settlement& settlement);
std::string metro_File_Content(const Settlement& settlement);

}  // namespace e2e
