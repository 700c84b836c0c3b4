// A process that holds what a settlement server takes to be its own, for
// the tests of a lock nobody can squat: run as an unprivileged user, it
// binds and listens on an abstract Unix socket name, takes an flock on a
// file opened read-only, or both, writes "ready\n" once it holds them and
// then sleeps until it is killed.
//
//   lock_squatter [--name <abstract name>] [--flock <path>]
//
// Exit status 2 when an argument is wrong, 1 when a hold cannot be taken.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  for (int at = 1; at < argc; at += 2) {
    if (at + 1 >= argc) return 2;
    std::string option = argv[at];
    const char* value = argv[at + 1];
    if (option == "--name") {
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::size_t length = std::strlen(value);
      if (fd < 0 || length + 1 > sizeof address.sun_path) return 1;
      std::memcpy(address.sun_path + 1, value, length);
      auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 || ::listen(fd, 8) != 0) return 1;
    } else if (option == "--flock") {
      int fd = ::open(value, O_RDONLY);
      if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return 1;
    } else {
      return 2;
    }
  }
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  for (;;) ::pause();
}
