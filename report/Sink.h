// Where a report goes: standard output, or a file named by --output that
// takes its name only once the whole report has been written, so that a
// report cut short by a full disk or a file size limit never stands at
// that name and replaces nothing.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace report {

class Sink {
 public:
  Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { abandon(); }

  // Writes to `out`, or, when `path` is not empty, to a new temporary file
  // beside `path`. Returns false after a message on `err`, with the
  // system's reason, when that file cannot be created.
  bool open(const std::string& path, std::FILE* out, std::FILE* err);

  std::FILE* file() const { return file_; }

  // Ends the report: flushes it, and puts a report file in place. Returns
  // false after a message on `err` when any write failed (with the
  // system's reason for a report file); a report file is then not put in
  // place and its temporary file is removed.
  bool finish();

 private:
  // The report file under its stream: its descriptor, and the errno of
  // the first write or close of it that failed (0 while none has).
  struct Report_File {
    int fd = -1;
    int error = 0;
  };

  static ssize_t write_Report(void* cookie, const char* bytes, std::size_t size);
  static int close_Report(void* cookie);

  // Writes "<program>: <message>" and, when `error` is not 0, ": " and the
  // system's text for it; then abandons the report file.
  bool fail(const std::string& message, int error);
  void abandon();

  std::FILE* file_ = nullptr;
  std::FILE* err_ = stderr;
  std::string path_;
  std::string temporary_;
  Report_File report_File_;
};

}  // namespace report
