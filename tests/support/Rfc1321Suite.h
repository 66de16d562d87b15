#pragma once

#include <array>

namespace tressik::test {

// RFC 1321, appendix A.5: the test suite's inputs and their digests, an oracle written
// down by the algorithm's authors.
struct Rfc1321Case {
  const char* message;
  const char* digest;  // uppercase, as the hash list holds it
};

inline constexpr std::array<Rfc1321Case, 7> kRfc1321Suite{{
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
}};

}  // namespace tressik::test
