// The tests' helpers (see Test_Support.h).
#include "Test_Support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace test_support {

namespace {

// The system's temporary directory: $TMPDIR, or /tmp.
std::string temp_Base() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the patterns built on it would start at the root
  // directory.
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

}  // namespace

// With `enter`, the working directory of the whole process changes, so relative paths in every
// thread move with it until the destructor goes back. Entered directories must therefore be
// nested, the last one entered being destroyed first.
Temp_Dir::Temp_Dir(bool enter) {
  std::string pattern = temp_Base() + "/transit_test_XXXXXX";
  // mkdtemp fills in the X's in place, so `pattern` holds the real name afterwards. It creates the
  // directory with mode 0700; the chmod below opens it to programs run as another user.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
  }
  path_ = pattern;
  ::chmod(path_.c_str(), 0777);
  if (!enter) return;
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
  entered_ = true;
}

Temp_Dir::~Temp_Dir() {
  // Goes back first, so that the process is not left standing in a directory that no longer
  // exists.
  if (entered_) std::filesystem::current_path(previous_);
  std::error_code ignored;
  // A test may have taken permissions from the directory, and emptying it needs them back. The
  // error_code forms keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// ASSERT_TRUE returns from this function alone: the failure is recorded, but the caller carries
// on. An existing file is replaced; a missing directory is not created.
void write_File(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(file.good()) << "cannot write " << path;
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_File(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // The marker keeps a file that cannot be opened apart from an empty one, which gives "".
  // whole_Lines knows the marker and takes it as no lines.
  if (!file.good()) return "<missing>";
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// stat follows symbolic links, so a link whose target is gone counts as absent, while a directory
// counts as present.
bool file_Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::vector<std::string> list_Dir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order; sorting lets tests compare the result with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

Captured_Stream::Captured_Stream() { stream_ = ::open_memstream(&buffer_, &size_); }

Captured_Stream::~Captured_Stream() {
  // Closing comes before freeing, because the stream still writes to the buffer on close. The
  // buffer comes from malloc and is the caller's to free.
  if (stream_ != nullptr) std::fclose(stream_);
  std::free(buffer_);
}

std::string Captured_Stream::text() {
  // open_memstream brings `buffer_` and `size_` up to date only on a flush or close, and the
  // buffer may move as it grows. The size is passed along so that zero bytes in the output are
  // kept.
  std::fflush(stream_);
  return std::string(buffer_ == nullptr ? "" : buffer_, size_);
}

Input_Stream::Input_Stream(std::string bytes) : bytes_(std::move(bytes)) {
  // fmemopen refuses a zero size; an empty input is a stream at its end.
  if (bytes_.empty()) {
    stream_ = std::fopen("/dev/null", "r");
    return;
  }
  // The stream reads straight from `bytes_`, without a copy, so the string must stay unchanged for
  // as long as the stream is open.
  stream_ = ::fmemopen(bytes_.data(), bytes_.size(), "r");
}

Input_Stream::~Input_Stream() {
  if (stream_ != nullptr) std::fclose(stream_);
}

namespace {

// ---------------------------------------------------------------------------
// Runnable copies

// Copies the file `from` to the new file `to`, mode 0755. The copy is
// opened close-on-exec, so that no child started meanwhile holds it open
// for writing (which would make its own exec fail with ETXTBSY). Returns
// false, leaving no file behind, when any step fails.
bool copy_Runnable(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  bool copied = out >= 0;
  char buffer[1 << 16];
  while (copied) {
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the file and leaves `copied` true; a negative count is a read error.
    if (got <= 0) {
      copied = got == 0;
      break;
    }
    // A write may take less than it was given. With 65536 bytes read and 40000 written, the next
    // turn writes the remaining 25536 from buffer + 40000.
    for (ssize_t done = 0; copied && done < got;) {
      ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      copied = put > 0;
      if (copied) done += put;
    }
  }
  ::close(in);
  // Close can report a write error that was held back until now, so its result counts too.
  if (out >= 0 && ::close(out) != 0) copied = false;
  // The mode is set again because the umask may have taken bits from it.
  if (copied && ::chmod(to.c_str(), 0755) != 0) copied = false;
  // O_EXCL makes the open fail on a file that already exists; `out` is then negative and that file
  // is not removed.
  if (!copied && out >= 0) ::unlink(to.c_str());
  return copied;
}

// The runnable copies of this test process: one directory, mode 0755, with
// one numbered subdirectory per copied file (two files of the same name
// from different builds do not meet). Removed by the process that made it;
// a forked child that ends normally leaves it alone.
class Runnable_Copies {
 public:
  ~Runnable_Copies() {
    if (dir_.empty() || ::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Copies are remembered by path, so a source file changed later is not copied again. Failures
  // are reported to the test and answered with the original path. The lock is held throughout, so
  // two threads asking for one file share a single copy.
  std::string copy_Of(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto known = copies_.find(path);
    if (known != copies_.end()) return known->second;
    if (dir_.empty() && !make_Dir()) return path;
    // The first copy goes to slot 0, the second to slot 1; entries are never erased, so a recorded
    // slot is not handed out again.
    std::string slot = dir_ + "/" + std::to_string(copies_.size());
    std::string copy = slot + "/" + std::filesystem::path(path).filename().string();
    if (::mkdir(slot.c_str(), 0755) != 0 || ::chmod(slot.c_str(), 0755) != 0 || !copy_Runnable(path, copy)) {
      ADD_FAILURE() << "cannot copy " << path << " to " << copy << ": " << std::strerror(errno);
      return path;
    }
    copies_.emplace(path, copy);
    return copy;
  }

 private:
  bool make_Dir() {
    std::string pattern = temp_Base() + "/transit_bin_XXXXXX";
    // mkdtemp's mode 0700 would keep an unprivileged child from reaching the copies inside.
    if (::mkdtemp(pattern.data()) == nullptr || ::chmod(pattern.c_str(), 0755) != 0) {
      ADD_FAILURE() << "cannot make a directory for runnable copies: " << std::strerror(errno);
      return false;
    }
    dir_ = pattern;
    owner_ = ::getpid();
    return true;
  }

  std::mutex mutex_;
  std::string dir_;
  pid_t owner_ = 0;
  std::map<std::string, std::string> copies_;
};

// Made at the first call and destroyed at normal process exit, which is when the copies are
// removed.
Runnable_Copies& runnable_Copies() {
  static Runnable_Copies copies;
  return copies;
}

// ---------------------------------------------------------------------------
// Running programs

// The argument and environment vectors of a program to start, made before
// the fork: a child forked from a test process whose other threads run
// programs at the same time may only make async-signal-safe calls until it
// execs (an allocation can wait for ever on a lock that another thread held
// at the fork, as the sanitizers' allocator does).
class Exec_Plan {
 public:
  // The vectors hold pointers into `program_` and into the caller's strings, so `env` and `args`
  // must outlive the plan. `env` is the child's whole environment: nothing is inherited, and an
  // empty vector gives an empty one.
  Exec_Plan(const std::string& program, const std::vector<std::string>& env, const std::vector<std::string>& args)
      : program_(program) {
    argv_.push_back(const_cast<char*>(program_.c_str()));
    for (const std::string& arg : args) argv_.push_back(const_cast<char*>(arg.c_str()));
    argv_.push_back(nullptr);
    for (const std::string& entry : env) envp_.push_back(const_cast<char*>(entry.c_str()));
    envp_.push_back(nullptr);
  }

  // In the forked child: enters `dir`, drops to `uid` and `gid` when set,
  // and execs; makes no allocation.
  [[noreturn]] void exec_Child(const std::string& dir, uid_t uid, gid_t gid) const {
    // Set-up failures show as exit statuses: 126 for the directory, 125 for dropping privileges,
    // 127 for the exec, and 124 from the callers' redirections. _exit skips the exit handlers and
    // static destructors inherited from the test process.
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) _exit(126);
    if (uid != 0) {
      // The user is changed last: once root is given up, the groups could no longer be set.
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) _exit(125);
    }
    ::execve(program_.c_str(), argv_.data(), envp_.data());
    _exit(127);
  }

 private:
  std::string program_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

}  // namespace

std::string runnable_Copy(const std::string& path) { return runnable_Copies().copy_Of(path); }

// LeakSanitizer does not work in a process that is being traced, so its check is switched off.
const std::vector<std::string> kUnder_Strace = {"ASAN_OPTIONS=detect_leaks=0"};

// With no strace arguments this is a plain run_Program. Otherwise strace becomes the program
// started, and the caller's `env` and `args` are replaced: {"-f"} runs strace with "-f" and then
// the program's path.
Run_Result run_Traced(const std::string& program, Run_Options options, std::vector<std::string> strace_Args) {
  if (strace_Args.empty()) return run_Program(program, options);
  options.env = kUnder_Strace;
  options.args = std::move(strace_Args);
  options.args.push_back(program);
  return run_Program(kStrace, options);
}

// Input and output go through files, not pipes, so a child with much output cannot block on a full
// pipe while the parent only polls for its end.
Run_Result run_Program(const std::string& program, const Run_Options& options) {
  Run_Result result;
  std::string started = options.uid != 0 ? runnable_Copy(program) : program;
  Temp_Dir scratch;
  std::string in_File = scratch.file("stdin");
  std::string out_File = scratch.file("stdout");
  std::string err_File = scratch.file("stderr");
  write_File(in_File, options.input);
  const Exec_Plan plan(started, options.env, options.args);
  pid_t child = ::fork();
  if (child == 0) {
    // Opened before exec_Child changes directory and user, so the child's later rights do not
    // matter here.
    int in = ::open(in_File.c_str(), O_RDONLY);
    int out = ::open(out_File.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = ::open(err_File.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0) _exit(124);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    plan.exec_Child(options.dir, options.uid, options.gid);
  }
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      // The wait after the kill fills `status`, so a child ended this way also reports SIGKILL in
      // `signal`.
      result.timed_Out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) result.exit_Status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = read_File(out_File);
  result.err = read_File(err_File);
  return result;
}

Background_Process::Background_Process(const std::string& program, const std::string& dir,
                                       const std::string& stdout_Path, const std::vector<std::string>& env,
                                       const std::vector<std::string>& args) {
  int pipe_Fds[2];
  if (::pipe(pipe_Fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  const Exec_Plan plan(program, env, args);
  pid_ = ::fork();
  // The child closes its own copy of the writing end; holding it, it would never see the end of
  // its input.
  if (pid_ == 0) {
    ::dup2(pipe_Fds[0], 0);
    ::close(pipe_Fds[0]);
    ::close(pipe_Fds[1]);
    // One open serves both stdout and stderr, so they share a file position and do not overwrite
    // each other. A relative path is taken from the test's directory, as the change to `dir` comes
    // later.
    int out = ::open(stdout_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) _exit(124);
    ::dup2(out, 1);
    ::dup2(out, 2);
    plan.exec_Child(dir, 0, 0);
  }
  ::close(pipe_Fds[0]);
  input_ = pipe_Fds[1];
}

Background_Process::~Background_Process() {
  close_Input();
  if (pid_ > 0) kill_Now();
}

// Loops because a pipe may take only part of the bytes. After close_Input, or on an error other
// than an interruption, the rest is dropped without a report.
void Background_Process::send(std::string_view bytes) {
  while (!bytes.empty() && input_ >= 0) {
    ssize_t written = ::write(input_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The program sees the end of its input once the writing end is closed. Resetting to -1 keeps a
// second call from closing a descriptor number that has since been reused.
void Background_Process::close_Input() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

// Returns the raw wait status, to be read with WIFSIGNALED and the like, or -1 when there is no
// child. Clearing `pid_` keeps later calls from signalling a process that was given the same
// number.
int Background_Process::kill_Now() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

// Gives the exit code, or -1 for no child, death by a signal, or a timeout, which also kills the
// child. The input is left open, so a program that runs until its input ends needs close_Input
// first.
int Background_Process::wait_Exit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill_Now();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The file is matched by its last path component. With offset 100, a read of 64 bytes at 60 gets
// at most 40, and the next one, at 100, fails.
std::vector<std::string> eio_Environment(const std::string& library, const std::string& file_Name, long long offset) {
  // In a sanitizer build the sanitizers' runtime would otherwise insist on
  // coming first among the libraries; other builds ignore the option.
  return {"LD_PRELOAD=" + runnable_Copy(library), "FAULT_EIO_FILE=" + file_Name,
          "FAULT_EIO_OFFSET=" + std::to_string(offset), "ASAN_OPTIONS=verify_asan_link_order=0"};
}

// The read that reaches the offset still succeeds; it is the allocations after it that fail.
// Offset 0 sets this off at the first read of the file.
std::vector<std::string> no_Memory_Environment(const std::string& library, const std::string& file_Name,
                                               long long offset) {
  return {"LD_PRELOAD=" + runnable_Copy(library), "FAULT_NOMEM_FILE=" + file_Name,
          "FAULT_NOMEM_OFFSET=" + std::to_string(offset), "ASAN_OPTIONS=verify_asan_link_order=0"};
}

std::vector<Logged_Line> whole_Lines(const std::string& bytes, const std::string& what) {
  // A line ending in ",1250,3_17 \r\n" yields 1250, '3' and 17. The blank before the carriage
  // return is required.
  static const std::regex kShape(R"((\d{12}),([BM]),(-?\d+),(-?\d+),([0-5])_(\d+) \r\n)");
  std::vector<Logged_Line> lines;
  if (bytes == "<missing>") return lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    // Bytes after the last line feed are a torn line: reported, and the lines before it are still
    // returned.
    if (end == std::string::npos) {
      ADD_FAILURE() << what << ": a fragment at byte " << at << ": " << bytes.substr(at);
      break;
    }
    std::string text = bytes.substr(at, end + 1 - at);
    std::smatch match;
    // A malformed line is reported and skipped, so the ones after it are still checked. `match`
    // points into `text`, which must therefore be a named string.
    if (!std::regex_match(text, match, kShape)) {
      ADD_FAILURE() << what << ": not a whole line at byte " << at << ": \"" << text << "\"";
    } else {
      lines.push_back({match[1], match[2].str()[0], std::stoll(match[3]), std::stoll(match[4]), match[5].str()[0],
                       std::stoll(match[6])});
    }
    at = end + 1;
  }
  return lines;
}

// Compares five of the six values that whole_Lines reads, so the two lines may differ in the
// remaining one.
bool same_Tag(const Logged_Line& card, const Logged_Line& day) {
  return card.time == day.time && card.letter == day.letter && card.on_Board == day.on_Board &&
         card.terminal == day.terminal && card.count == day.count;
}

namespace {

// CRC-32, the IEEE polynomial reflected, by a table of 256 entries.
std::uint32_t table_Crc32(const std::string& bytes) {
  static const std::array<std::uint32_t, 256> kTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // For n = 128, seven shifts bring c down to 1; the eighth step finds the low bit set and
      // leaves 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  // Starts from all ones and is inverted at the end: no bytes give 0, and "123456789" gives
  // cbf43926.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char byte : bytes) crc = kTable[(crc ^ static_cast<unsigned char>(byte)) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace

std::string journal_Record(const std::string& time, const std::string& card_Log, long long card_Offset,
                           const std::string& card_Line, const std::string& day_Log, long long day_Offset,
                           const std::string& day_Line) {
  // Each log gets a header of name, offset and byte count, followed by the line as it is. No line
  // feed is added after the lines, so each must bring its own. The checksum covers everything
  // before "END".
  std::string body = "TAG " + time + "\n" + card_Log + " " + std::to_string(card_Offset) + " " +
                     std::to_string(card_Line.size()) + "\n" + card_Line + day_Log + " " + std::to_string(day_Offset) +
                     " " + std::to_string(day_Line.size()) + "\n" + day_Line;
  // Eight hex digits, padded with zeros, and the terminating zero byte.
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(table_Crc32(body)));
  return body + "END " + crc + "\n";
}

// Checks only how the record starts and ends; the checksum is not recomputed, nor are the lengths.
bool is_Journal_Record(const std::string& bytes) {
  static const std::regex kEnd("END [0-9a-f]{8}\n$");
  return bytes.rfind("TAG ", 0) == 0 && std::regex_search(bytes, kEnd);
}

Files files_In(const std::string& dir) {
  Files files;
  for (const std::string& name : list_Dir(dir)) {
    struct stat info;
    // lstat does not follow links, so symbolic links are left out along with directories.
    if (::lstat((dir + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      files[name] = read_File(dir + "/" + name);
    }
  }
  return files;
}

// Files in `dir` that `files` does not name stay as they are.
void write_Files(const std::string& dir, const Files& files) {
  for (const auto& [name, bytes] : files) write_File(dir + "/" + name, bytes);
}

bool wait_For_File(const std::string& path, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (file_Exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look catches a file that appeared during the final sleep, and makes a zero timeout a
  // single check. Existence does not mean that its writer has finished.
  return file_Exists(path);
}

uid_t unprivileged_Uid() {
  const passwd* entry = ::getpwnam("nobody");
  // The fallback must not be 0, which exec_Child takes as no change of user.
  return entry != nullptr ? entry->pw_uid : 65534;
}

gid_t unprivileged_Gid() {
  const group* entry = ::getgrnam("nogroup");
  return entry != nullptr ? entry->gr_gid : 65534;
}

void give_To_Unprivileged(const std::string& path) {
  std::error_code ignored;
  if (::chown(path.c_str(), unprivileged_Uid(), unprivileged_Gid()) != 0) ADD_FAILURE() << "chown " << path;
  if (!std::filesystem::is_directory(path, ignored)) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    // lchown changes a link itself, so a link inside the tree does not hand over a file outside
    // it.
    if (::lchown(entry.path().c_str(), unprivileged_Uid(), unprivileged_Gid()) != 0) ADD_FAILURE() << "chown";
  }
}

}  // namespace test_support
