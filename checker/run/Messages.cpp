#include "Messages.h"

#include "CheckerState.h"
#include "Console.h"

namespace tressik {

std::u16string ListNotFoundMessage(std::u16string_view iniFileName) {
  std::u16string text = u"File ";
  text += iniFileName;
  text += u" is not found!";
  return text;
}

void WriteMsg(std::u16string_view text, bool lineEnd) {
  if (!Verbose) return;
  StdOut().Write(text);
  if (lineEnd) StdOut().WriteLineEnd();
}

}  // namespace tressik
