#pragma once
// The checker's standard output. On a terminal every piece of text goes out at once, so an
// entry's head is on screen while a large file is being digested. Redirected output is
// gathered and written in large pieces: the walk flushes it whenever it is about to wait,
// so a pipe or the journal has each line once it is decided, and the run before it ends.
// Every
// failed write raises EInOutError, so output that was lost never ends as a clean run.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "Platform.h"

namespace tressik {

class TConsole {
 public:
  // Where the bytes finally go: writes all of them, or returns the error.
  using TSink = std::function<platform::OsError(std::string_view bytes)>;
  static constexpr std::size_t kDefaultBufferSize = 64 * 1024;

  // immediate: every Write reaches the sink before it returns (a terminal).
  // terminal: the text is shown to a person, so control characters in it become "?".
  TConsole(TSink sink, bool immediate, std::size_t bufferSize = kDefaultBufferSize,
           bool terminal = false);

  // Text in the console's charset (platform::EncodeConsoleText); a character the charset
  // lacks becomes "?". On a terminal a control character (C0, DEL, C1) becomes "?" too: a
  // file name must not move the cursor or hide a verdict. To a pipe or a file the text
  // stays exact.
  void Write(std::u16string_view text);
  // The console's line end, the one control character the console itself writes.
  void WriteLineEnd();
  void WriteBytes(std::string_view bytes);
  // Hands every held byte to the sink. Held bytes are dropped when this fails: they are
  // lost either way, and a later report must not be preceded by a half-repeated piece.
  void Flush();

 private:
  void Emit(std::string_view bytes);

  TSink FSink;
  bool FImmediate;
  bool FTerminal;
  std::size_t FBufferSize;
  std::string FBuffer;
};

// The process's standard output, made on first use: immediate when it is a terminal.
TConsole& StdOut();

// Message of the EInOutError raised for a failed write to standard output.
std::u16string OutputErrorMessage(platform::OsError error);

}  // namespace tressik
