/*
 * Encodes UTF-16 text for the console and passes the bytes to a sink, at once when immediate,
 * otherwise gathered in a buffer. A sink error is thrown as EInOutError.
 */
#include "Console.h"

#include "Errors.h"

namespace tressik {

TConsole::TConsole(TSink sink, bool immediate, std::size_t bufferSize)
    : FSink(std::move(sink)), FImmediate(immediate), FBufferSize(bufferSize) {}

void TConsole::Write(std::u16string_view text) {
  WriteBytes(platform::EncodeConsoleText(text));
}

void TConsole::WriteBytes(std::string_view bytes) {
  if (bytes.empty()) return;
  if (FImmediate) {
    Emit(bytes);
    return;
  }
  // Flushing first keeps the output in order, even when the new piece bypasses the buffer: with a
  // size of 10, 8 bytes held and 5 arriving, the 8 go out and the 5 are held.
  if (FBuffer.size() + bytes.size() > FBufferSize) Flush();
  // A piece larger than the whole buffer gains nothing from a copy.
  if (bytes.size() >= FBufferSize) {
    Emit(bytes);
    return;
  }
  FBuffer += bytes;
}

void TConsole::Flush() {
  if (FBuffer.empty()) return;
  // Emptied before Emit, which may throw, so a later Flush does not send the same bytes again.
  std::string pending;
  pending.swap(FBuffer);
  Emit(pending);
}

void TConsole::Emit(std::string_view bytes) {
  const platform::OsError error = FSink(bytes);
  if (error != platform::kOk) throw EInOutError(OutputErrorMessage(error));
}

TConsole& StdOut() {
  // Built on the first call, so the terminal check is made once.
  static TConsole console([](std::string_view bytes) { return platform::WriteStdOut(bytes); },
                          platform::StdOutIsTerminal());
  return console;
}

std::u16string OutputErrorMessage(platform::OsError error) {
  return u"Cannot write to standard output. " + platform::ErrorText(error);
}

}  // namespace tressik
