// Locks held the way another process holds them, for sharing-violation fixtures.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "TestSupport.h"

namespace tressik::test {

OfdLock::OfdLock(const std::string& path, Kind kind) {
  FFd = open(path.c_str(), (kind == kShared ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (FFd < 0) throw std::runtime_error("open " + path + ": " + std::strerror(errno));
  struct flock lock {};
  lock.l_type = kind == kShared ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however it grows
  if (fcntl(FFd, F_OFD_SETLK, &lock) != 0) {
    const int error = errno;
    close(FFd);
    throw std::runtime_error("lock " + path + ": " + std::strerror(error));
  }
}

OfdLock::~OfdLock() {
  if (FFd >= 0) close(FFd);
}

}  // namespace tressik::test
