// The cost of a tag's durability: the wall time of a run of tags by the
// real terminal program beside a loop that makes only the syncs a tag
// needs, on the same disk (a scratch directory under $TMPDIR or /tmp).
//
// A steady-state tag writes and fdatasyncs three things: its intent record
// (in the journal, in place), its card line and its day line, then empties
// the journal without a sync. The loop does exactly that with records of
// the same sizes, so what the run costs beyond it is the terminal's own work
// (start-up, reading the clock and the card, pricing) and any sync a tag
// makes beyond the three. Target: the run at most 1.5 times the loop.
//
// The terminal is the one built beside this program. Prints a small table
// and the target in the benchmark's format; exits 1 when the target is
// missed or the run fails.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kTags = 300;
constexpr int kRounds = 3;
constexpr double kTarget = 1.5;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "tag syncs benchmark: %s\n", why.c_str());
  std::exit(1);
}

using Clock = std::chrono::steady_clock;

double seconds_Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void write_Text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) fail("cannot write " + path.string());
}

// The wall time of one terminal run of kTags bus tags in a fresh `dir`
// whose card and day already hold a tag (so every tag is a steady one).
double run_Of_Tags(const std::filesystem::path& terminal, const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  write_Text(dir / "Clock.txt", "201412121030");
  write_Text(dir / "OK.txt", "");
  write_Text(dir / "Card_Data.txt", "201412120800,B,1,998950,0_1 \r\n");
  write_Text(dir / "Terminal_Data_20141212.txt", "201412120800,B,1,1050,0_1 \r\n");
  write_Text(dir / "Card_Data.journal", "");
  std::string input;
  for (int i = 0; i < kTags; ++i) input += "2\n";
  write_Text(dir / "input", input);

  Clock::time_point start = Clock::now();
  pid_t child = ::fork();
  if (child < 0) fail("fork failed");
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    int in = ::open("input", O_RDONLY);
    int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(127);
    char* const argv[] = {const_cast<char*>("terminal"), nullptr};
    char* const envp[] = {nullptr};
    ::execve(terminal.c_str(), argv, envp);
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("the terminal run failed");
  }
  double took = seconds_Since(start);
  // Every tag recorded: the card log holds its first line and one a tag.
  std::ifstream card(dir / "Card_Data.txt", std::ios::binary);
  long lines = std::count(std::istreambuf_iterator<char>(card), std::istreambuf_iterator<char>(), '\n');
  if (lines != kTags + 1) fail("the terminal recorded " + std::to_string(lines - 1) + " tags");
  return took;
}

void write_All(int fd, const std::string& bytes, off_t offset, bool positioned) {
  ssize_t written = positioned ? ::pwrite(fd, bytes.data(), bytes.size(), offset) : ::write(fd, bytes.data(), bytes.size());
  if (written != static_cast<ssize_t>(bytes.size())) fail("a write of the loop failed");
}

// The wall time of kTags rounds of a tag's three syncs in a fresh `dir`.
double loop_Of_Syncs(const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  const std::string record(180, 'r');
  const std::string card_Line = "201412121030,B,1,997900,0_3 \r\n";
  const std::string day_Line = "201412121030,B,1,1050,0_3 \r\n";
  int journal = ::open((dir / "journal").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  int card = ::open((dir / "card").c_str(), O_RDWR | O_CREAT | O_APPEND | O_TRUNC, 0644);
  int day = ::open((dir / "day").c_str(), O_RDWR | O_CREAT | O_APPEND | O_TRUNC, 0644);
  if (journal < 0 || card < 0 || day < 0) fail("cannot open the loop's files");
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kTags; ++i) {
    write_All(journal, record, 0, true);
    if (::fdatasync(journal) != 0) fail("fdatasync failed");
    write_All(card, card_Line, 0, false);
    if (::fdatasync(card) != 0) fail("fdatasync failed");
    write_All(day, day_Line, 0, false);
    if (::fdatasync(day) != 0) fail("fdatasync failed");
    if (::ftruncate(journal, 0) != 0) fail("ftruncate failed");
  }
  double took = seconds_Since(start);
  ::close(journal);
  ::close(card);
  ::close(day);
  return took;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
  std::filesystem::path terminal = self.parent_path() / "terminal";
  if (!std::filesystem::exists(terminal)) fail("no terminal beside " + self.string());
  std::string pattern = (std::filesystem::temp_directory_path() / "transit-tag-syncs-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch directory");
  std::filesystem::path scratch(pattern);

  // Interleaved, so that a disk's slow moment falls on both alike.
  std::vector<double> tags;
  std::vector<double> syncs;
  for (int round = 0; round < kRounds; ++round) {
    tags.push_back(run_Of_Tags(terminal, scratch / "tags"));
    syncs.push_back(loop_Of_Syncs(scratch / "syncs"));
  }
  std::filesystem::remove_all(scratch);
  double tag_Time = median(tags);
  double sync_Time = median(syncs);
  double ratio = tag_Time / sync_Time;

  std::printf("\nTag syncs (%d steady bus tags by one terminal; wall time, median of %d interleaved runs)\n", kTags,
              kRounds);
  std::printf("  %-30s %8.3f s  %7.2f ms a tag\n", "run of tags", tag_Time, 1000 * tag_Time / kTags);
  std::printf("  %-30s %8.3f s  %7.2f ms a tag\n", "loop of the same three syncs", sync_Time, 1000 * sync_Time / kTags);
  std::printf("\nTargets\n");
  std::printf("  %-46s %7.3f  <= %5.2f  %s\n", "tags / loop of three syncs", ratio, kTarget,
              ratio <= kTarget ? "holds" : "MISSED");
  return ratio <= kTarget ? 0 : 1;
}
