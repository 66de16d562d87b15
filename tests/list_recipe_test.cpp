// The manual's command that makes a hash list from a folder tree, run as the manual prints
// it: the command is read out of packaging/tressik.1 between its two marks, with the roff
// escapes turned into the characters a reader sees, the placeholders replaced by a test
// folder and that folder's list. Every file's content is an RFC 1321 test string, so the
// expected digests owe nothing to md5sum, which the command itself runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CheckerFolder.h"
#include "Rfc1321Suite.h"
#include "TestSupport.h"

namespace tressik::test {
namespace {

constexpr const char* kBeginMark = ".\\\" list-from-a-tree begin";
constexpr const char* kEndMark = ".\\\" list-from-a-tree end";

// One roff line of an example as a reader sees it. Only the escapes the manual's examples
// use are known; any other one fails the test, so the command tested is never a guess at
// what the page shows.
std::string Unescaped(const std::string& line) {
  if (!line.empty() && (line[0] == '.' || line[0] == '\''))
    throw std::runtime_error("a roff request inside the example: " + line);
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      text += line[i];
      continue;
    }
    const std::string rest = line.substr(i + 1);
    if (rest.starts_with("e")) {
      text += '\\';
      i += 1;
    } else if (rest.starts_with("-")) {
      text += '-';
      i += 1;
    } else if (rest.starts_with("(aq")) {
      text += '\'';
      i += 3;
    } else if (rest.starts_with("(dq")) {
      text += '"';
      i += 3;
    } else {
      throw std::runtime_error("an escape the test does not know: " + line.substr(i));
    }
  }
  return text;
}

// The example between the marks, one shell command, lines joined with LF.
std::string RecipeFromManual() {
  const std::string page = ReadBytes(std::string(TRESSIK_SOURCE_DIR) + "/packaging/tressik.1");
  const std::size_t begin = page.find(std::string(kBeginMark) + "\n.EX\n");
  const std::size_t end = page.find(std::string(".EE\n") + kEndMark + "\n");
  if (begin == std::string::npos || end == std::string::npos || end < begin)
    throw std::runtime_error("tressik.1 has no example between the list-from-a-tree marks");
  const std::size_t first = begin + std::string(kBeginMark).size() + 5;
  std::string recipe;
  std::size_t at = first;
  while (at < end) {
    const std::size_t lineEnd = page.find('\n', at);
    recipe += Unescaped(page.substr(at, lineEnd - at)) + "\n";
    at = lineEnd + 1;
  }
  return recipe;
}

// Bytes as printable ASCII, one list line to a line: readable differences in a failure.
std::string Printable(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      text += "\\n\n";
    } else if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text += c;
    } else {
      text += "\\x";
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
    }
  }
  return text;
}

// Every occurrence of from replaced; the count of them is returned.
int ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  int count = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
    ++count;
  }
  return count;
}

struct ShellCase {
  const char* name;
  const char* shell;
};
void PrintTo(const ShellCase& shellCase, std::ostream* out) {
  *out << shellCase.shell;
}

class ListRecipe : public ::testing::TestWithParam<ShellCase> {
 protected:
  void SetUp() override { std::filesystem::create_directory(Tree()); }

  std::string Tree() const { return FFolder.At("tree"); }
  std::string List() const { return FFolder.List(); }

  // A file below the tree holding the suite's text number n; the path is remembered as a
  // listed one unless leftOut.
  void AddFile(const std::string& relative, std::size_t n, bool leftOut = false) {
    const std::string path = Tree() + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const Rfc1321Case& entry = kRfc1321Suite[n % kRfc1321Suite.size()];
    WriteBytes(path, entry.message);
    (leftOut ? FLeftOut : FListed).push_back({path, entry.digest});
  }

  // The tree an administrator meets: subfolders, dot files, blanks, names in UTF-8 and in
  // bytes no charset decodes, backslashes, a leading dash; names the list cannot hold; and
  // things that are no regular file. More files than one md5sum takes, so several digest
  // at once and their lines meet in one pipe. A list with the UTF-8 mark takes no name in
  // other bytes, so such a tree leaves that name out.
  void MakeTree(bool namesInUtf8Only = false) {
    std::size_t n = 0;
    for (const char* name :
         {"plain.txt", ".dot", ".hidden/inside", "sub/deep/er/file.bin", "with blank.txt",
          " leading", "trailing ", "tab\tname", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt",
          "back\\slash", "two\\\\back\\\\", "-dash", "*star?", "empty/.keep"})
      AddFile(name, n++);
    if (!namesInUtf8Only) AddFile("\xE9t\xE9.latin1", n++);
    for (int i = 0; i < 300; ++i) AddFile(Numbered("bulk/f", i), n++);
    for (const char* name :
         {"a=b.txt", "eq=folder/inner", "line\nbreak", "lf\nfolder/inner", "carriage\rreturn"})
      AddFile(name, n++, true);
    std::string deep;
    while (Tree().size() + deep.size() < 2000) deep += std::string(200, 'd') + "/";
    AddFile(deep + "far", n++, true);
    std::filesystem::create_directory(Tree() + "/no files");
    std::filesystem::create_symlink("plain.txt", Tree() + "/link");
    ASSERT_EQ(mkfifo((Tree() + "/fifo").c_str(), 0644), 0);
  }

  // The list's lines for the listed files, sorted by path as bytes.
  std::string ExpectedEntries(const std::vector<std::string>& already = {}) const {
    std::vector<std::pair<std::string, std::string>> listed = FListed;
    std::sort(listed.begin(), listed.end());
    std::string text;
    for (const auto& [path, digest] : listed)
      if (std::find(already.begin(), already.end(), path) == already.end())
        text += path + "=" + digest + "\r\n";
    return text;
  }

  // The command as the manual gives it, for this test's tree and list.
  RunResult RunRecipe() const {
    std::string command = RecipeFromManual();
    EXPECT_EQ(ReplaceAll(command, "/srv/backup", Tree()), 1) << command;
    EXPECT_EQ(ReplaceAll(command, "@TRESSIK_LIST_FILE@", List()), 2) << command;
    RunOptions options;
    options.args = {"-c", command};
    options.env = {{"LC_ALL", std::nullopt}, {"LANG", "C.UTF-8"}};
    return RunProgram(GetParam().shell, options);
  }

  // Standard error names each left-out file on its own line, and holds nothing else.
  void ExpectLeftOutReported(std::string err) const {
    for (const auto& [path, digest] : FLeftOut) {
      const std::string line = "left out: " + path + "\n";
      const std::size_t at = err.find(line);
      ASSERT_NE(at, std::string::npos) << Printable(path);
      err.erase(at, line.size());
    }
    EXPECT_EQ(err, "");
  }

  RunResult RunChecker() const {
    RunOptions options;
    options.env = {{"LC_ALL", "C.UTF-8"}};
    return RunProgram(FFolder.Exe(), options);
  }

  CheckerFolder FFolder;
  std::vector<std::pair<std::string, std::string>> FListed;
  std::vector<std::pair<std::string, std::string>> FLeftOut;
};

TEST_P(ListRecipe, ListsEveryRegularFileSortedAndTheCheckerPassesIt) {
  MakeTree();
  const RunResult made = RunRecipe();
  ASSERT_EQ(made.exitCode, 0) << made.err;
  ExpectLeftOutReported(made.err);
  ASSERT_EQ(Printable(ReadBytes(List())), Printable(ExpectedEntries()));

  const RunResult checked = RunChecker();
  EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.err, "");
}

TEST_P(ListRecipe, AddsOnlyPathsTheListLacksAndKeepsItsEntries) {
  MakeTree(true);
  // A list the window saved in a UTF-8 locale: the mark, then an entry below the tree and
  // one elsewhere; a line ending in LF alone counts as well.
  WriteBytes(FFolder.At("elsewhere.txt"), kRfc1321Suite[2].message);
  const std::string kept = FListed[4].first;
  const std::string before = Hex("EF BB BF") + kept + "=" + FListed[4].second + "\r\n" +
                             FFolder.At("elsewhere.txt") + "=" + kRfc1321Suite[2].digest + "\n";
  WriteBytes(List(), before);

  const RunResult added = RunRecipe();
  ASSERT_EQ(added.exitCode, 0) << added.err;
  ExpectLeftOutReported(added.err);
  const std::string after = before + ExpectedEntries({kept});
  ASSERT_EQ(Printable(ReadBytes(List())), Printable(after));

  // The same folder once more adds nothing.
  const RunResult again = RunRecipe();
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(Printable(ReadBytes(List())), Printable(after));

  const RunResult checked = RunChecker();
  EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
}

TEST_P(ListRecipe, AnEmptyFolderMakesAnEmptyList) {
  const RunResult made = RunRecipe();
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(made.err, "");
  EXPECT_EQ(ReadBytes(List()), "");
  EXPECT_EQ(RunChecker().exitCode, 0);
}

// Root's shell on Debian, and the system's sh, which scripts and cron run.
INSTANTIATE_TEST_SUITE_P(Shells, ListRecipe,
                         ::testing::Values(ShellCase{"bash", "/bin/bash"},
                                           ShellCase{"sh", "/bin/sh"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tressik::test
