// The end-to-end tests' helpers (see E2E_Support.h).
#include "E2E_Support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <thread>

#include "Test_Support.h"

namespace e2e {

using namespace std::chrono_literals;

// How long settlement files whose content is not yet the expected one may
// take to be rewritten: two passes of the server's one-second loop.
constexpr auto kSettle_Grace = 2500ms;

// The metro needs two choices, each on its own line: place 3 gives "1", then "3". The range is not
// checked here.
std::string menu_Input(Place place) {
  if (place == 0) return "2\n";
  return "1\n" + std::to_string(place) + "\n";
}

std::string pass_Head(Place place, std::string_view clock, std::string_view rule) {
  std::string text = kMenu;
  if (place != 0) text += kStation_Menu;
  text += "<CLOCK: " + std::string(clock) + " >> \n";
  text += "\n TYPE: <<" + std::string(rule) + ">> \n";
  return text;
}

// Fee and balance lines end in \r\n, unlike the head's plain \n. For a bus tag the log name takes
// the date from the first eight digits: 201412310800 gives Terminal_Data_20141231.txt. The closing
// menu is the one shown before the next read of input.
std::string accepted_Pass(Place place, std::string_view clock, std::string_view rule, int fee, int balance) {
  std::string text = pass_Head(place, clock, rule);
  text += "FEE : " + std::to_string(fee) + "\r\n";
  text += "CARD BALANCE : " + std::to_string(balance) + "\r\n";
  if (place == 0) text += "Terminal_Data_" + std::string(clock.substr(0, 8)) + ".txt";
  return text + kPass_End + kMenu;
}

// For example, the second bus tag of a day, an alighting without a fee, gives
// "201412310820,B,0,0,0_2 \r\n", with a blank before the line end. `amount` is the fee in the
// daily log and the balance in the card log.
std::string trip_Line(std::string_view time, char letter, int on_Board, long long amount, int terminal, int count) {
  return std::string(time) + "," + letter + "," + std::to_string(on_Board) + "," + std::to_string(amount) + "," +
         std::to_string(terminal) + "_" + std::to_string(count) + " \r\n";
}

void set_Clock(const std::string& dir, std::string_view time) {
  // The temporary file lies in the same directory so that the rename stays within one file system
  // and replaces the clock in one step.
  std::string temp = dir + "/.Clock.txt.next";
  test_support::write_File(temp, time);
  ASSERT_EQ(::rename(temp.c_str(), (dir + "/Clock.txt").c_str()), 0) << "cannot set the clock in " << dir;
}

bool wait_For_Settlement(const std::string& dir, std::string_view date, std::string_view bus, std::string_view metro,
                         std::chrono::milliseconds timeout) {
  std::string bus_Path = dir + "/Settled_Bus_Fee_" + std::string(date) + ".txt";
  std::string metro_Path = dir + "/Settled_Metro_Fee_" + std::string(date) + ".txt";
  auto now = [] { return std::chrono::steady_clock::now(); };
  auto deadline = now() + timeout;
  // Set at the first poll that finds both files and never reset, so the grace period runs from
  // there even if their content changes meanwhile.
  std::optional<std::chrono::steady_clock::time_point> seen;
  for (;;) {
    // Comparing before looking at the deadline gives even a zero timeout one full check.
    if (test_support::read_File(bus_Path) == bus && test_support::read_File(metro_Path) == metro) return true;
    bool both = test_support::file_Exists(bus_Path) && test_support::file_Exists(metro_Path);
    if (both && !seen) seen = now();
    // Files with other content get two more passes of the server to change.
    if (seen && now() - *seen > kSettle_Grace) return false;
    if (now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Ignoring SIGPIPE, for the whole test process, lets a write to a terminal that has ended fail
// with an error, which send() reports as false, instead of killing the tests.
Terminal_Process::Terminal_Process(const std::string& program, const std::string& dir) {
  ::signal(SIGPIPE, SIG_IGN);
  int to_Child[2];
  int from_Child[2];
  if (::pipe(to_Child) != 0 || ::pipe(from_Child) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(to_Child[0], 0);
    ::dup2(from_Child[1], 1);
    ::dup2(from_Child[1], 2);
    // The child must drop its copy of the input pipe's write end, or it would never see the end of
    // its own input after finish() closes the parent's.
    for (int fd : {to_Child[0], to_Child[1], from_Child[0], from_Child[1]}) ::close(fd);
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // process. Status 126 means the directory could not be entered, 127 that the program could not
    // be started.
    if (::chdir(dir.c_str()) != 0) _exit(126);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    char* envp[] = {nullptr};
    ::execve(program.c_str(), argv, envp);
    _exit(127);
  }
  ::close(to_Child[0]);
  ::close(from_Child[1]);
  input_ = to_Child[1];
  output_ = from_Child[0];
}

Terminal_Process::~Terminal_Process() {
  if (input_ >= 0) ::close(input_);
  if (output_ >= 0) ::close(output_);
  // finish() sets the pid to -1 once the child is reaped; kill() with -1 would signal every
  // process the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

bool Terminal_Process::send(std::string_view bytes) {
  // A pipe may take only part of the bytes, so the rest is sent in further rounds.
  while (!bytes.empty()) {
    ssize_t written = ::write(input_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The suffix must be the last text before the terminal waits for input, since it is matched only
// at the end of the buffer. On a timeout the partial output is returned, so the caller has to
// compare the text.
std::string Terminal_Process::take_Until(std::string_view suffix, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  char chunk[65536];
  while (!std::string_view(buffer_).ends_with(suffix) && output_ >= 0) {
    // Recomputed each round, so that many small reads or interrupted waits cannot stretch the
    // total timeout.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd waiting{output_, POLLIN, 0};
    int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    ssize_t got = ::read(output_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ::close(output_);
      output_ = -1;
      break;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
  std::string taken;
  taken.swap(buffer_);
  return taken;
}

// Closing the input is what makes the terminal end. On a timeout the pid is kept, which leaves the
// kill to the destructor.
int Terminal_Process::finish(std::chrono::milliseconds timeout) {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  // An end by a signal gives -1, just as a timeout does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// No line end follows the letter. A day without tags has a zero sum and an empty time: "0,,B".
std::string bus_File_Content(const Settlement& settlement) {
  return std::to_string(settlement.bus) + "," + settlement.bus_Time + ",B";
}

std::string metro_File_Content(const Settlement& settlement) {
  return std::to_string(settlement.metro) + "," + settlement.metro_Time + ",M";
}

}  // namespace e2e
