#include "CheckerState.h"

namespace tressik {

std::u16string IniFileName;
TStringList HashList;
bool Verbose = false;

}  // namespace tressik
