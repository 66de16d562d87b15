#include "ScopedLocale.h"

#include <clocale>
#include <cstdlib>

#include "Platform.h"

namespace tressik::testing {

namespace {

void SetEnvironment(const std::optional<std::string>& value) {
  if (value) {
    setenv("LC_ALL", value->c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

// InitProcess takes the locale from the environment, so the environment names it.
void Enter(const std::string& name) {
  setenv("LC_ALL", name.c_str(), 1);
  platform::InitProcess();
}

}  // namespace

bool LocaleInstalled(const std::string& name) {
  const locale_t probe = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
  if (probe == static_cast<locale_t>(0)) return false;
  freelocale(probe);
  return true;
}

ScopedLocale::ScopedLocale(const std::string& name) {
  if (!LocaleInstalled(name)) return;
  if (const char* value = std::getenv("LC_ALL")) FOldEnvironment = value;
  // LC_CTYPE alone decides the charset; a composite LC_ALL name is no environment value.
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  FOldLocale = old != nullptr ? old : "C";
  Enter(name);
  FActive = true;
}

ScopedLocale::~ScopedLocale() {
  if (!FActive) return;
  Enter(FOldLocale);
  SetEnvironment(FOldEnvironment);
}

}  // namespace tressik::testing
