/*
 * Ties an inotify queue and a bound Unix socket to the lifetime of an object. A constructor that
 * throws never reaches its destructor, so the socket's closes its descriptor on each failing path.
 * Watches must be added before the opens they should count, and counting empties the queue.
 */
#include "SpecialNodes.h"

#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <stdexcept>

namespace tressik::test {

OpenWatch::OpenWatch() : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (FFd < 0) throw std::runtime_error("inotify_init1 failed");
}

OpenWatch::~OpenWatch() {
  close(FFd);
}

void OpenWatch::Watch(const std::string& path) {
  if (inotify_add_watch(FFd, path.c_str(), IN_OPEN) < 0) {
    throw std::runtime_error("inotify_add_watch failed: " + path);
  }
}

int OpenWatch::OpensSoFar() const {
  alignas(inotify_event) char buffer[4096];
  int opens = 0;
  // The descriptor is non-blocking, so an empty queue ends the loop with -1 instead of hanging.
  for (ssize_t got; (got = read(FFd, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      opens += (event->mask & IN_OPEN) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return opens;
}

SocketAt::SocketAt(const std::string& path) : FFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly shorter, so the zeroed address keeps a NUL after the path.
  if (FFd < 0 || path.size() >= sizeof address.sun_path) {
    if (FFd >= 0) close(FFd);
    throw std::runtime_error("socket");
  }
  path.copy(address.sun_path, path.size());
  if (bind(FFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(FFd);
    throw std::runtime_error("bind failed: " + path);
  }
}

SocketAt::~SocketAt() {
  close(FFd);
}

}  // namespace tressik::test
