#include "Md5KernelChoice.h"

#include <optional>
#include <string>

#include "Errors.h"
#include "Platform.h"
#include "Utf8.h"

namespace tressik {

TMd5Kernel ChosenMd5Kernel() {
  const std::optional<std::string> forced = platform::EnvironmentVariable("TRESSIK_MD5_KERNEL");
  const TMd5KernelChoice choice = ChooseMd5Kernel(forced ? forced->c_str() : nullptr);
  if (!choice.kernel) throw EArgumentException(DecodeUtf8Lenient(choice.error));
  return *choice.kernel;
}

}  // namespace tressik
