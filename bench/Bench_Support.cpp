// The benchmark's shared measures (see Bench_Support.h).
#include "Bench_Support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "Calculator_Selector.h"
#include "Controller.h"
#include "TimeChecker.h"

namespace bench {

namespace {

// Makes every page of this program's own file mappings (its code and
// constants) resident, so that a child's peak counts what its work takes
// and not how much of the benchmark's binary it happens to run: the kernel
// maps code around each page touched (64 KiB at a time), and this binary
// links all three programs and the benchmark together.
void make_Code_Resident() {
  char exe[4096];
  // readlink adds no terminating zero, so one byte is held back for the one written below.
  ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (length <= 0 || maps == nullptr) fail("cannot read /proc/self/maps");
  exe[length] = '\0';
  char line[4096 + 128];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long from = 0;
    unsigned long to = 0;
    char path[4096] = {};
    // A mapping without a path yields only two conversions and is skipped, as is one whose path is
    // not this executable's; the four %*s pass over the permissions, offset, device and inode.
    if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %4095s", &from, &to, path) != 3 || std::strcmp(path, exe) != 0)
      continue;
    // One read per 4096-byte step faults each page in; volatile keeps the compiler from dropping
    // reads whose value goes unused.
    for (unsigned long page = from; page < to; page += 4096) {
      [[maybe_unused]] volatile char byte = *reinterpret_cast<const volatile char*>(page);
    }
  }
  std::fclose(maps);
}

}  // namespace

double cpu_Seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Takes a copy, so that sorting leaves the caller's run order intact for median_Ratio, which pairs
// runs by index. Needs at least one value. An even count averages the middle two: {3, 1, 2, 10}
// gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  if (values.size() % 2 != 0) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

// Divides run by run before taking the median, so tops {2, 9} over bottoms {1, 3} give the ratios
// 2 and 3 and so 2.5, where dividing the medians would give 5.5 / 2 = 2.75. Values beyond the
// shorter list are ignored.
double median_Ratio(const std::vector<double>& tops, const std::vector<double>& bottoms) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < tops.size() && i < bottoms.size(); ++i) ratios.push_back(tops[i] / bottoms[i]);
  return median(ratios);
}

// Inside a forked child this ends the child alone; its exit status of 1 then makes in_Child fail
// in the parent.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

// Opened on the first call and shared by later ones, so callers must not close it.
std::FILE* dev_Null() {
  static std::FILE* null = std::fopen("/dev/null", "w");
  if (null == nullptr) fail("cannot open /dev/null");
  return null;
}

// Reads the kernel's high-water mark, falling back to getrusage, whose ru_maxrss is also in KiB on
// Linux.
long peak_Resident_KiB() {
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    if (kib >= 0) return kib;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Writing 5 to clear_refs lowers the high-water mark to the current resident size. Failure is
// tolerated: the peak is then simply not reset.
void reset_Peak_Resident() {
  int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (::write(fd, "5", 1) < 0) {
  }
  ::close(fd);
}

// Counts line feeds, so a last line without one adds nothing.
std::int64_t count_Lines(const std::string& path) {
  static std::vector<char> buffer(kFloor_Block);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot read " + path);
  std::int64_t lines = 0;
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // In runs of at most 255 bytes, each counted in one byte, which the
    // compiler turns into compares of many bytes at once.
    const char* data = buffer.data();
    for (ssize_t at = 0; at < got;) {
      // 255 is the most an unsigned char can hold; 256 feeds in one run would wrap to 0. A read of
      // 600 bytes is taken as 255, 255 and 90.
      ssize_t run = std::min<ssize_t>(got - at, 255);
      unsigned char feeds = 0;
      for (ssize_t i = 0; i < run; ++i) feeds = static_cast<unsigned char>(feeds + (data[at + i] == '\n'));
      lines += feeds;
      at += run;
    }
  }
  ::close(fd);
  return lines;
}

double wc_Seconds(const std::vector<std::string>& paths) {
  std::vector<char*> argv;
  std::string wc = "wc";
  std::string option = "-l";
  argv.push_back(wc.data());
  argv.push_back(option.data());
  // execvp wants pointers to non-const characters, so the paths are copied; the copies must
  // outlive argv.
  std::vector<std::string> names(paths);
  for (std::string& name : names) argv.push_back(name.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) fail("fork failed");
  if (child == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 1) < 0) ::_exit(126);
    ::execvp("wc", argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would add up those reaped
  // before. The exit codes 126 and 127 above end up here as failures.
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("wc -l failed");
  }
  auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median_Cpu(int repetitions, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < repetitions; ++i) {
    double start = cpu_Seconds();
    work();
    times.push_back(cpu_Seconds() - start);
  }
  return median(times);
}

// The child sends its report through the pipe as raw bytes, so Child_Report must stay free of
// pointers and owning members. Whatever else `work` changes in memory is lost with the child.
Child_Report in_Child(const std::function<void()>& work, bool code_Resident) {
  int pipe_Ends[2];
  if (::pipe(pipe_Ends) != 0) fail("pipe failed");
  // Empties the stdio buffers first; otherwise a child leaving through fail() would print its
  // inherited copy of pending output again.
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) fail("fork failed");
  if (child == 0) {
    ::close(pipe_Ends[0]);
    // Comes before the reset and the clock, so that touching the pages is not charged to the
    // work's CPU time.
    if (code_Resident) make_Code_Resident();
    reset_Peak_Resident();
    Child_Report report;
    double start = cpu_Seconds();
    work();
    report.cpu_Seconds = cpu_Seconds() - start;
    report.peak_KiB = peak_Resident_KiB();
    if (::write(pipe_Ends[1], &report, sizeof report) != static_cast<ssize_t>(sizeof report)) ::_exit(3);
    ::_exit(0);
  }
  ::close(pipe_Ends[1]);
  Child_Report report;
  // The parent has closed its own write end, so a child that dies without reporting gives end of
  // file here instead of a read that waits forever.
  ssize_t got = ::read(pipe_Ends[0], &report, sizeof report);
  ::close(pipe_Ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (got != static_cast<ssize_t>(sizeof report) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("a measured child failed");
  }
  return report;
}

// A file that cannot be opened gives a marker text, leaving it to the caller's comparison to
// notice.
std::string read_Whole(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "<missing>";
  std::string bytes;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

// Sets the global time_txt, so the sections run it through in_Child, where only the child's copy
// changes. The sleep passed in returns at once.
void our_Settlement() {
  std::snprintf(time_txt, sizeof time_txt, "%s", kSettling_Date);
  auto no_Sleep = [](int) {};
  std::unique_ptr<Settled_Fee> sf = Settlement_Starting_Process(dev_Null(), no_Sleep);
  Bus_Company_Interface(sf->settled_Bus_Fee, sf->time_Bus, 0, dev_Null());
  Metro_Company_Interface(sf->settled_Metro_Fee, sf->time_Metro, 0, dev_Null());
}

void one_Tag() {
  char input[8];
  std::snprintf(input, sizeof input, "%s", kTag_Input);
  // The stream ends after the input's own characters, without the terminating zero.
  std::FILE* in = fmemopen(input, std::strlen(input), "r");
  if (in == nullptr) fail("fmemopen failed");
  Selection selection = calculator_Selector(in, dev_Null());
  std::fclose(in);
  if (selection.outcome != Selector_Outcome::Tag) fail("the tag was not processed");
  Controller(selection.result, dev_Null());
}

// A const at namespace scope is internal to its file by default; extern lets the other sections
// link to these two.
extern const std::string kTag_Daily_Log = "Terminal_Data_" + std::string(kSettled_Date) + ".txt";
extern const std::string kTag_Card_Log = "Card_Data.txt";

double peak_MiB(const Child_Report& report) { return static_cast<double>(report.peak_KiB) / 1024; }

}  // namespace bench
