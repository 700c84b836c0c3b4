// Preloaded into the settlement server by a fault test: a rename onto a
// settlement file ends the process with SIGKILL instead, as if the server
// had been killed after writing the new content under its temporary name
// and before renaming it. Every other rename goes ahead.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

extern "C" int rename(const char* from, const char* to) noexcept {
  const char* name = std::strrchr(to, '/');
  name = name == nullptr ? to : name + 1;
  if (std::strncmp(name, "Settled_", 8) == 0) ::kill(::getpid(), SIGKILL);
  return static_cast<int>(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}
