// A power cut at any point of a tag, of a recovery and of the midnight,
// end to end with the real programs.
//
// Five runs are recorded with strace from starting states that the real
// programs make: a steady-state tag, a day's first tag, a new card's first
// tag, a terminal start that recovers a tag cut short before its day line,
// and the server's midnight that completes such a tag. Each trace is
// replayed on a model of the disk that keeps, per file, what it holds now
// and what it held at its last sync, and, per name in the directory, what
// the directory held at its last sync. Between any two calls that change a
// file, the model tells the states a power cut may leave: data written
// after a file's last sync absent, half there, zeros of its full length
// (the file's size reached the disk, its data did not) or whole; a shrink
// applied or not; each change of a name since the directory's last sync
// reverted or not. Each state is then put in a fresh directory and followed
// by a terminal's start with one tag and a midnight: the logs must hold
// whole lines only, each tag in both logs, a balance chain that starts at
// 1000000 and loses each fee in turn, and a day whose report adds up.
//
// The model knows nothing of the programs' file formats or of the order of
// their steps; it follows whatever the traced calls do to the files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Console_Texts.h"
#include "Test_Support.h"

namespace {

using namespace std::chrono_literals;
using test_support::file_Exists;
using test_support::read_File;
using test_support::Temp_Dir;
using test_support::write_File;

using test_support::kStrace;
using test_support::kUnder_Strace;
// Every call that can change a file, a name or what is durable, and those
// that tell where a write lands (open, lseek, close).
const std::string kTraced =
    "trace=open,openat,creat,write,pwrite64,writev,ftruncate,truncate,lseek,fsync,fdatasync,sync_file_range,"
    "rename,renameat,renameat2,unlink,unlinkat,link,linkat,close,sync,syncfs";
const std::string kBus_File = "Settled_Bus_Fee_20141212.txt";
const std::string kMetro_File = "Settled_Metro_Fee_20141212.txt";
const std::string kDay_Log_Prefix = "Terminal_Data_";
constexpr long long kFirst_Balance = 1000000;

// Names (relative to the directory) and bytes of files.
using test_support::Files;
using test_support::files_In;

void write_Files(const std::string& dir, const Files& files) {
  for (const auto& [name, bytes] : files) {
    std::filesystem::path path = std::filesystem::path(dir) / name;
    std::filesystem::create_directories(path.parent_path());
    write_File(path.string(), bytes);
  }
}

std::string canonical(const std::string& dir) {
  char real[PATH_MAX];
  return ::realpath(dir.c_str(), real) != nullptr ? std::string(real) : dir;
}

test_support::Run_Result run_Terminal(const std::string& dir, const std::string& input,
                                      std::vector<std::string> strace_Args = {}) {
  test_support::Run_Options options;
  options.dir = dir;
  options.input = input;
  options.timeout = 30s;
  return test_support::run_Traced(TERMINAL_BIN, options, std::move(strace_Args));
}

std::vector<std::string> record_Args(const std::string& trace_Path) {
  return {"-f", "-y", "-xx", "-s", "65536", "-e", kTraced, "-o", trace_Path};
}

// ---------------------------------------------------------------------------
// strace's log, call by call

// One completed system call of an `strace -f -y -xx` log: its name, its
// arguments as printed (split at the top level) and what it returned.
struct Syscall {
  std::string name;
  std::vector<std::string> args;
  std::string result;
};

// The bytes of strace's quoted string `text` (quotes included; -xx prints
// every byte as \xNN, other escapes are read too).
std::string unquote(std::string_view text) {
  std::string bytes;
  std::size_t at = text.find('"');
  if (at == std::string_view::npos) return bytes;
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] != '\\' || at + 1 >= text.size()) {
      bytes += text[at];
      continue;
    }
    char next = text[++at];
    if (next == 'x' && at + 2 < text.size()) {
      bytes += static_cast<char>(std::stoi(std::string(text.substr(at + 1, 2)), nullptr, 16));
      at += 2;
    } else if (next >= '0' && next <= '7') {
      int value = 0;
      int digits = 0;
      while (digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7') {
        value = value * 8 + (text[at++] - '0');
        ++digits;
      }
      --at;
      bytes += static_cast<char>(value);
    } else {
      static const std::map<char, char> kEscapes = {{'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'v', '\v'}, {'f', '\f'}};
      auto escape = kEscapes.find(next);
      bytes += escape != kEscapes.end() ? escape->second : next;
    }
  }
  return bytes;
}

// The path strace -y shows after a descriptor ("3</tmp/x>"), decoded; empty
// when there is none.
std::string annotated_Path(std::string_view text) {
  std::size_t open = text.find('<');
  std::size_t close = text.rfind('>');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  std::string_view inner = text.substr(open + 1, close - open - 1);
  std::string path;
  for (std::size_t at = 0; at < inner.size(); ++at) {
    if (inner[at] == '\\' && at + 3 < inner.size() && inner[at + 1] == 'x') {
      path += static_cast<char>(std::stoi(std::string(inner.substr(at + 2, 2)), nullptr, 16));
      at += 3;
    } else {
      path += inner[at];
    }
  }
  return path;
}

long long leading_Number(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  return std::strtoll(std::string(text.substr(at)).c_str(), nullptr, 10);
}

// Splits "a, b, [{c, d}], e" at its top-level commas.
std::vector<std::string> split_Args(std::string_view text) {
  std::vector<std::string> args;
  int depth = 0;
  bool quoted = false;
  std::string current;
  for (std::size_t at = 0; at < text.size(); ++at) {
    char c = text[at];
    if (quoted) {
      current += c;
      if (c == '\\' && at + 1 < text.size()) {
        current += text[++at];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '[' || c == '{' || c == '(') ++depth;
    if (c == ']' || c == '}' || c == ')') --depth;
    if (c == ',' && depth == 0) {
      args.push_back(current);
      current.clear();
      if (at + 1 < text.size() && text[at + 1] == ' ') ++at;
      continue;
    }
    current += c;
  }
  if (!current.empty()) args.push_back(current);
  return args;
}

// The completed calls of the log, in the order they completed; a call
// split by another process's ("<unfinished ...>", "<... resumed>") is
// joined again.
std::vector<Syscall> parse_Trace(const std::string& log) {
  std::vector<Syscall> calls;
  std::map<std::string, std::string> unfinished;
  std::istringstream lines(log);
  std::string line;
  const std::string kUnfinished = " <unfinished ...>";
  while (std::getline(lines, line)) {
    std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    std::string pid = line.substr(0, space);
    std::string rest = line.substr(line.find_first_not_of(' ', space));
    if (rest.size() >= kUnfinished.size() &&
        rest.compare(rest.size() - kUnfinished.size(), kUnfinished.size(), kUnfinished) == 0) {
      unfinished[pid] = rest.substr(0, rest.size() - kUnfinished.size());
      continue;
    }
    if (rest.rfind("<... ", 0) == 0) {
      std::size_t resumed = rest.find(" resumed>");
      if (resumed == std::string::npos || unfinished.count(pid) == 0) continue;
      rest = unfinished[pid] + rest.substr(resumed + 9);
      unfinished.erase(pid);
    }
    std::size_t paren = rest.find('(');
    std::size_t equals = rest.rfind(") = ");
    if (paren == std::string::npos || equals == std::string::npos || equals < paren) continue;
    std::string name = rest.substr(0, paren);
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(c) || c == '_'; })) {
      continue;
    }
    calls.push_back(
        {name, split_Args(std::string_view(rest).substr(paren + 1, equals - paren - 1)), rest.substr(equals + 4)});
  }
  return calls;
}

// `path` with "." and ".." and doubled slashes resolved.
std::string normalized(const std::string& path) {
  std::vector<std::string> parts;
  std::istringstream pieces(path);
  std::string piece;
  while (std::getline(pieces, piece, '/')) {
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(piece);
  }
  std::string joined;
  for (const std::string& part : parts) joined += "/" + part;
  return joined.empty() ? "/" : joined;
}

// ---------------------------------------------------------------------------
// The disk as a power cut leaves it

// What the directory and its files hold now and what would survive a power
// cut, built from the calls of one traced run on a directory that held
// `initial` (taken as durable). Files are followed by identity, so that a
// file written under one name and renamed keeps its history.
class Disk_Model {
 public:
  Disk_Model(const std::string& dir, const Files& initial) : dir_(canonical(dir)), cwd_(dir_) {
    for (const auto& [name, bytes] : initial) {
      names_[name] = static_cast<int>(files_.size());
      files_.push_back({bytes, bytes, {}});
    }
    durable_Names_ = names_;
  }

  // Applies one call; true when it changed a file, a name or what is
  // durable (a point after which a power cut leaves something new).
  bool apply(const Syscall& call, std::string& what);

  // The states a power cut leaves now, each with a description of what it
  // reverted or tore.
  std::vector<std::pair<Files, std::string>> cut_States() const;

 private:
  struct Change {
    bool truncate = false;
    long long offset = 0;  // a write's offset, a truncation's length
    std::string bytes;
  };
  struct File {
    std::string now;
    std::string synced;
    std::vector<Change> unsynced;
  };
  enum class Name_Kind { Create, Rename, Unlink, Link, Exchange };
  struct Name_Change {
    Name_Kind kind;
    std::string from;
    std::string to;
    int file = -1;
  };
  struct Open_File {
    int file;  // -1: not a file of the directory, -2: the directory
    long long position = 0;
    bool append = false;
  };

  File& at(int file) { return files_[static_cast<std::size_t>(file)]; }
  const File& at(int file) const { return files_[static_cast<std::size_t>(file)]; }

  enum class Data { Absent, Half, Zeros, Whole };
  std::string content(const File& file, Data data, bool shrink) const;

  // The name in the directory of the absolute path `path`, if it is one.
  std::optional<std::string> name_Of(const std::string& path) const {
    std::string prefix = dir_ + "/";
    if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size()) return std::nullopt;
    return path.substr(prefix.size());
  }
  // `path` as a name in the directory where it is one.
  std::string shown(const std::string& path) const { return name_Of(normalized(path)).value_or(path); }
  // The absolute path of the path argument `arg`, relative to `base` (a
  // descriptor argument with its path, or "" for the working directory).
  std::string resolve(const std::string& base, const std::string& arg) const {
    std::string path = unquote(arg);
    if (!path.empty() && path[0] == '/') return normalized(path);
    std::string from = base.empty() ? cwd_ : annotated_Path(base);
    if (from.empty()) from = cwd_;
    return normalized(from + "/" + path);
  }
  // The file a descriptor argument ("4</tmp/d/x>") names: -1 when none of
  // the directory's, -2 for the directory itself.
  int file_Of(const std::string& arg) const {
    int fd = static_cast<int>(leading_Number(arg));
    auto open = fds_.find(fd);
    if (open != fds_.end()) return open->second.file;
    std::string path = annotated_Path(arg);
    if (path.ends_with(" (deleted)")) return -1;
    if (normalized(path) == dir_) return -2;
    std::optional<std::string> name = name_Of(normalized(path));
    if (!name) return -1;
    auto found = names_.find(*name);
    return found == names_.end() ? -1 : found->second;
  }
  void write_At(int file, long long offset, const std::string& bytes) {
    File& f = at(file);
    std::size_t start = static_cast<std::size_t>(offset);
    if (f.now.size() < start + bytes.size()) f.now.resize(start + bytes.size(), '\0');
    f.now.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
    f.unsynced.push_back({false, offset, bytes});
  }
  void truncate_To(int file, long long length) {
    File& f = at(file);
    f.now.resize(static_cast<std::size_t>(length), '\0');
    f.unsynced.push_back({true, length, {}});
  }
  void change_Name(Name_Change change) {
    apply_Name(names_, change);
    names_Since_Sync_.push_back(std::move(change));
  }
  static void apply_Name(std::map<std::string, int>& names, const Name_Change& change) {
    switch (change.kind) {
      case Name_Kind::Create:
        names[change.to] = change.file;
        break;
      case Name_Kind::Rename:
      case Name_Kind::Link: {
        auto from = names.find(change.from);
        if (from == names.end()) break;
        int file = from->second;
        if (change.kind == Name_Kind::Rename) names.erase(from);
        names[change.to] = file;
        break;
      }
      case Name_Kind::Unlink:
        names.erase(change.from);
        break;
      case Name_Kind::Exchange: {
        auto a = names.find(change.from);
        auto b = names.find(change.to);
        if (a != names.end() && b != names.end()) std::swap(a->second, b->second);
        break;
      }
    }
  }
  static std::string describe(const Name_Change& change) {
    switch (change.kind) {
      case Name_Kind::Create:
        return "creation of " + change.to;
      case Name_Kind::Rename:
        return "rename " + change.from + " -> " + change.to;
      case Name_Kind::Link:
        return "link " + change.from + " -> " + change.to;
      case Name_Kind::Unlink:
        return "removal of " + change.from;
      case Name_Kind::Exchange:
        return "exchange " + change.from + " <-> " + change.to;
    }
    return {};
  }

  std::string dir_;
  std::string cwd_;
  std::vector<File> files_;
  std::map<std::string, int> names_;
  std::map<std::string, int> durable_Names_;
  std::vector<Name_Change> names_Since_Sync_;
  std::map<int, Open_File> fds_;
};

bool Disk_Model::apply(const Syscall& call, std::string& what) {
  const std::vector<std::string>& a = call.args;
  long long result = leading_Number(call.result);
  if (call.result.empty() || call.result[0] == '?' || result < 0) return false;
  auto arg = [&](std::size_t i) -> const std::string& {
    static const std::string kNone;
    return i < a.size() ? a[i] : kNone;
  };
  const std::string& name = call.name;

  if (name == "open" || name == "openat" || name == "creat") {
    std::string flags = name == "creat" ? "O_CREAT|O_TRUNC" : name == "open" ? arg(1) : arg(2);
    std::string path = normalized(annotated_Path(call.result));
    if (path == "/") path = name == "openat" ? resolve(arg(0), arg(1)) : resolve("", arg(0));
    Open_File open{-1};
    bool changed = false;
    if (flags.find("O_TMPFILE") != std::string::npos) {
      // A file without a name until linkat gives it one.
      if (normalized(resolve(name == "openat" ? arg(0) : "", name == "openat" ? arg(1) : arg(0))) == dir_) {
        open.file = static_cast<int>(files_.size());
        files_.push_back({});
      }
    } else if (path == dir_) {
      open.file = -2;
    } else if (std::optional<std::string> file_Name = name_Of(path)) {
      auto found = names_.find(*file_Name);
      if (found == names_.end()) {
        // Created by this call (O_CREAT, or O_TMPFILE's unnamed file).
        int file = static_cast<int>(files_.size());
        files_.push_back({});
        change_Name({Name_Kind::Create, {}, *file_Name, file});
        open.file = file;
        what = name + " creates " + *file_Name;
        changed = true;
      } else {
        open.file = found->second;
        if (flags.find("O_TRUNC") != std::string::npos && !at(open.file).now.empty()) {
          truncate_To(open.file, 0);
          what = name + " empties " + *file_Name;
          changed = true;
        }
      }
      open.append = flags.find("O_APPEND") != std::string::npos;
    }
    fds_[static_cast<int>(result)] = open;
    return changed;
  }
  if (name == "close") {
    fds_.erase(static_cast<int>(leading_Number(arg(0))));
    return false;
  }
  if (name == "lseek") {
    auto open = fds_.find(static_cast<int>(leading_Number(arg(0))));
    if (open != fds_.end()) open->second.position = result;
    return false;
  }
  if (name == "write" || name == "pwrite64" || name == "writev") {
    int file = file_Of(arg(0));
    if (file < 0) return false;
    std::string bytes;
    if (name == "writev") {
      for (std::size_t base = arg(1).find("iov_base="); base != std::string::npos;
           base = arg(1).find("iov_base=", base + 1)) {
        bytes += unquote(std::string_view(arg(1)).substr(base + 9));
      }
    } else {
      bytes = unquote(arg(1));
    }
    bytes.resize(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(result)));
    long long offset = 0;
    auto open = fds_.find(static_cast<int>(leading_Number(arg(0))));
    if (name == "pwrite64") {
      offset = leading_Number(arg(3));
    } else if (open != fds_.end()) {
      offset = open->second.append ? static_cast<long long>(at(file).now.size()) : open->second.position;
      open->second.position = offset + static_cast<long long>(bytes.size());
    } else {
      offset = static_cast<long long>(at(file).now.size());
    }
    write_At(file, offset, bytes);
    what = name + " of " + std::to_string(bytes.size()) + " bytes at " + std::to_string(offset) + " to " +
           shown(annotated_Path(arg(0)));
    return true;
  }
  if (name == "ftruncate" || name == "truncate") {
    int file = -1;
    std::string shown;
    if (name == "ftruncate") {
      file = file_Of(arg(0));
      shown = annotated_Path(arg(0));
    } else {
      shown = resolve("", arg(0));
      std::optional<std::string> file_Name = name_Of(shown);
      if (file_Name && names_.count(*file_Name) != 0) file = names_.at(*file_Name);
    }
    if (file < 0) return false;
    truncate_To(file, leading_Number(arg(1)));
    what = name + " to " + std::to_string(leading_Number(arg(1))) + " of " + this->shown(shown);
    return true;
  }
  if (name == "fsync" || name == "fdatasync") {
    int file = file_Of(arg(0));
    if (file == -2) {
      durable_Names_ = names_;
      names_Since_Sync_.clear();
      what = name + " of the directory";
      return true;
    }
    if (file < 0) return false;
    at(file).synced = at(file).now;
    at(file).unsynced.clear();
    what = name + " of " + shown(annotated_Path(arg(0)));
    return true;
  }
  // sync_file_range promises nothing durable: it changes nothing here.
  if (name == "sync" || name == "syncfs") {
    for (File& file : files_) {
      file.synced = file.now;
      file.unsynced.clear();
    }
    durable_Names_ = names_;
    names_Since_Sync_.clear();
    what = name;
    return true;
  }
  if (name == "linkat" && arg(4).find("AT_EMPTY_PATH") != std::string::npos) {
    int file = file_Of(arg(0));
    std::optional<std::string> to_Name = name_Of(resolve(arg(2), arg(3)));
    if (file < 0 || !to_Name) return false;
    change_Name({Name_Kind::Create, {}, *to_Name, file});
    what = "linkat names " + *to_Name;
    return true;
  }
  if (name == "rename" || name == "renameat" || name == "renameat2" || name == "link" || name == "linkat") {
    bool relative = name.back() != 'e' && name.back() != 'k';  // renameat, renameat2, linkat
    std::string from = relative ? resolve(arg(0), arg(1)) : resolve("", arg(0));
    std::string to = relative ? resolve(arg(2), arg(3)) : resolve("", arg(1));
    std::optional<std::string> from_Name = name_Of(from);
    std::optional<std::string> to_Name = name_Of(to);
    if (!from_Name || !to_Name) return false;
    Name_Kind kind = name.rfind("link", 0) == 0 ? Name_Kind::Link : Name_Kind::Rename;
    if (name == "renameat2" && arg(4).find("RENAME_EXCHANGE") != std::string::npos) kind = Name_Kind::Exchange;
    change_Name({kind, *from_Name, *to_Name});
    what = name + " " + *from_Name + " -> " + *to_Name;
    return true;
  }
  if (name == "unlink" || name == "unlinkat") {
    if (name == "unlinkat" && arg(2).find("AT_REMOVEDIR") != std::string::npos) return false;
    std::string path = name == "unlinkat" ? resolve(arg(0), arg(1)) : resolve("", arg(0));
    std::optional<std::string> file_Name = name_Of(path);
    if (!file_Name) return false;
    change_Name({Name_Kind::Unlink, *file_Name, {}});
    what = name + " " + *file_Name;
    return true;
  }
  return false;
}

// The bytes `file` holds after a power cut that let `data` of its writes
// since its last sync reach the disk and applied its shrinks or not.
std::string Disk_Model::content(const File& file, Data data, bool shrink) const {
  std::string bytes = file.synced;
  std::size_t budget = 0;
  for (const Change& change : file.unsynced) budget += change.bytes.size();
  budget /= 2;
  for (const Change& change : file.unsynced) {
    std::size_t offset = static_cast<std::size_t>(change.offset);
    if (change.truncate) {
      if (shrink || offset > bytes.size()) bytes.resize(offset, '\0');
      continue;
    }
    std::size_t end = offset + change.bytes.size();
    switch (data) {
      case Data::Absent:
        break;
      case Data::Zeros:
        if (bytes.size() < end) bytes.resize(end, '\0');
        break;
      case Data::Half: {
        std::size_t part = std::min(budget, change.bytes.size());
        budget -= part;
        if (part == 0) break;
        if (bytes.size() < offset + part) bytes.resize(offset + part, '\0');
        bytes.replace(offset, part, change.bytes, 0, part);
        break;
      }
      case Data::Whole:
        if (bytes.size() < end) bytes.resize(end, '\0');
        bytes.replace(offset, change.bytes.size(), change.bytes);
        break;
    }
  }
  return bytes;
}

std::vector<std::pair<Files, std::string>> Disk_Model::cut_States() const {
  std::vector<std::pair<Files, std::string>> states;
  // Each change of a name since the directory's last sync reverted or not
  // (all or none when there are too many to try every subset).
  std::size_t count = names_Since_Sync_.size();
  std::vector<unsigned long> masks;
  if (count <= 8) {
    for (unsigned long mask = 0; mask < (1ul << count); ++mask) masks.push_back(mask);
  } else {
    masks = {0, (1ul << 8) - 1};
  }
  for (unsigned long mask : masks) {
    std::map<std::string, int> names = durable_Names_;
    std::string reverted;
    for (std::size_t i = 0; i < count; ++i) {
      bool kept = count <= 8 ? (mask >> i & 1) != 0 : mask != 0;
      if (kept) {
        apply_Name(names, names_Since_Sync_[i]);
      } else {
        reverted += (reverted.empty() ? "" : ", ") + describe(names_Since_Sync_[i]);
      }
    }
    // Every file in view with changes since its last sync, each in every
    // way a cut can leave it.
    std::vector<int> torn;
    for (const auto& [file_Name, file] : names) {
      if (!at(file).unsynced.empty() && std::find(torn.begin(), torn.end(), file) == torn.end()) {
        torn.push_back(file);
      }
    }
    struct Way {
      Data data;
      bool shrink;
      std::string text;
    };
    std::vector<std::vector<Way>> ways;
    for (int file : torn) {
      bool writes = false;
      bool shrinks = false;
      for (const Change& change : at(file).unsynced) (change.truncate ? shrinks : writes) = true;
      std::vector<Way> file_Ways;
      for (bool shrink : shrinks ? std::vector<bool>{true, false} : std::vector<bool>{true}) {
        std::string cut = shrinks ? (shrink ? " cut" : " not cut") : "";
        if (!writes) {
          file_Ways.push_back({Data::Whole, shrink, cut});
          continue;
        }
        file_Ways.push_back({Data::Absent, shrink, " absent" + cut});
        file_Ways.push_back({Data::Half, shrink, " half there" + cut});
        file_Ways.push_back({Data::Zeros, shrink, " zeros" + cut});
        file_Ways.push_back({Data::Whole, shrink, " whole" + cut});
      }
      ways.push_back(std::move(file_Ways));
    }
    std::vector<std::size_t> pick(torn.size(), 0);
    for (;;) {
      Files files;
      std::string text;
      for (const auto& [file_Name, file] : names) {
        auto found = std::find(torn.begin(), torn.end(), file);
        if (found == torn.end()) {
          files[file_Name] = at(file).synced;
          continue;
        }
        std::size_t k = static_cast<std::size_t>(found - torn.begin());
        const Way& way = ways[k][pick[k]];
        files[file_Name] = content(at(file), way.data, way.shrink);
      }
      for (std::size_t i = 0; i < torn.size(); ++i) {
        for (const auto& [file_Name, file] : names) {
          if (file == torn[i]) {
            text += (text.empty() ? "" : "; ") + file_Name + ":" + ways[i][pick[i]].text;
            break;
          }
        }
      }
      if (!reverted.empty()) text += (text.empty() ? "" : "; ") + std::string("reverted: ") + reverted;
      states.push_back({files, text.empty() ? "all of it on disk" : text});
      std::size_t i = 0;
      while (i < pick.size() && ++pick[i] == ways[i].size()) pick[i++] = 0;
      if (i == pick.size()) break;
    }
  }
  return states;
}

// One state a power cut leaves, and where and how.
struct Cut_State {
  Files files;
  std::string where;
};

// The distinct states a power cut leaves at any point of the traced run
// `log`, made in `dir` from `initial`; each named after the first point
// and variant that leaves it.
std::vector<Cut_State> cut_States_Of(const std::string& log, const std::string& dir, const Files& initial) {
  Disk_Model disk(dir, initial);
  std::vector<Cut_State> states;
  std::set<Files> seen;
  auto add = [&](const std::string& point) {
    for (auto& [files, variant] : disk.cut_States()) {
      if (seen.insert(files).second) states.push_back({files, point + " (" + variant + ")"});
    }
  };
  add("before the first call");
  int step = 0;
  for (const Syscall& call : parse_Trace(log)) {
    std::string what;
    if (disk.apply(call, what)) add("after step " + std::to_string(++step) + ", " + what);
  }
  return states;
}

// The model itself, on a small log written by hand: a record kept in place
// (cut to nothing and written anew), a line appended by a call that another
// process's call interrupts in the log, and a rename made durable by a sync
// of the directory. Every state is written out by hand.
TEST(Cut_Model, GivesEveryStateOfUnsyncedDataShrinksAndNames) {
  const std::string log =
      "100 openat(AT_FDCWD</d>, \"\\x4a\", O_RDWR|O_CLOEXEC) = 3</d/\\x4a>\n"
      "100 ftruncate(3</d/J>, 0) = 0\n"
      "100 pwrite64(3</d/J>, \"\\x4e\\x45\\x57\", 3, 0) = 3\n"
      "100 fdatasync(3</d/J>) = 0\n"
      "100 openat(AT_FDCWD</d>, \"L\", O_WRONLY|O_APPEND|O_CLOEXEC) = 5</d/L>\n"
      "100 write(5</d/L>, \"b\\n\", 2 <unfinished ...>\n"
      "101 close(7</dev/null>) = 0\n"
      "100 <... write resumed>) = 2\n"
      "100 fdatasync(5</d/L>) = 0\n"
      "100 rename(\"J\", \"J.1\") = 0\n"
      "100 openat(AT_FDCWD</d>, \".\", O_RDONLY|O_DIRECTORY) = 6</d>\n"
      "100 fsync(6</d>) = 0\n";
  std::set<Files> states;
  for (const Cut_State& state : cut_States_Of(log, "/d", {{"J", "OLD\n"}, {"L", "a\n"}})) states.insert(state.files);
  const std::string zeros(3, '\0');
  std::set<Files> expected = {
      {{"J", "OLD\n"}, {"L", "a\n"}},                  // before anything, or the cut not applied
      {{"J", ""}, {"L", "a\n"}},                       // the cut applied, nothing written
      {{"J", "N"}, {"L", "a\n"}},                      // cut, half written
      {{"J", zeros}, {"L", "a\n"}},                    // cut, its size on disk, not its data
      {{"J", "NEW"}, {"L", "a\n"}},                    // cut and written
      {{"J", "NLD\n"}, {"L", "a\n"}},                  // not cut, half written over the old bytes
      {{"J", "NEW\n"}, {"L", "a\n"}},                  // not cut, written over the old bytes
      {{"J", "NEW"}, {"L", "a\nb"}},                   // the line half there
      {{"J", "NEW"}, {"L", "a\n" + zeros.substr(1)}},  // the line's size, not its bytes
      {{"J", "NEW"}, {"L", "a\nb\n"}},                 // the line whole
      {{"J.1", "NEW"}, {"L", "a\nb\n"}},               // renamed
  };
  EXPECT_EQ(states, expected);
}

// ---------------------------------------------------------------------------
// The five runs

// A run to record: the state it starts from (made by the real programs)
// and the follow-up tag's clock.
struct Recorded_Run {
  std::string name;
  Files initial;
  std::string log;           // strace's log of the run
  std::string traced_Dir;    // the directory it ran in
  std::string follow_Clock;  // the clock of the tag after the cut
};

// Tags the bus once at each of `clocks` in `dir`, by the real terminal.
void tag_At(const std::string& dir, const std::vector<std::string>& clocks) {
  for (const std::string& clock : clocks) {
    write_File(dir + "/Clock.txt", clock);
    test_support::Run_Result run = run_Terminal(dir, "2\n");
    ASSERT_EQ(run.exit_Status, 0) << run.out << run.err;
  }
}

// The files of a terminal's bus tag at `clock` in `dir` killed right
// before it writes to the day log `day_Log`: the call (write, pwrite64 or
// writev) is found in a traced reference run from the same files.
Files cut_Before_Day_Line(const std::string& dir, const std::string& clock, const std::string& day_Log) {
  write_File(dir + "/Clock.txt", clock);
  Files before = files_In(dir);
  Temp_Dir reference;
  Temp_Dir logs;
  write_Files(reference.path(), before);
  run_Terminal(reference.path(), "2\n",
               {"-f", "-y", "-xx", "-s", "64", "-o", logs.file("trace"), "-e", "trace=write,pwrite64,writev"});
  std::map<std::string, int> seen;
  std::string call;
  int nth = 0;
  for (const Syscall& traced : parse_Trace(read_File(logs.file("trace")))) {
    int count = ++seen[traced.name];
    std::string path = annotated_Path(traced.args.empty() ? "" : traced.args[0]);
    if (path.size() > day_Log.size() &&
        path.compare(path.size() - day_Log.size() - 1, std::string::npos, "/" + day_Log) == 0) {
      call = traced.name;
      nth = count;
      break;
    }
  }
  EXPECT_FALSE(call.empty()) << "the reference tag wrote no line to " << day_Log;
  if (call.empty()) return before;
  run_Terminal(dir, "2\n",
               {"-f", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                "inject=" + call + ":signal=KILL:when=" + std::to_string(nth)});
  Files left = files_In(dir);
  EXPECT_GT(left["Card_Data.txt"].size(), before["Card_Data.txt"].size()) << "the card line is not in";
  EXPECT_EQ(left[day_Log], before[day_Log]) << "the day line is in";
  return left;
}

// Records the terminal on `input` in a fresh directory holding `initial`.
Recorded_Run record_Terminal(const std::string& name, const Files& initial, const std::string& input,
                             const std::string& follow_Clock, const Temp_Dir& traced, const Temp_Dir& logs) {
  write_Files(traced.path(), initial);
  test_support::Run_Result run = run_Terminal(traced.path(), input, record_Args(logs.file(name)));
  EXPECT_EQ(run.exit_Status, 0) << name << ": " << run.out << run.err;
  return {name, initial, read_File(logs.file(name)), traced.path(), follow_Clock};
}

// ---------------------------------------------------------------------------
// One state, followed by a start, a tag and a midnight

// Checks the logs of `dir` after the follow-up; returns what is wrong.
std::vector<std::string> check_Logs(const std::string& dir, const std::string& follow_Clock) {
  std::vector<std::string> problems;
  Files files = files_In(dir);
  auto whole = [&](const std::string& name, std::vector<test_support::Logged_Line>& lines) {
    const std::string& bytes = files[name];
    lines = test_support::whole_Lines(bytes, name);
    std::size_t feeds = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    bool all = lines.size() == feeds && (bytes.empty() || bytes.back() == '\n');
    if (!all) problems.push_back(name + " holds bytes that are not whole lines");
    return all;
  };
  std::vector<test_support::Logged_Line> card;
  whole("Card_Data.txt", card);
  std::map<std::string, std::vector<test_support::Logged_Line>> days;
  long long day_Fees = 0;
  for (const auto& [name, bytes] : files) {
    if (name.rfind(kDay_Log_Prefix, 0) != 0 || name.size() != kDay_Log_Prefix.size() + 12) continue;
    std::vector<test_support::Logged_Line>& lines = days[name.substr(kDay_Log_Prefix.size(), 8)];
    whole(name, lines);
    for (const auto& line : lines) day_Fees += line.amount;
  }
  // Each card line's twin: the next line of the day log of its date.
  std::map<std::string, std::size_t> next;
  long long balance = kFirst_Balance;
  for (std::size_t i = 0; i < card.size(); ++i) {
    std::string date = card[i].time.substr(0, 8);
    std::vector<test_support::Logged_Line>& day = days[date];
    std::size_t& at = next[date];
    if (at >= day.size() || !test_support::same_Tag(card[i], day[at])) {
      problems.push_back("card line " + std::to_string(i + 1) + " (" + card[i].time +
                         ") has no twin in the day log of " + date);
      continue;
    }
    balance -= day[at++].amount;
    if (card[i].amount != balance) {
      problems.push_back("card line " + std::to_string(i + 1) + " shows the balance " + std::to_string(card[i].amount) +
                         " where its fees leave " + std::to_string(balance));
      balance = card[i].amount;
    }
  }
  for (const auto& [date, day] : days) {
    if (next[date] != day.size()) {
      problems.push_back("the day log of " + date + " holds " + std::to_string(day.size() - next[date]) +
                         " line(s) the card log does not");
    }
  }
  long long charged = card.empty() ? 0 : kFirst_Balance - card.back().amount;
  if (charged != day_Fees) {
    problems.push_back("the card was charged " + std::to_string(charged) + ", the day logs hold fees of " +
                       std::to_string(day_Fees));
  }
  if (card.empty() || card.back().time != follow_Clock) {
    problems.push_back("the tag at " + follow_Clock + " is not the card log's last line");
  }
  return problems;
}

// What a state's follow-up showed and what it found wrong.
struct Outcome {
  std::vector<std::string> problems;
  std::string consoles;
};

Outcome follow_Up(const Cut_State& state, const std::string& follow_Clock) {
  Outcome outcome;
  Temp_Dir work;
  Temp_Dir consoles;
  write_Files(work.path(), state.files);
  // A server restarted after the cut makes the marker again on its first
  // pass; a terminal started meanwhile would only show its warning box.
  if (!file_Exists(work.file("OK.txt"))) write_File(work.file("OK.txt"), "");
  write_File(work.file("Clock.txt"), follow_Clock);
  test_support::Run_Result tag = run_Terminal(work.path(), "2\n");
  outcome.consoles = "terminal:\n" + tag.out + tag.err;
  if (tag.timed_Out) outcome.problems.push_back("the terminal hung");
  if (tag.exit_Status != 0) outcome.problems.push_back("the terminal ended with " + std::to_string(tag.exit_Status));
  if (tag.out.find(console_text::kRefused) != std::string::npos) {
    outcome.problems.push_back("the tag was refused for want of money");
  }

  // The midnight: its first pass settles 20141212 and makes the marker at
  // its end.
  write_File(work.file("Clock.txt"), "201412130000");
  ::unlink(work.file("OK.txt").c_str());
  {
    test_support::Background_Process server(SERVER_BIN, work.path(), consoles.file("server"));
    bool settled = test_support::wait_For_File(work.file("OK.txt"), 30s) &&
                   test_support::wait_For_File(work.file(kBus_File), 1s) &&
                   test_support::wait_For_File(work.file(kMetro_File), 1s);
    if (!settled) outcome.problems.push_back("the server did not settle 20141212 within 30 s");
    ::kill(server.pid(), SIGTERM);
    auto stopped = std::chrono::steady_clock::now();
    server.wait_Exit(10s);
    if (std::chrono::steady_clock::now() - stopped >= 10s) outcome.problems.push_back("the server ignored SIGTERM");
  }
  outcome.consoles += "\nserver:\n" + read_File(consoles.file("server"));

  for (std::string& problem : check_Logs(work.path(), follow_Clock)) outcome.problems.push_back(std::move(problem));
  test_support::Run_Options report;
  report.args = {"--dir", work.path(), "20141212"};
  test_support::Run_Result explained = test_support::run_Program(REPORT_BIN, report);
  if (explained.out.find("  These add up.\n") == std::string::npos) {
    outcome.problems.push_back("the report of 20141212 does not add up");
  }
  outcome.consoles += "\nreport:\n" + explained.out + explained.err;
  Files end = files_In(work.path());
  outcome.consoles += "\nCard_Data.txt:\n" + end["Card_Data.txt"];
  for (const auto& [name, bytes] : end) {
    if (name.rfind(kDay_Log_Prefix, 0) == 0) outcome.consoles += "\n" + name + ":\n" + bytes;
  }
  return outcome;
}

// ---------------------------------------------------------------------------
// The test

struct Run_Case {
  const char* name;
  // Makes the starting state in `dir` with the real programs and records
  // the run; returns it.
  Recorded_Run (*record)(const Temp_Dir& traced, const Temp_Dir& logs);
};

const std::vector<std::string> kMorning = {"201412120800", "201412120830"};

Recorded_Run steady_Tag(const Temp_Dir& traced, const Temp_Dir& logs) {
  Temp_Dir setup;
  write_File(setup.file("OK.txt"), "");
  tag_At(setup.path(), kMorning);
  write_File(setup.file("Clock.txt"), "201412121030");
  return record_Terminal("steady-state tag", files_In(setup.path()), "2\n", "201412121200", traced, logs);
}

Recorded_Run first_Tag_Of_Day(const Temp_Dir& traced, const Temp_Dir& logs) {
  Temp_Dir setup;
  write_File(setup.file("OK.txt"), "");
  tag_At(setup.path(), {"201412110800", "201412110830"});
  write_File(setup.file("Clock.txt"), "201412121030");
  return record_Terminal("a day's first tag", files_In(setup.path()), "2\n", "201412121200", traced, logs);
}

Recorded_Run first_Tag_Of_Card(const Temp_Dir& traced, const Temp_Dir& logs) {
  return record_Terminal("a new card's first tag", {{"Clock.txt", "201412121030"}, {"OK.txt", ""}}, "2\n",
                         "201412121200", traced, logs);
}

Recorded_Run recovery_At_Start(const Temp_Dir& traced, const Temp_Dir& logs) {
  Temp_Dir setup;
  write_File(setup.file("OK.txt"), "");
  tag_At(setup.path(), kMorning);
  Files half = cut_Before_Day_Line(setup.path(), "201412121030", "Terminal_Data_20141212.txt");
  return record_Terminal("a recovery at start", half, "", "201412121200", traced, logs);
}

// The server's midnight on a tag cut short at 10:30, recorded until both
// settlement files are there. The tag after the cut is made at the same
// 00:00, into the new day.
Recorded_Run midnight_Completion(const Temp_Dir& traced, const Temp_Dir& logs) {
  Temp_Dir setup;
  write_File(setup.file("OK.txt"), "");
  tag_At(setup.path(), kMorning);
  Files half = cut_Before_Day_Line(setup.path(), "201412121030", "Terminal_Data_20141212.txt");
  half["Clock.txt"] = "201412130000";
  write_Files(traced.path(), half);
  std::string trace = logs.file("midnight");
  std::vector<std::string> args = record_Args(trace);
  args.push_back(SERVER_BIN);
  {
    test_support::Background_Process server(kStrace, traced.path(), logs.file("console"), kUnder_Strace, args);
    EXPECT_TRUE(test_support::wait_For_File(traced.file(kBus_File), 30s));
    EXPECT_TRUE(test_support::wait_For_File(traced.file(kMetro_File), 30s)) << read_File(logs.file("console"));
    // Stopped by a signal to the server itself, so that strace ends with it.
    ::kill(static_cast<pid_t>(leading_Number(read_File(trace))), SIGTERM);
    server.wait_Exit(10s);
  }
  return {"the midnight's completion", half, read_File(trace), traced.path(), "201412130000"};
}

void PrintTo(const Run_Case& run, std::ostream* out) { *out << run.name; }

class Power_Cut : public ::testing::TestWithParam<Run_Case> {};

// Every state a power cut may leave during the run leaves, after a
// terminal's start, one tag and a midnight, whole logs whose lines pair
// up, a balance chain without a gap, a charge equal to the day's fees and a
// day that adds up.
TEST_P(Power_Cut, EveryStateLeavesMoneyThatAddsUp) {
  ASSERT_TRUE(file_Exists(kStrace)) << "strace is needed (scripts/install_deps.sh strace)";
  Temp_Dir traced;
  Temp_Dir logs;
  Recorded_Run run = GetParam().record(traced, logs);
  ASSERT_FALSE(::testing::Test::HasFailure()) << run.name << ": the run could not be recorded";
  std::vector<Cut_State> states = cut_States_Of(run.log, run.traced_Dir, run.initial);
  ASSERT_GT(states.size(), 3u) << run.name << ": the trace shows no write\n" << run.log.substr(0, 4000);

  std::vector<Outcome> outcomes(states.size());
  constexpr std::size_t kAt_Once = 16;
  for (std::size_t first = 0; first < states.size(); first += kAt_Once) {
    std::vector<std::future<void>> batch;
    for (std::size_t i = first; i < std::min(states.size(), first + kAt_Once); ++i) {
      batch.push_back(std::async(std::launch::async, [&, i] {
        SCOPED_TRACE(run.name + ", " + states[i].where);
        outcomes[i] = follow_Up(states[i], run.follow_Clock);
      }));
    }
    for (std::future<void>& done : batch) done.get();
  }
  std::size_t failed = 0;
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (outcomes[i].problems.empty()) continue;
    ++failed;
    std::string problems;
    for (const std::string& problem : outcomes[i].problems) problems += "  - " + problem + "\n";
    std::string left;
    for (const auto& [name, bytes] : states[i].files) {
      std::string shown;
      for (char c : bytes) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
      left += "  " + name + ": \"" + shown + "\"\n";
    }
    ADD_FAILURE() << run.name << ", cut " << states[i].where << ":\n"
                  << problems << "the cut left:\n"
                  << left << outcomes[i].consoles;
  }
  std::printf("%s: %zu states, %zu fail\n", run.name.c_str(), states.size(), failed);
}

INSTANTIATE_TEST_SUITE_P(Runs, Power_Cut,
                         ::testing::Values(Run_Case{"SteadyStateTag", steady_Tag},
                                           Run_Case{"FirstTagOfTheDay", first_Tag_Of_Day},
                                           Run_Case{"FirstTagOfANewCard", first_Tag_Of_Card},
                                           Run_Case{"RecoveryAtStart", recovery_At_Start},
                                           Run_Case{"MidnightCompletion", midnight_Completion}),
                         [](const ::testing::TestParamInfo<Run_Case>& param) { return param.param.name; });

}  // namespace
