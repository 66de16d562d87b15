// A save killed halfway (the program crashed, the machine went down) leaves the list whole
// and no temporary file for good. The save runs in a process of its own (the save_list
// helper), which the fault library kills the moment it first flushes its new list to disk:
// the new list is then complete but not yet in place.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Platform.h"
#include "StringList.h"
#include "TestSupport.h"

namespace tressik::test {
namespace {

using Names = std::set<std::string>;

const std::string kOldList = "\xEF\xBB\xBF/a=1\r\n";

class SaveCrash : public ::testing::Test {
 protected:
  std::string List() const { return FFolder / "TressikAdm.ini"; }
  Names FolderNames() const {
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(FFolder.Path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // The save helper appends lines to the list and saves it, with the fault library
  // preloaded: each variable makes one system call fail (tests/preload/fault_inject.cpp).
  using Fault = std::pair<std::string, std::string>;
  RunResult Save(const std::vector<Fault>& faults) const {
    RunOptions options;
    options.args = {List(), "2000", "100"};
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env = {
        {"LD_PRELOAD", TRESSIK_FAULT_LIB},
        // The library comes before a sanitizer runtime; that is on purpose.
        {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"}};
    for (const auto& [variable, value] : faults) options.env.emplace_back(variable, value);
    return RunProgram(TRESSIK_HELPER_DIR "/save_list", options);
  }
  static Fault KillAtFlush() { return {"TRESSIK_FAULT_KILL_AT_FSYNC", "1"}; }
  static Fault NoUnnamedFiles() { return {"TRESSIK_FAULT_TMPFILE", std::to_string(EOPNOTSUPP)}; }

  TempDir FFolder;
};

TEST_F(SaveCrash, KilledWhileSavingLeavesTheListWholeAndNothingElse) {
  WriteBytes(List(), kOldList);
  const RunResult killed = Save({KillAtFlush()});
  ASSERT_EQ(killed.termSignal, SIGKILL) << killed.out << killed.err;
  EXPECT_EQ(ReadBytes(List()), kOldList);
  EXPECT_EQ(FolderNames(), Names{"TressikAdm.ini"});
}

// Where the file system gives no unnamed files a named one serves, and is gone once the
// list is saved; also when another save's clean-up took it in the moment before its lock
// (the save then goes on with a file of a new name).
TEST_F(SaveCrash, WithoutUnnamedFilesASaveStillWorksAndLeavesNothing) {
  const std::pair<const char*, std::vector<Fault>> rows[] = {
      {"a save alone", {NoUnnamedFiles()}},
      {"its first file taken", {NoUnnamedFiles(), {"TRESSIK_FAULT_TAKE_NEW_TEMP", "1"}}},
  };
  for (const auto& [what, faults] : rows) {
    SCOPED_TRACE(what);
    WriteBytes(List(), kOldList);
    const RunResult saved = Save(faults);
    EXPECT_EQ(saved.exitCode, 0) << saved.out << saved.err;
    EXPECT_EQ(FolderNames(), Names{"TressikAdm.ini"});
    EXPECT_EQ(ReadBytes(List()).substr(0, kOldList.size()), kOldList);
    EXPECT_GT(ReadBytes(List()).size(), 2000u * 100u);
  }
}

// Where the file system gives no unnamed files, a killed save leaves its named temporary
// file: the next save of the list removes it, but never the one a running save holds, nor
// a file that only looks alike.
TEST_F(SaveCrash, WithoutUnnamedFilesTheNextSaveRemovesWhatACrashLeft) {
  WriteBytes(List(), kOldList);
  const RunResult killed = Save({KillAtFlush(), NoUnnamedFiles()});
  ASSERT_EQ(killed.termSignal, SIGKILL) << killed.out << killed.err;
  const Names afterCrash = FolderNames();
  ASSERT_EQ(afterCrash.size(), 2u);
  const std::string left = *afterCrash.rbegin();
  EXPECT_EQ(left.rfind("TressikAdm.ini.tmp", 0), 0u) << left;

  const Names kept = {"TressikAdm.ini",
                      "TressikAdm.ini.tmp99999-0",  // held by a save in progress
                      "TressikAdm.ini.tmpx-0",
                      "TressikAdm.ini.tmp12-",
                      "TressikAdm.ini.tmp12-3.bak",
                      "Other.ini.tmp12-0",
                      "TressikAdm.ini.old"};
  for (const std::string& name : kept) {
    if (name != "TressikAdm.ini") WriteBytes(FFolder / name, "not ours to remove");
  }
  const OfdLock inProgress(FFolder / "TressikAdm.ini.tmp99999-0", OfdLock::kExclusive);
  TStringList list;
  list.LoadFromFile(DecodeUtf8Lenient(List()));
  list.Add(u"/b=2");
  list.SaveToFile(DecodeUtf8Lenient(List()));
  EXPECT_EQ(FolderNames(), kept);
  EXPECT_EQ(ReadBytes(List()), kOldList + "/b=2\r\n");
}

}  // namespace
}  // namespace tressik::test
