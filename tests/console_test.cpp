#include "Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Errors.h"
#include "Platform.h"

namespace tressik {
namespace {

// The host's console line end, as the bytes the console hands its sink.
std::string LineEndBytes() {
  return platform::EncodeConsoleText(platform::ConsoleLineEnd());
}

// A sink that records every piece the console hands it, and fails on request.
struct RecordingSink {
  std::vector<std::string> pieces;
  platform::OsError failWith = platform::kOk;
  TConsole::TSink Sink() {
    return [this](std::string_view bytes) {
      if (failWith != platform::kOk) return failWith;
      pieces.emplace_back(bytes);
      return platform::kOk;
    };
  }
  std::string All() const {
    std::string all;
    for (const auto& piece : pieces) all += piece;
    return all;
  }
};

TEST(Console, ImmediateWritesEveryPieceAtOnce) {
  RecordingSink sink;
  TConsole console(sink.Sink(), true);
  console.Write(u"/data/a.bak --> ");
  // The entry head is out before the digest starts.
  ASSERT_EQ(sink.pieces.size(), 1u);
  console.Write(u"Ok");
  console.Write(platform::ConsoleLineEnd());
  EXPECT_EQ(sink.pieces, (std::vector<std::string>{"/data/a.bak --> ", "Ok", LineEndBytes()}));
}

// A file name must not steer the terminal: C0, DEL and C1 controls show as "?" there, and
// only there; the console's own line end stays what it is.
TEST(Console, ControlCharactersShowAsQuestionMarksOnATerminalOnly) {
  const std::u16string name = u"/a\x1B[2K\rb\x7F\x85\x9B\tc\u00E9\n --> ";
  for (const bool terminal : {true, false}) {
    RecordingSink sink;
    TConsole console(sink.Sink(), true, TConsole::kDefaultBufferSize, terminal);
    console.Write(name);
    console.WriteLineEnd();
    // The characters beyond ASCII in the console's own code page (UTF-8 in a UTF-8 locale,
    // the ANSI code page in a redirected Windows stream); the rest is the same everywhere.
    const std::string e = platform::EncodeConsoleText(u"\u00E9");
    const std::string c1 = platform::EncodeConsoleText(u"\x85\x9B");
    EXPECT_EQ(sink.All(), terminal
                              ? "/a\?[2K\?b\?\?\?\?c" + e + "\? --> " + LineEndBytes()
                              : "/a\x1B[2K\rb\x7F" + c1 + "\tc" + e + "\n --> " + LineEndBytes())
        << "terminal=" << terminal;
  }
}

TEST(Console, RedirectedHoldsTextUntilFlush) {
  RecordingSink sink;
  TConsole console(sink.Sink(), false);
  console.Write(u"a --> Ok");
  console.Write(platform::ConsoleLineEnd());
  EXPECT_TRUE(sink.pieces.empty());
  console.Flush();
  EXPECT_EQ(sink.pieces, (std::vector<std::string>{"a --> Ok" + LineEndBytes()}));
  console.Flush();
  EXPECT_EQ(sink.pieces.size(), 1u);
}

TEST(Console, RedirectedWritesFullBuffersInOrder) {
  RecordingSink sink;
  TConsole console(sink.Sink(), false, 8);
  std::string expected;
  for (const char* piece : {"abc", "defgh", "i", "0123456789ABCDEF", "xy"}) {
    console.WriteBytes(piece);
    expected += piece;
  }
  console.Flush();
  EXPECT_EQ(sink.All(), expected);
  for (const auto& piece : sink.pieces) EXPECT_FALSE(piece.empty());
}

TEST(Console, FailedWriteRaisesInOutError) {
  for (const bool immediate : {true, false}) {
    RecordingSink sink;
    sink.failWith = platform::kSharingViolation;  // any code with an OS text will do
    TConsole console(sink.Sink(), immediate);
    try {
      console.Write(u"x");
      console.Flush();
      FAIL() << "no error for immediate=" << immediate;
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ClassName(), u"EInOutError");
      EXPECT_EQ(e.Message(), u"Cannot write to standard output. " +
                                 platform::ErrorText(platform::kSharingViolation));
    }
  }
}

TEST(Console, FailedFlushDropsTheLostText) {
  RecordingSink sink;
  TConsole console(sink.Sink(), false);
  console.Write(u"lost");
  sink.failWith = platform::kSharingViolation;
  EXPECT_THROW(console.Flush(), EInOutError);
  sink.failWith = platform::kOk;
  console.Write(u"report");
  console.Flush();
  EXPECT_EQ(sink.All(), "report");
}

}  // namespace
}  // namespace tressik
