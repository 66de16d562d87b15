#include "Console.h"

#include <algorithm>

#include "Errors.h"

namespace tressik {

namespace {

bool IsControl(char16_t unit) {
  return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
}

std::u16string WithoutControls(std::u16string_view text) {
  std::u16string shown(text);
  for (char16_t& unit : shown) {
    if (IsControl(unit)) unit = u'?';
  }
  return shown;
}

}  // namespace

TConsole::TConsole(TSink sink, bool immediate, std::size_t bufferSize, bool terminal)
    : FSink(std::move(sink)), FImmediate(immediate), FTerminal(terminal), FBufferSize(bufferSize) {}

void TConsole::Write(std::u16string_view text) {
  if (FTerminal && std::any_of(text.begin(), text.end(), IsControl)) {
    WriteBytes(platform::EncodeConsoleText(WithoutControls(text)));
    return;
  }
  WriteBytes(platform::EncodeConsoleText(text));
}

void TConsole::WriteLineEnd() {
  WriteBytes(platform::EncodeConsoleText(platform::ConsoleLineEnd()));
}

void TConsole::WriteBytes(std::string_view bytes) {
  if (bytes.empty()) return;
  if (FImmediate) {
    Emit(bytes);
    return;
  }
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
  std::string pending;
  pending.swap(FBuffer);
  Emit(pending);
}

void TConsole::Emit(std::string_view bytes) {
  const platform::OsError error = FSink(bytes);
  if (error != platform::kOk) throw EInOutError(OutputErrorMessage(error));
}

TConsole& StdOut() {
  static const bool terminal = platform::StdOutIsTerminal();
  static TConsole console([](std::string_view bytes) { return platform::WriteStdOut(bytes); },
                          terminal, TConsole::kDefaultBufferSize, terminal);
  return console;
}

std::u16string OutputErrorMessage(platform::OsError error) {
  return u"Cannot write to standard output. " + platform::ErrorText(error);
}

}  // namespace tressik
