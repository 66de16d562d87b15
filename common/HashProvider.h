#pragma once
// The hook through which an external hashing provider could compute digests in place of
// the native code. The tests are process-wide and replaceable; this system never
// replaces them, so every test answers false and every digest is computed natively.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Bytes.h"

namespace tressik {

enum class THashAlgorithm { haMD4, haMD5 };

// One computation running in the provider.
class IHashProviderContext {
 public:
  virtual ~IHashProviderContext() = default;
  virtual void Update(const uint8_t* data, std::size_t size) = 0;
  virtual TBytes Finish() = 0;
};

struct THashProvider {
  // Is any provider installed at all?
  bool (*IsInstalled)();
  // Does the installed provider compute this algorithm?
  bool (*Supports)(THashAlgorithm algorithm);
  // A new computation, or nullptr when the provider cannot start one.
  std::unique_ptr<IHashProviderContext> (*Open)(THashAlgorithm algorithm);
};

// Starts out as "no provider": both tests false, Open gives nullptr.
extern THashProvider gHashProvider;

}  // namespace tressik
