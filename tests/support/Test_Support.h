// Helpers for the test programs: scratch directories, whole-file reads and
// writes, in-memory console streams, and running the built programs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes. With `enter` set the process works
// in it until then and returns to its previous directory afterwards.
class Temp_Dir {
 public:
  explicit Temp_Dir(bool enter = false);
  ~Temp_Dir();
  Temp_Dir(const Temp_Dir&) = delete;
  Temp_Dir& operator=(const Temp_Dir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
  std::string previous_;
  bool entered_ = false;
};

// Writes `bytes` as the whole content of `path`; fails the test on error.
void write_File(const std::string& path, std::string_view bytes);

// The whole content of `path`, or "<missing>" when it cannot be read.
std::string read_File(const std::string& path);

bool file_Exists(const std::string& path);

// The names of the entries of `dir`, sorted, without "." and "..".
std::vector<std::string> list_Dir(const std::string& dir);

// Names (relative to a directory) and bytes of files.
using Files = std::map<std::string, std::string>;

// The regular files of `dir` and their bytes, hidden ones included (a
// link is not followed, and not listed).
Files files_In(const std::string& dir);

// Writes each of `files` into `dir`.
void write_Files(const std::string& dir, const Files& files);

// A stream whose bytes can be taken at any time, for console output.
class Captured_Stream {
 public:
  Captured_Stream();
  ~Captured_Stream();
  Captured_Stream(const Captured_Stream&) = delete;
  Captured_Stream& operator=(const Captured_Stream&) = delete;

  std::FILE* get() const { return stream_; }
  // Everything written so far.
  std::string text();

 private:
  std::FILE* stream_ = nullptr;
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
};

// A read-only stream over `bytes`, for console input.
class Input_Stream {
 public:
  explicit Input_Stream(std::string bytes);
  ~Input_Stream();
  Input_Stream(const Input_Stream&) = delete;
  Input_Stream& operator=(const Input_Stream&) = delete;
  std::FILE* get() const { return stream_; }

 private:
  std::string bytes_;
  std::FILE* stream_ = nullptr;
};

struct Run_Result {
  int exit_Status = -1;  // exit status, or -1 when killed or timed out
  int signal = 0;        // the signal that ended it, if any
  bool timed_Out = false;
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// How to run a program: in `dir`, with `input` as its whole standard input
// (closed after it), optionally as an unprivileged user and group.
struct Run_Options {
  std::string dir;
  std::string input;
  std::chrono::milliseconds timeout{30000};
  uid_t uid = 0;  // 0: as the caller
  gid_t gid = 0;
  // The program's whole environment, "NAME=value" each; empty by default.
  // Only fault tests set it, to preload a fault injector.
  std::vector<std::string> env{};
  // The arguments after the program's name; none by default.
  std::vector<std::string> args{};
};

// Runs `program` with the arguments and the environment of `options` (none
// by default), and waits for it to end or for the timeout, when it is
// killed. A run as the unprivileged user starts a runnable_Copy of the
// program, never the build's own file.
Run_Result run_Program(const std::string& program, const Run_Options& options);

// The path of strace, with which the fault tests kill and hold programs at
// chosen system calls, and the environment a program runs in under it (a
// sanitizer build's leak check cannot run under ptrace).
inline constexpr const char* kStrace = "/usr/bin/strace";
extern const std::vector<std::string> kUnder_Strace;

// Runs `program` as run_Program does, or, with `strace_Args`, under strace
// with those arguments (in the kUnder_Strace environment).
Run_Result run_Traced(const std::string& program, Run_Options options, std::vector<std::string> strace_Args);

// The path of a copy of the file `path` (a program or a library to preload)
// that every user may reach and run, and whose path holds no blank. The
// build's own files may lie in a checkout under a directory that only its
// owner may enter (root's home, a mktemp -d folder) or under a path with a
// blank, which LD_PRELOAD cannot name. The copy is made once per test
// process, in a fresh directory of mode 0755 under the system's temporary
// directory, and removed with that directory when the process ends. Fails
// the test and returns `path` itself when the copy cannot be made.
std::string runnable_Copy(const std::string& path);

// A program started in the background with a pipe for its standard input
// and a file for its standard output, killed when the object goes.
class Background_Process {
 public:
  Background_Process(const std::string& program, const std::string& dir, const std::string& stdout_Path,
                     const std::vector<std::string>& env = {}, const std::vector<std::string>& args = {});
  ~Background_Process();
  Background_Process(const Background_Process&) = delete;
  Background_Process& operator=(const Background_Process&) = delete;

  pid_t pid() const { return pid_; }
  // Writes `bytes` to the program's standard input.
  void send(std::string_view bytes);
  // Closes its standard input.
  void close_Input();
  // Sends SIGKILL and reaps it; returns the wait status.
  int kill_Now();
  // Waits for it to end by itself, up to `timeout`; returns its exit status,
  // or -1 when it did not end in time (it is then killed) or was signalled.
  int wait_Exit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

// The environment that preloads the fault injector (tests/support/
// Fault_Inject.cpp) into a program: reads of a file named `file_Name` fail
// with EIO from byte `offset` on. FAULT_INJECT_LIB must name the library;
// the environment preloads a runnable_Copy of it.
// It also lets a sanitizer build's runtime come after the preloaded one.
std::vector<std::string> eio_Environment(const std::string& library, const std::string& file_Name, long long offset);

// The environment that preloads the same injector to make memory run out:
// once the program reads the file named `file_Name` at or past byte
// `offset`, every operator new fails with std::bad_alloc. Sanitizer builds
// as for eio_Environment.
std::vector<std::string> no_Memory_Environment(const std::string& library, const std::string& file_Name,
                                               long long offset);

// One trip-log line of the written shape, its columns parsed.
struct Logged_Line {
  std::string time;
  char letter = 0;
  long long on_Board = 0;
  long long amount = 0;
  char terminal = 0;
  long long count = 0;
};

// The lines of the trip log `bytes` (read_File's "<missing>" gives none);
// fails the test, naming `what`, on any byte that is not part of a whole
// line of the written shape: a fragment, an empty line, a line run on from
// another.
std::vector<Logged_Line> whole_Lines(const std::string& bytes, const std::string& what);

// The card log line and the daily log line of one tag differ only in the
// amount column.
bool same_Tag(const Logged_Line& card, const Logged_Line& day);

// The text of a tag journal's record, as a terminal writes it before a
// tag's first append: "TAG <time>\n", then "<log> <offset> <length>\n" and
// the line, for the card line and then the day line, then "END <crc>\n",
// where <crc> is the CRC-32 of everything before "END" in eight lower-case
// hexadecimal digits (computed here on its own, table-driven).
std::string journal_Record(const std::string& time, const std::string& card_Log, long long card_Offset,
                           const std::string& card_Line, const std::string& day_Log, long long day_Offset,
                           const std::string& day_Line);

// True when `bytes` is a whole journal record (its END line written).
bool is_Journal_Record(const std::string& bytes);

// Polls until `path` exists or `timeout` passes; returns whether it exists.
bool wait_For_File(const std::string& path, std::chrono::milliseconds timeout);

// An unprivileged user and group for tests that need permission bits to be
// honoured (the suite runs as root, which ignores them): "nobody"'s ids.
uid_t unprivileged_Uid();
gid_t unprivileged_Gid();

// Gives `path` (recursively) to the unprivileged user.
void give_To_Unprivileged(const std::string& path);

}  // namespace test_support
