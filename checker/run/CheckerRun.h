#pragma once
// The checker's run: find the hash list beside the program, verify every entry in file
// order, refresh a few last-write times after a clean walk, and end with an exit code
// that a calling script can act on.

#include <string>
#include <vector>

namespace tressik {

// The whole program, with the arguments the host hands over (the program's own name is
// not one of them). Returns the process's exit code.
int TressikMain();

// The run for arguments already decoded: every error that reaches it ends in the report
// line, and standard output is written out on every path. Returns the exit code.
int RunChecker(const std::vector<std::u16string>& args);

}  // namespace tressik
