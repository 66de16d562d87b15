#pragma once
// Text-to-bytes conversions that the hash classes accept for digesting text.

#include <string_view>

#include "Bytes.h"

namespace tressik {

class ITextEncoding {
 public:
  virtual ~ITextEncoding() = default;
  virtual TBytes GetBytes(std::u16string_view text) const = 0;
};

// 7-bit ASCII: a code unit below 128 becomes that byte, every other one becomes "?".
// Surrogate pairs are two code units and so become two "?".
class TAsciiEncoding final : public ITextEncoding {
 public:
  TBytes GetBytes(std::u16string_view text) const override;
};

// UTF-8; a lone surrogate becomes U+FFFD.
class TUtf8Encoding final : public ITextEncoding {
 public:
  TBytes GetBytes(std::u16string_view text) const override;
};

}  // namespace tressik
