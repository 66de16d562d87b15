#pragma once
// The vpternlogd immediates of MD5's round functions. For each bit position the
// instruction forms an index from its three operands' bits, first operand highest
// (b << 2 | c << 1 | d), and takes that bit of the immediate: the immediate is the
// function's truth table.

namespace tressik::md5lanes {

template <class Function>
constexpr int TruthTable(Function f) {
  int table = 0;
  for (int i = 0; i < 8; ++i) {
    if (f((i >> 2) & 1, (i >> 1) & 1, i & 1) & 1) table |= 1 << i;
  }
  return table;
}

// RFC 1321's round functions, bit by bit.
inline constexpr int kTernaryF = TruthTable([](int b, int c, int d) { return (b & c) | (~b & d); });
inline constexpr int kTernaryG = TruthTable([](int b, int c, int d) { return (b & d) | (c & ~d); });
inline constexpr int kTernaryH = TruthTable([](int b, int c, int d) { return b ^ c ^ d; });
inline constexpr int kTernaryI = TruthTable([](int b, int c, int d) { return c ^ (b | ~d); });
// The tables worked out by hand agree.
static_assert(kTernaryF == 0xCA && kTernaryG == 0xE4 && kTernaryH == 0x96 && kTernaryI == 0x39);

}  // namespace tressik::md5lanes
