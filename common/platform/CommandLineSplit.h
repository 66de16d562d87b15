#pragma once
// The checker's rule for splitting the one command-line text a Windows process is handed
// into words. It is not the C runtime's rule (no backslash escapes, a double quote never
// part of a word), so the Windows seam splits GetCommandLineW itself. Pure text work,
// tested on every host.

#include <string>
#include <string_view>
#include <vector>

namespace tressik {

// Every word, the program's name (the first word, as it was typed) included. The words end
// at the end of the line or before the first word that comes out empty (only a lone
// double quote at the very end of the line does).
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

// The words after the program's name: the program's arguments.
std::vector<std::u16string> CommandLineArguments(std::u16string_view line);

}  // namespace tressik
