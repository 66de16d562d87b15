#pragma once
// Entries that are not file content, and a watch on what opens them: the tests that show
// a FIFO, socket or device is refused on its type alone, never opened.

#include <string>

namespace tressik::test {

// Every open of the watched entries, as the kernel reports them through inotify: queued
// as the open happens, so all of a finished run's opens are there to read.
class OpenWatch {
 public:
  OpenWatch();
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  void Watch(const std::string& path);
  // The opens queued since the last call.
  int OpensSoFar() const;

 private:
  int FFd;
};

// A socket bound at path (its entry is a socket file), closed when the object goes.
class SocketAt {
 public:
  explicit SocketAt(const std::string& path);
  ~SocketAt();
  SocketAt(const SocketAt&) = delete;
  SocketAt& operator=(const SocketAt&) = delete;

 private:
  int FFd;
};

}  // namespace tressik::test
