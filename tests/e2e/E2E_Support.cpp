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

std::string accepted_Pass(Place place, std::string_view clock, std::string_view rule, int fee, int balance) {
  std::string text = pass_Head(place, clock, rule);
  text += "FEE : " + std::to_string(fee) + "\r\n";
  text += "CARD BALANCE : " + std::to_string(balance) + "\r\n";
  if (place == 0) text += "Terminal_Data_" + std::string(clock.substr(0, 8)) + ".txt";
  return text + kPass_End + kMenu;
}

std::string trip_Line(std::string_view time, char letter, int on_Board, long long amount, int terminal, int count) {
  return std::string(time) + "," + letter + "," + std::to_string(on_Board) + "," + std::to_string(amount) + "," +
         std::to_string(terminal) + "_" + std::to_string(count) + " \r\n";
}

void set_Clock(const std::string& dir, std::string_view time) {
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
  std::optional<std::chrono::steady_clock::time_point> seen;
  for (;;) {
    if (test_support::read_File(bus_Path) == bus && test_support::read_File(metro_Path) == metro) return true;
    bool both = test_support::file_Exists(bus_Path) && test_support::file_Exists(metro_Path);
    if (both && !seen) seen = now();
    // Files with other content get two more passes of the server to change.
    if (seen && now() - *seen > kSettle_Grace) return false;
    if (now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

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
    for (int fd : {to_Child[0], to_Child[1], from_Child[0], from_Child[1]}) ::close(fd);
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
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

bool Terminal_Process::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(input_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string Terminal_Process::take_Until(std::string_view suffix, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  char chunk[65536];
  while (!std::string_view(buffer_).ends_with(suffix) && output_ >= 0) {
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
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// A wide integer for the share product, exact for any day.
__extension__ typedef __int128 Wide;

constexpr int kStandard_Fare = 1050;

// The sharing state of one closing: its entries and the running y and z.
struct Closing {
  std::vector<std::pair<char, long long>> entries;  // company letter, weight
  long long weights = 0;                            // y
  long long receipts = 0;                           // z
};

long long weight_Of(const Logged_Tag& tag) { return tag.fee != 0 ? tag.fee : kStandard_Fare; }

void credit(Settlement& settlement, char letter, long long amount) {
  if (letter == 'B') settlement.bus += amount;
  if (letter == 'M') settlement.metro += amount;
}

Logged_Tag take_Top(std::vector<Logged_Tag>& pending) {
  Logged_Tag top = pending.back();
  pending.pop_back();
  return top;
}

// Closes the pending tags: the top one alone first when `single_First`, then
// every later tag with the earlier one below it; then shares z out.
void close_Pending(std::vector<Logged_Tag>& pending, bool single_First, Settlement& settlement) {
  Closing closing;
  auto add = [&closing](char letter, long long weight, long long paid) {
    closing.entries.emplace_back(letter, weight);
    closing.weights += weight;
    closing.receipts += paid;
  };
  if (single_First) {
    Logged_Tag alone = take_Top(pending);
    add(alone.letter, weight_Of(alone), alone.fee);
  }
  while (pending.size() >= 2) {
    Logged_Tag later = take_Top(pending);
    Logged_Tag earlier = take_Top(pending);
    add(later.letter, later.fee + weight_Of(earlier), later.fee + earlier.fee);
  }
  if (closing.weights <= 0) return;
  for (const auto& [letter, weight] : closing.entries) {
    credit(settlement, letter, static_cast<long long>(Wide{weight} * closing.receipts / closing.weights));
  }
}

}  // namespace

Settlement reference_Settlement(const std::vector<Logged_Tag>& day) {
  Settlement settlement;
  std::vector<Logged_Tag> pending;
  for (const Logged_Tag& tag : day) {
    bool company = tag.letter == 'B' || tag.letter == 'M';
    bool alighting = tag.on_Board == 0 && company;
    bool free_Boarding = tag.on_Board == 1 && tag.fee < kStandard_Fare && company;
    bool standard = tag.on_Board == 1 && tag.fee == kStandard_Fare;
    bool surcharged = tag.on_Board == 1 && tag.fee > kStandard_Fare;
    if (!alighting && !free_Boarding && !standard && !surcharged) continue;
    if (standard && pending.size() % 2 == 1) {
      Logged_Tag odd = take_Top(pending);
      credit(settlement, odd.letter, odd.fee);
    }
    if (standard && !pending.empty()) close_Pending(pending, false, settlement);
    if (surcharged && pending.size() % 2 == 1) close_Pending(pending, true, settlement);
    if (tag.letter == 'B') settlement.bus_Time = tag.time;
    if (tag.letter == 'M') settlement.metro_Time = tag.time;
    pending.push_back(tag);
  }
  close_Pending(pending, pending.size() % 2 == 1, settlement);
  return settlement;
}

std::string bus_File_Content(const Settlement& settlement) {
  return std::to_string(settlement.bus) + "," + settlement.bus_Time + ",B";
}

std::string metro_File_Content(const Settlement& settlement) {
  return std::to_string(settlement.metro) + "," + settlement.metro_Time + ",M";
}

}  // namespace e2e
