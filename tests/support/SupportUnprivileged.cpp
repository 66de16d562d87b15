// Rows about what file modes deny run as an unprivileged user when the suite runs as root
// (as CI does): root's privileges would pass over the modes and the row would prove
// nothing. The test runs again in a copy of its own executable under setpriv.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "TestSupport.h"

namespace tressik::test {

namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr const char* kUser = "nobody";
constexpr const char* kGroup = "nogroup";

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The full name GoogleTest filters by: "Suite.Name", with any instantiation prefix and
// parameter suffix.
std::string CurrentTestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (info == nullptr) throw std::logic_error("not inside a test");
  return std::string(info->test_suite_name()) + "." + info->name();
}

// A folder the user owns, for the temporary folders its test makes.
void GiveToUser(const std::string& folder) {
  const passwd* user = getpwnam(kUser);
  const group* userGroup = getgrnam(kGroup);
  if (user == nullptr || userGroup == nullptr) Fail("no user nobody or group nogroup");
  if (chown(folder.c_str(), user->pw_uid, userGroup->gr_gid) != 0) Fail("chown " + folder);
}

}  // namespace

bool RunningAsRoot() {
  return geteuid() == 0;
}

void ExpectPassesAsUnprivilegedUser() {
  if (access(kSetpriv, X_OK) != 0) {
    ADD_FAILURE() << "running as root, and " << kSetpriv
                  << " (Debian package util-linux) is missing to run this row unprivileged";
    return;
  }
  // The folder is root's, but readable and searchable for everyone: the user runs the copy
  // from it and makes its temporary folders in tmp/, which it owns.
  const TempDir place;
  if (chmod(place.Path().c_str(), 0755) != 0) Fail("chmod " + place.Path());
  const std::string exe = place / "suite";
  CopyExecutable("/proc/self/exe", exe);
  const std::string tmp = place / "tmp";
  if (mkdir(tmp.c_str(), 0700) != 0) Fail("mkdir " + tmp);
  GiveToUser(tmp);

  RunOptions options;
  options.args = {std::string("--reuid=") + kUser,
                  std::string("--regid=") + kGroup,
                  "--clear-groups",
                  "--",
                  exe,
                  "--gtest_filter=" + CurrentTestName()};
  options.env = {{"TMPDIR", tmp}};
  options.cwd = tmp;
  const RunResult result = RunProgram(kSetpriv, options);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  // Ran and passed: a skip or a filter that matched nothing would also exit with 0.
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test."), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("[  SKIPPED ]"), std::string::npos) << result.out;
}

}  // namespace tressik::test
