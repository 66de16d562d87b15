// Locales for one scope, entered the way a program started in that environment meets them.
#include <langinfo.h>
#include <locale.h>

#include <clocale>
#include <cstdlib>

#include "Platform.h"
#include "TestSupport.h"

namespace tressik::test {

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

std::string LocaleCharsetName() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr ? codeset : "";
}

bool LocaleAvailable(const std::string& name) {
  const locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  freelocale(locale);
  return true;
}

std::string LocaleMissing(const std::string& name) {
  const std::size_t dot = name.find('.');
  const std::string language = name.substr(0, dot);
  const std::string charset = dot == std::string::npos ? "UTF-8" : name.substr(dot + 1);
  return "locale " + name + " is not installed (create it with localedef -i " + language + " -f " +
         charset + " " + name + ")";
}

ScopedLocale::ScopedLocale(const std::string& name) {
  if (!LocaleAvailable(name)) return;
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

}  // namespace tressik::test
