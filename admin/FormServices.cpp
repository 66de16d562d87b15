#include "FormServices.h"

#include "FileHash.h"
#include "Platform.h"

namespace tressik::admin {

TFormServices TFormServices::System() {
  return TFormServices{
      [] { return platform::OwnProgramPath(); },
      [](std::u16string_view path) { return platform::FileExists(path); },
      [](std::u16string_view path) { return GetFileHash(path); },
  };
}

}  // namespace tressik::admin
