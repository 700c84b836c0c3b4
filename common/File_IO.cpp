#include "File_IO.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace transit {

namespace {

// 64 KiB: a block stays in the CPU's cache between the kernel's copy into it
// and the scan that follows, which a larger block does not.
constexpr std::size_t kBlock = std::size_t{64} << 10;

bool write_All(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int open_Retrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Open_Status open_Regular(const char* path, int& fd, int extra_Flags) {
  fd = open_Retrying(path, O_RDONLY | O_NONBLOCK | extra_Flags);
  if (fd < 0) return errno == ENOENT ? Open_Status::Missing : Open_Status::Unreadable;
  struct stat info;
  bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  int flags = regular ? ::fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    fd = -1;
    return Open_Status::Unreadable;
  }
  return Open_Status::Opened;
}

ssize_t read_Block(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(fd, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    return got < 0 ? -1 : got;
  }
}

bool read_Block_At(int fd, char* buffer, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t got = ::pread(fd, buffer, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer += got;
    size -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

namespace {

// Waits for the advisory lock `operation` (LOCK_SH or LOCK_EX) on `fd`.
// A file system that has no such locks goes on without one, as a single
// terminal needs none.
void lock_File(int fd, int operation) {
  while (::flock(fd, operation) != 0 && errno == EINTR) {
  }
}

// The last byte of the open file `fd`, `size` bytes long, read into `last`.
bool read_Last_Byte(int fd, off_t size, char& last) {
  for (;;) {
    ssize_t got = ::pread(fd, &last, 1, size - 1);
    if (got < 0 && errno == EINTR) continue;
    return got == 1;
  }
}

}  // namespace

Held_Append::~Held_Append() { release(); }

bool Held_Append::prepare(const char* path, std::string_view bytes, bool own_Line) {
  release();
  // O_NONBLOCK only keeps a FIFO at the name from stalling the open; it
  // changes nothing for a regular file.
  int fd = open_Retrying(path, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  struct stat info;
  bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular) lock_File(fd, LOCK_EX);
  // Sized under the lock: every terminal appends only while it holds it,
  // so this is where the write lands and what a cut-back returns to.
  if (!regular || ::fstat(fd, &info) != 0) {
    ::close(fd);
    return false;
  }
  bytes_.clear();
  if (own_Line && info.st_size > 0) {
    char last = '\n';
    if (!read_Last_Byte(fd, info.st_size, last)) {
      ::close(fd);
      return false;
    }
    if (last != '\n') bytes_.push_back('\n');
  }
  bytes_.append(bytes);
  undone_ = false;
  fd_ = fd;
  before_ = info.st_size;
  path_ = path;
  return true;
}

bool Held_Append::commit(bool durable) {
  if (fd_ < 0) return false;
  bool written = write_All(fd_, bytes_);
  if (written && durable) written = sync_Data(fd_) && (before_ != 0 || sync_Directory_Of(path_.c_str()));
  if (written) return true;
  // A write cut short (a full disk, a file size limit) would leave part of
  // the bytes behind; one that cannot be synced may not survive a power
  // cut, so it is not kept either.
  undone_ = take_Back();
  return false;
}

bool Held_Append::append(const char* path, std::string_view bytes, bool own_Line) {
  return prepare(path, bytes, own_Line) && commit(false);
}

bool Held_Append::take_Back() {
  if (fd_ < 0) return false;
  int cut;
  do {
    cut = ::ftruncate(fd_, before_);
  } while (cut != 0 && errno == EINTR);
  // Synced, so that a line taken back stays away after a power cut.
  bool kept_Away = cut == 0 && sync_Data(fd_);
  release();
  return kept_Away;
}

void Held_Append::release() {
  if (fd_ >= 0) ::close(fd_);  // the lock goes with the descriptor
  fd_ = -1;
}

bool append_Whole(const char* path, std::string_view bytes) { return Held_Append().append(path, bytes, false); }

bool append_Line(const char* path, std::string_view line) { return Held_Append().append(path, line, true); }

void lock_Shared(int fd) { lock_File(fd, LOCK_SH); }

bool sync_Data(int fd) {
  int synced;
  do {
    synced = ::fdatasync(fd);
  } while (synced != 0 && errno == EINTR);
  return synced == 0;
}

bool ensure_Exists(const char* path) {
  int fd = open_Retrying(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool can_Read(const char* path) {
  int fd = -1;
  if (open_Regular(path, fd) != Open_Status::Opened) return false;
  ::close(fd);
  return true;
}

namespace {

// A temporary file this old cannot belong to a write still in progress.
constexpr std::time_t kStale_Temporary_Seconds = 60;

// `path` cut into its directory ("." when it names none) and its last
// component.
struct Place {
  std::string dir;
  std::string name;
};

Place place_Of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  return {slash == 0 ? "/" : std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

// ".<name>.": what every temporary file of `name` starts with.
std::string temporary_Prefix(const std::string& name) { return "." + name + "."; }

// The process id in the directory entry `entry` when it is a temporary
// file of a write of the file whose temporary names start with `prefix`
// (`prefix`, decimal digits, ".tmp"); 0 when it is none.
pid_t temporary_Owner(std::string_view entry, std::string_view prefix) {
  constexpr std::string_view kSuffix = ".tmp";
  if (entry.size() <= prefix.size() + kSuffix.size() || !entry.starts_with(prefix) || !entry.ends_with(kSuffix)) {
    return 0;
  }
  std::string_view digits = entry.substr(prefix.size(), entry.size() - prefix.size() - kSuffix.size());
  pid_t owner = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), owner);
  if (error != std::errc() || end != digits.data() + digits.size() || owner <= 0) return 0;
  return owner;
}

// True when the temporary file `entry` of `dir_Fd`, written by `owner`,
// can no longer be renamed into place by a write in progress: it is this
// process's own (none of its writes is in progress while it starts one),
// its process is gone, or it is too old for any write.
bool is_Stale(int dir_Fd, const char* entry, pid_t owner) {
  if (owner == ::getpid()) return true;
  if (::kill(owner, 0) != 0 && errno == ESRCH) return true;
  struct stat info;
  if (::fstatat(dir_Fd, entry, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return std::time(nullptr) - info.st_mtime > kStale_Temporary_Seconds;
}

// Removes the stale temporary files of `where.name` from its directory.
// What cannot be listed or removed is left; the write goes on regardless.
void remove_Stale_Temporaries(const Place& where) {
  DIR* dir = ::opendir(where.dir.c_str());
  if (dir == nullptr) return;
  std::string prefix = temporary_Prefix(where.name);
  while (const dirent* entry = ::readdir(dir)) {
    pid_t owner = temporary_Owner(entry->d_name, prefix);
    if (owner != 0 && is_Stale(::dirfd(dir), entry->d_name, owner)) (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace

bool sync_Directory_Of(const char* path) {
  Place where = place_Of(path);
  int fd = open_Retrying(where.dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int synced;
  do {
    synced = ::fsync(fd);
  } while (synced != 0 && errno == EINTR);
  ::close(fd);
  return synced == 0;
}

bool replace_Whole(const char* path, std::string_view bytes) {
  Place where = place_Of(path);
  remove_Stale_Temporaries(where);
  // A name of this process's own, created afresh: two writers never share
  // a temporary file, and nothing planted at the name is ever opened.
  std::string temporary = where.dir + "/" + temporary_Prefix(where.name) + std::to_string(::getpid()) + ".tmp";
  int fd = open_Retrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  // Synced before the rename: a rename that reaches the disk before the
  // data would leave an empty file at `path` after a power cut.
  bool written = write_All(fd, bytes) && sync_Data(fd);
  if (::close(fd) != 0) written = false;
  if (written && ::rename(temporary.c_str(), path) == 0) {
    (void)sync_Directory_Of(path);
    return true;
  }
  ::unlink(temporary.c_str());
  return false;
}

bool read_Prefix(const char* path, std::size_t limit, bool stop_After_Line_Feed, std::string& out) {
  out.clear();
  int fd = -1;
  if (open_Regular(path, fd) != Open_Status::Opened) return false;
  char buffer[256];
  while (out.size() < limit) {
    std::size_t want = limit - out.size();
    if (want > sizeof buffer) want = sizeof buffer;
    ssize_t got = read_Block(fd, buffer, want);
    if (got < 0) {
      ::close(fd);
      out.clear();
      return false;
    }
    if (got == 0) break;
    std::string_view piece(buffer, static_cast<std::size_t>(got));
    if (stop_After_Line_Feed) {
      std::size_t feed = piece.find('\n');
      if (feed != std::string_view::npos) {
        out.append(piece.substr(0, feed + 1));
        break;
      }
    }
    out.append(piece);
  }
  ::close(fd);
  return true;
}

Line_Reader::~Line_Reader() { close(); }

Open_Status Line_Reader::open(const char* path, std::size_t max_Whole) {
  close();
  begin_ = end_ = 0;
  in_Line_ = false;
  at_End_ = false;
  failed_ = false;
  max_Whole_ = std::max<std::size_t>(max_Whole, 1);
  Open_Status status = open_Regular(path, fd_);
  // A refill keeps at most max_Whole_ unread bytes (the start of a line
  // that may still be handed out whole), so every read has a block's room.
  if (status == Open_Status::Opened) buffer_.resize(kBlock + max_Whole_);
  return status;
}

void Line_Reader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Line_Reader::refill() {
  if (at_End_ || fd_ < 0) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  ssize_t got = read_Block(fd_, buffer_.data() + end_, buffer_.size() - end_);
  if (got <= 0) {
    at_End_ = true;
    failed_ = got < 0;
    return false;
  }
  end_ += static_cast<std::size_t>(got);
  return true;
}

bool Line_Reader::next_Piece(std::string_view& piece) {
  if (begin_ == end_ && !refill()) {
    in_Line_ = false;
    return false;
  }
  const void* feed = std::memchr(buffer_.data() + begin_, '\n', end_ - begin_);
  std::size_t stop =
      feed == nullptr ? end_ : static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_.data()) + 1;
  piece = std::string_view(buffer_.data() + begin_, stop - begin_);
  begin_ = stop;
  in_Line_ = feed == nullptr;
  return true;
}

bool Line_Reader::next(std::string_view& line) {
  if (in_Line_) return next_Piece(line);
  std::size_t searched = begin_;
  for (;;) {
    const void* feed = std::memchr(buffer_.data() + searched, '\n', end_ - searched);
    if (feed != nullptr) {
      std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_.data()) + 1;
      line = std::string_view(buffer_.data() + begin_, stop - begin_);
      begin_ = stop;
      return true;
    }
    // Longer than a whole line may be: its first piece, all that is held.
    if (end_ - begin_ > max_Whole_) {
      line = std::string_view(buffer_.data() + begin_, end_ - begin_);
      begin_ = end_;
      in_Line_ = true;
      return true;
    }
    std::size_t scanned = end_ - begin_;
    if (!refill()) break;
    searched = begin_ + scanned;
  }
  if (begin_ == end_) return false;
  line = std::string_view(buffer_.data() + begin_, end_ - begin_);
  begin_ = end_;
  return true;
}

long long count_Lines(const char* path) {
  int fd = -1;
  if (open_Regular(path, fd) != Open_Status::Opened) return -1;
  static thread_local std::string buffer(kBlock, '\0');
  long long lines = 0;
  char last = '\n';
  bool any = false;
  for (;;) {
    ssize_t got = read_Block(fd, buffer.data(), buffer.size());
    if (got < 0) {
      ::close(fd);
      return -1;
    }
    if (got == 0) break;
    any = true;
    const char* at = buffer.data();
    const char* end = at + got;
    while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
      ++lines;
      ++at;
    }
    last = buffer[static_cast<std::size_t>(got) - 1];
  }
  ::close(fd);
  if (any && last != '\n') ++lines;
  return lines;
}

}  // namespace transit
