#pragma once
// Runs a test under a named locale: the environment's LC_ALL is set and the platform
// re-reads the locale and its charset, as a program started in that environment would.
// The previous locale comes back when the object goes.

#include <optional>
#include <string>

namespace tressik::testing {

class ScopedLocale {
 public:
  explicit ScopedLocale(const std::string& name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  // False when the locale is not installed; nothing was changed then.
  bool Active() const { return FActive; }

 private:
  bool FActive = false;
  std::optional<std::string> FOldEnvironment;
  std::string FOldLocale;
};

// Whether the C library can load the locale.
bool LocaleInstalled(const std::string& name);

}  // namespace tressik::testing
