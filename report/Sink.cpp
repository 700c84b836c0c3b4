// Where a report goes (see Sink.h).
#include "Sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Arguments.h"
#include "System_Calls.h"

namespace report {

// Sends a report either straight to the caller's stream or through a custom stdio stream into a
// temporary file that finish renames to the requested path. An empty path_ marks the caller's
// stream, which is flushed but never closed here. Each failure goes through fail, which prints the
// message and has abandon close and remove what was begun.
bool Sink::open(const std::string& path, std::FILE* out, std::FILE* err) {
  err_ = err;
  if (path.empty()) {
    file_ = out;
    return true;
  }
  path_ = path;
  temporary_ = path + ".XXXXXX";
  int fd = ::mkstemp(temporary_.data());
  if (fd < 0) {
    // No file was created, so the name is cleared before fail lets abandon unlink it.
    temporary_.clear();
    return fail("cannot create a file beside " + path, errno);
  }
  // The mask can only be read by setting it, so it is put back at once. mkstemp gives the file
  // mode 0600; with a mask of 022 it becomes 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  report_File_.fd = fd;
  file_ = ::fopencookie(&report_File_, "w", {nullptr, write_Report, nullptr, close_Report});
  if (file_ == nullptr) {
    int error = errno;
    transit::os::close(fd);
    report_File_.fd = -1;
    return fail("cannot write " + path, error);
  }
  return true;
}

bool Sink::finish() {
  bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  if (path_.empty()) return written || fail("cannot write the report", 0);
  // fclose comes first in the condition so that the stream is closed even after a failed flush.
  written = std::fclose(file_) == 0 && written;
  file_ = nullptr;
  if (!written) return fail("cannot write " + path_, report_File_.error);
  transit::os::Result renamed = transit::os::rename(temporary_.c_str(), path_.c_str());
  if (!renamed.ok()) return fail("cannot write " + path_, renamed.error);
  // With the name cleared, the destructor's abandon has nothing to unlink.
  temporary_.clear();
  return true;
}

ssize_t Sink::write_Report(void* cookie, const char* bytes, std::size_t size) {
  Report_File& file = *static_cast<Report_File*>(cookie);
  transit::os::Result wrote = transit::os::write_All(file.fd, std::string_view(bytes, size));
  if (!wrote.ok()) {
    if (file.error == 0) file.error = wrote.error;
    // A cookie's write function must signal failure with 0, not a negative count.
    return 0;  // the stream's error
  }
  return static_cast<ssize_t>(size);
}

int Sink::close_Report(void* cookie) {
  Report_File& file = *static_cast<Report_File*>(cookie);
  transit::os::Result closed = transit::os::close(file.fd);
  if (!closed.ok() && file.error == 0) file.error = closed.error;
  file.fd = -1;
  return closed.ok() ? 0 : -1;
}

bool Sink::fail(const std::string& message, int error) {
  if (error != 0)
    std::fprintf(err_, "%s: %s: %s\n", kProgram, message.c_str(), std::strerror(error));
  else
    std::fprintf(err_, "%s: %s\n", kProgram, message.c_str());
  abandon();
  return false;
}

void Sink::abandon() {
  if (!path_.empty() && file_ != nullptr) std::fclose(file_);
  if (!path_.empty()) file_ = nullptr;
  if (!temporary_.empty()) (void)transit::os::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace report
