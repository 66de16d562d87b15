/*
 * Fills the process-wide provider table with functions that decline everything, so callers need no
 * null check on its pointers.
 */
#include "HashProvider.h"

namespace tressik {

namespace {
bool NoProviderInstalled() {
  return false;
}
bool NoAlgorithmSupported(THashAlgorithm) {
  return false;
}
std::unique_ptr<IHashProviderContext> NoContext(THashAlgorithm) {
  return nullptr;
}
}  // namespace

THashProvider gHashProvider = {NoProviderInstalled, NoAlgorithmSupported, NoContext};

}  // namespace tressik
