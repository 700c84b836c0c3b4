// File access shared by both programs. Every function opens its file by the
// name given, does its work and closes it again before returning; none keeps
// a file open between calls.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace transit {

// open(2) of `path` with `flags` (and O_CLOEXEC) and `mode`, retried when a
// signal interrupts it. Returns the descriptor, or -1 when it cannot open.
int open_Retrying(const char* path, int flags, mode_t mode = 0);

// What opening an input file came to.
enum class Open_Status {
  Opened,      // a regular file, open for reading
  Missing,     // nothing at that name (ENOENT)
  Unreadable,  // something is there but cannot be read as a regular file:
               // no permission, a directory, a FIFO, a device, a dangling
               // or looping link, an I/O error
};

// Opens `path` for reading as a regular file: without blocking (a FIFO at
// that name never stalls the caller) and checked with fstat, so a
// directory, FIFO or device is Unreadable rather than an empty or endless
// file. `extra_Flags` are added to O_RDONLY (O_NOFOLLOW, say). On Opened
// `fd` holds the descriptor, in blocking mode again, which the caller owns
// and closes; otherwise `fd` is -1.
Open_Status open_Regular(const char* path, int& fd, int extra_Flags = 0);

// Reads the next block of `fd` into `buffer`, at most `size` bytes, retried
// when a signal interrupts it. Returns the bytes read, 0 at the end of the
// file, or -1 on a read error (EIO, say), which is never taken for the end.
ssize_t read_Block(int fd, char* buffer, std::size_t size);

// Reads exactly `size` bytes of `fd` from the file offset `offset` into
// `buffer` (positioned reads: the descriptor's own offset stays where it
// is), retried when a signal interrupts them and continued after a short
// read. Returns false on a read error, or when the file ends before the
// bytes asked for.
bool read_Block_At(int fd, char* buffer, std::size_t size, off_t offset);

// One append to a log that the terminals share, which can still be taken
// back until it is released. The lock is the terminals' agreement among
// themselves: every append takes an exclusive advisory lock (flock) on the
// log before it looks at the log's last byte and holds it over the write
// and any cut-back, so a cut-back only ever removes this process's own
// bytes, and a reader that takes the shared lock (lock_Shared) never sees a
// write half done. Owns its descriptor; the lock goes with release() or the
// object.
//
// An append comes in two steps, so that a caller can record what it is
// about to write before it writes it (a tag's intent record): prepare()
// opens and locks the log and fixes the bytes and the offset they will go
// to; commit() writes them. append() does both at once.
class Held_Append {
 public:
  Held_Append() = default;
  ~Held_Append();
  Held_Append(const Held_Append&) = delete;
  Held_Append& operator=(const Held_Append&) = delete;

  // Opens the file at `path` for reading and appending, creating it (mode
  // 0666 less the umask) when it is missing, takes its exclusive lock and
  // fixes what commit() will write: `bytes`, with a line feed first when
  // `own_Line` is set and the file's last byte is not a line feed (a
  // hand-edited log), so the line never runs on from the one before it.
  // Returns true with the lock held. Returns false, holding nothing, when
  // `path` is a symbolic link (never followed) or anything but a regular
  // file, cannot be opened for reading and appending, or its last byte
  // cannot be read.
  bool prepare(const char* path, std::string_view bytes, bool own_Line);

  // Writes the prepared bytes in a single write, so that a reader or a
  // killed writer never sees part of them. With `durable` the data is then
  // synced (fdatasync), and so is the directory when the file was empty
  // before (its first line, so a file just created keeps its name after a
  // power cut). Returns false when the write or a sync fails (a full disk,
  // a file size limit): the file is then cut back to its former length
  // under the lock, and nothing is held any longer; undone() tells whether
  // that cut and its sync succeeded, so that the file holds nothing of the
  // bytes.
  bool commit(bool durable = false);

  // After a commit() that failed: true when the file was cut back to its
  // former length and synced.
  bool undone() const { return undone_; }

  // prepare() and commit() without syncs.
  bool append(const char* path, std::string_view bytes, bool own_Line);

  // Cuts the file back to its length before the append, while the lock is
  // still held, and syncs it; then releases. Returns false when nothing is
  // held or the cut or its sync fails.
  bool take_Back();

  // Keeps the appended bytes and lets the lock go.
  void release();

  // Where the prepared bytes go (the file's length before them) and what
  // they are; valid between prepare() and release().
  off_t offset() const { return before_; }
  const std::string& bytes() const { return bytes_; }

 private:
  int fd_ = -1;
  off_t before_ = 0;  // the file's length before the append
  std::string bytes_;
  std::string path_;
  bool undone_ = false;
};

// Syncs the data of the open file `fd` (fdatasync, retried when a signal
// interrupts it). False when the sync fails.
bool sync_Data(int fd);

// Syncs the directory that holds `path` (the current directory for a bare
// name), so that a name created or renamed there survives a power cut.
// False when the directory cannot be opened or synced.
bool sync_Directory_Of(const char* path);

// Appends `bytes` to the file at `path` as Held_Append::append does, and
// releases the lock at once.
bool append_Whole(const char* path, std::string_view bytes);

// As append_Whole for one line: when the file's last byte is not a line
// feed (a hand-edited log), a line feed goes first, in the same write, so
// that the line never runs on from the one before it.
bool append_Line(const char* path, std::string_view line);

// Takes the shared advisory lock on the open file `fd`, waiting while an
// appender holds its exclusive lock, so a read that follows sees whole
// appends only. The lock goes when `fd` is closed. A file system without
// advisory locks is read unlocked.
void lock_Shared(int fd);

// Creates the file at `path`, empty, when it is missing, and leaves an
// existing one unchanged. A symbolic link at `path` is not followed, so
// nothing is created through it. Never blocks on a FIFO. Returns false
// when it can be neither opened nor created.
bool ensure_Exists(const char* path);

// True when the file at `path` is a regular file that can be opened for
// reading (open_Regular): a directory, FIFO or device is not.
bool can_Read(const char* path);

// Replaces the whole content of the file at `path` with `bytes`: they are
// written to a new temporary file in the same directory, named
// ".<name>.<process id>.tmp" and created with O_EXCL and O_NOFOLLOW, synced
// (fsync), and then renamed over `path`; the directory is synced after the
// rename, so that after a power cut the name holds the old content or the
// new one, never an empty file. A reader sees the old content or the new,
// never a mix; whatever stands at `path` or at the temporary name (a
// symbolic link, a FIFO) is replaced or refused, never written through or
// opened. Temporary files of `path` that a killed writer left behind (its
// process is gone, it is this process's own, or it is older than a minute)
// are removed first, so they never pile up. Returns false, leaving `path`
// as it was and no temporary file of this call behind, when the file cannot
// be written whole (no permission, a full disk, a file size limit; the
// caller ignores SIGXFSZ) or renamed into place (a directory at `path`).
bool replace_Whole(const char* path, std::string_view bytes);

// Reads at most `limit` bytes from the start of the file at `path` into
// `out`, stopping after the first line feed when `stop_After_Line_Feed` is
// set, as a bounded line read does. Returns false, leaving `out` empty, when
// the file is not a regular file that can be opened (open_Regular) or a
// read fails.
bool read_Prefix(const char* path, std::size_t limit, bool stop_After_Line_Feed, std::string& out);

// Longest line the line readers hold whole: 4 KiB, 64 times the longest
// line the terminal writes (kMax_Trip_Line, Trip_Log.h). A longer line is
// none the terminal wrote (a hand edit, the zero-filled tail that a crash or
// a bad disk leaves, which may run to gigabytes without a line feed); it is
// read through in pieces and never held whole, so that no reader's memory
// depends on the length of a line.
inline constexpr std::size_t kMax_Whole_Line = 4096;

// Reads a file sequentially in large blocks and hands out its physical
// lines, a line longer than kMax_Whole_Line in pieces. Owns its descriptor
// and a buffer of 64 KiB and that bound; the views it hands out stay valid
// until the next call of next().
class Line_Reader {
 public:
  Line_Reader() = default;
  ~Line_Reader();
  Line_Reader(const Line_Reader&) = delete;
  Line_Reader& operator=(const Line_Reader&) = delete;

  // Opens `path` for reading as open_Regular does and says how that went;
  // only on Opened are there lines to read. Lines of up to `max_Whole`
  // bytes (at least 1; a test may ask for a small bound) are handed out
  // whole.
  Open_Status open(const char* path, std::size_t max_Whole = kMax_Whole_Line);

  // Hands out the next line with its line feed, or the last line without
  // one when the file does not end in a line feed. A line of up to
  // max_Whole bytes comes whole. A longer one comes whole when it lies in
  // the block just read, and otherwise in pieces, one a call, in order, the
  // first longer than max_Whole: in_Line() is true after every piece but
  // its last, which ends with the line feed (or the file). Returns false at
  // the end of the file or on a read error; failed() tells the two apart.
  // A line whose last piece never came (in_Line() still true) ended there,
  // with the file or at the read error.
  bool next(std::string_view& line);

  // True when the piece last handed out is not the end of its line: the
  // next call of next() goes on with the same line.
  bool in_Line() const { return in_Line_; }

  // The bytes read but not handed out yet, for a caller that scans lines
  // itself between calls of next() that hand out whole lines (in_Line()
  // false): they start at the next line and may end inside a line, and
  // they are empty before the first next(). Valid until the next call of
  // next(), take(), open() or close().
  std::string_view unread() const { return std::string_view(buffer_.data() + begin_, end_ - begin_); }

  // Hands out the first `count` bytes of unread() (at most its size), as
  // lines the caller has taken; next() goes on after them.
  void take(std::size_t count) { begin_ += std::min(count, end_ - begin_); }

  // True once a read has failed: the lines handed out so far are not the
  // whole file.
  bool failed() const { return failed_; }

  // Closes the file; also done by the destructor.
  void close();

 private:
  bool refill();
  bool next_Piece(std::string_view& piece);

  int fd_ = -1;
  std::string buffer_;
  std::size_t max_Whole_ = kMax_Whole_Line;
  std::size_t begin_ = 0;  // first unread byte in buffer_
  std::size_t end_ = 0;    // one past the last valid byte in buffer_
  bool in_Line_ = false;   // the last piece handed out left its line open
  bool at_End_ = false;
  bool failed_ = false;
};

// Number of physical lines in the file at `path`: its line feeds, plus one
// when it is not empty and does not end with a line feed. Gives -1 when the
// file is not a regular file that can be opened, or a read fails.
long long count_Lines(const char* path);

}  // namespace transit
