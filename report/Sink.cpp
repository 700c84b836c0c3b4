// Where a report goes (see Sink.h).
#include "Sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Arguments.h"

namespace report {

bool Sink::open(const std::string& path, std::FILE* out, std::FILE* err) {
  err_ = err;
  // With no path the stream is borrowed from the caller: path_ stays empty, which keeps finish and
  // abandon from closing it.
  if (path.empty()) {
    file_ = out;
    return true;
  }
  path_ = path;
  // The temporary file lies in the target's own directory, so the later rename stays within one
  // file system and replaces the name in one step.
  temporary_ = path + ".XXXXXX";
  int fd = ::mkstemp(temporary_.data());
  if (fd < 0) {
    temporary_.clear();
    return fail("cannot create a file beside " + path, errno);
  }
  // The mask can only be read by setting it, so it is put back at once. mkstemp gives the owner
  // access alone; with a mask of 022 the file becomes 0644, as an ordinary new file would.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  report_File_.fd = fd;
  // The stream keeps a pointer to report_File_, so this object must stay where it is while the
  // stream is open.
  file_ = ::fopencookie(&report_File_, "w", {nullptr, write_Report, nullptr, close_Report});
  if (file_ == nullptr) {
    // errno is saved first because close may change it.
    int error = errno;
    ::close(fd);
    report_File_.fd = -1;
    return fail("cannot write " + path, error);
  }
  return true;
}

bool Sink::finish() {
  bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  if (path_.empty()) return written || fail("cannot write the report", 0);
  // fclose stands first so that the stream is closed even when the flush failed. Closing can
  // itself report a failed write, so it comes before the rename.
  written = std::fclose(file_) == 0 && written;
  file_ = nullptr;
  if (!written) return fail("cannot write " + path_, report_File_.error);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) return fail("cannot write " + path_, errno);
  // The temporary name no longer exists, so the destructor must have nothing to unlink.
  temporary_.clear();
  return true;
}

ssize_t Sink::write_Report(void* cookie, const char* bytes, std::size_t size) {
  Report_File& file = *static_cast<Report_File*>(cookie);
  std::size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from where it stopped, and a signal
  // merely repeats the call.
  while (done < size) {
    ssize_t wrote = ::write(file.fd, bytes + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // Only the first error is kept, since later ones may just follow from it. A write of zero
      // bytes sets no errno, so EIO stands in.
      if (file.error == 0) file.error = wrote < 0 ? errno : EIO;
      return 0;  // the stream's error
    }
    done += static_cast<std::size_t>(wrote);
  }
  return static_cast<ssize_t>(done);
}

int Sink::close_Report(void* cookie) {
  Report_File& file = *static_cast<Report_File*>(cookie);
  int closed = ::close(file.fd);
  if (closed != 0 && file.error == 0) file.error = errno;
  file.fd = -1;
  return closed;
}

bool Sink::fail(const std::string& message, int error) {
  if (error != 0)
    std::fprintf(err_, "%s: %s: %s\n", kProgram, message.c_str(), std::strerror(error));
  else
    std::fprintf(err_, "%s: %s\n", kProgram, message.c_str());
  abandon();
  return false;
}

// Runs from fail and again from the destructor; clearing both members makes the second run do
// nothing.
void Sink::abandon() {
  if (!path_.empty() && file_ != nullptr) std::fclose(file_);
  if (!path_.empty()) file_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace report
