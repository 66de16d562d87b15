#pragma once
// The checker's program-wide state. A run is one pass through the program, so these live
// for the process; every routine of the run reads them instead of passing them around.

#include <string>

#include "StringList.h"

namespace tressik {

// Full path of the hash list: the program's own path with "Adm.ini" for its extension.
extern std::u16string IniFileName;
// The loaded hash list; empty until the load and again after the run.
extern TStringList HashList;
// Console output on. Stays false until the hash list has been found and the quiet
// switches read, so an error before that point prints nothing.
extern bool Verbose;

}  // namespace tressik
