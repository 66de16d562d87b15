// The atomic save replaces the list by a new file: the new file carries the old list's
// extended attributes over (a user.* attribute, a POSIX ACL), takes no ACL the list did
// not have from its folder, and a save that cannot carry one over leaves the list whole.
// ACLs are written as the kernel's own bytes, so the test needs no ACL library.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform.h"
#include "TestSupport.h"
#include "Utf8.h"

using namespace tressik;
using namespace tressik::platform;

namespace {

// When set, fsetxattr fails with this error number, as it does for an attribute the
// saving user may not set.
int gFailSetAttribute = 0;

}  // namespace

// The save's own calls reach this one before the C library's.
extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  if (gFailSetAttribute != 0) {
    errno = gFailSetAttribute;
    return -1;
  }
  using Real = int (*)(int, const char*, const void*, size_t, int);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsetxattr"));
  return real(fd, name, value, size, flags);
}

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";
constexpr uint32_t kNobody = 65534;

// An ACL in the kernel's form (version 2, then tag, permissions, id per entry), for a
// file of mode 0640 that user "nobody" may read as well.
std::string AclLettingNobodyRead() {
  std::string bytes;
  const auto u16 = [&bytes](uint16_t value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
  };
  const auto u32 = [&](uint32_t value) {
    u16(static_cast<uint16_t>(value & 0xFFFF));
    u16(static_cast<uint16_t>(value >> 16));
  };
  const auto entry = [&](uint16_t tag, uint16_t permissions, uint32_t id) {
    u16(tag);
    u16(permissions);
    u32(id);
  };
  constexpr uint32_t kNoId = 0xFFFFFFFF;
  u32(2);
  entry(0x01, 6, kNoId);    // owner rw-
  entry(0x02, 4, kNobody);  // nobody r--
  entry(0x04, 4, kNoId);    // owning group r--
  entry(0x10, 4, kNoId);    // mask r--
  entry(0x20, 0, kNoId);    // others ---
  return bytes;
}

std::optional<std::string> Attribute(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(static_cast<size_t>(size));
  return value;
}

bool SetAttribute(const std::string& path, const char* name, const std::string& value) {
  return setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class SaveAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitProcess();
    test::WriteBytes(List(), "old\r\n");
    ASSERT_EQ(chmod(List().c_str(), 0640), 0);
    if (!SetAttribute(List(), "user.probe", "x") && errno == ENOTSUP) {
      GTEST_SKIP() << "the file system of " << FDir.Path() << " has no user.* attributes";
    }
    ASSERT_EQ(removexattr(List().c_str(), "user.probe"), 0);
  }
  void TearDown() override { gFailSetAttribute = 0; }
  std::string List() const { return FDir / "list.ini"; }
  SaveResult Save(std::string_view bytes) const {
    return SaveFileAtomically(DecodeUtf8Lenient(List()), bytes);
  }
  long Entries() const {
    namespace fs = std::filesystem;
    return std::distance(fs::directory_iterator(FDir.Path()), fs::directory_iterator());
  }

  test::TempDir FDir;
};

// Each attribute on its own and all together; as root (the list of another owner keeps
// them after the owner is given back) and as the list's own unprivileged owner.
TEST_F(SaveAttributesTest, KeepsUserAttributesAndTheAcl) {
  const std::string binary("\x00\x01\xFF value", 9);
  const struct {
    const char* what;
    std::vector<std::pair<const char*, std::string>> attributes;
  } cases[] = {
      {"a user.* attribute", {{"user.tressik.note", binary}}},
      {"an ACL", {{kAccessAcl, AclLettingNobodyRead()}}},
      {"both, and an empty one",
       {{"user.a", "1"}, {"user.empty", ""}, {kAccessAcl, AclLettingNobodyRead()}}},
  };
  for (const auto& c : cases) {
    test::WriteBytes(List(), "old\r\n");
    ASSERT_EQ(chmod(List().c_str(), 0640), 0);
    for (const auto& [name, value] : c.attributes) {
      ASSERT_TRUE(SetAttribute(List(), name, value)) << c.what << ": " << name;
    }
    ASSERT_EQ(Save("new\r\n").failedAt, SaveStage::kNone) << c.what;
    EXPECT_EQ(test::ReadBytes(List()), "new\r\n") << c.what;
    for (const auto& [name, value] : c.attributes) {
      EXPECT_EQ(Attribute(List(), name), value) << c.what << ": " << name;
    }
    EXPECT_EQ(ModeOf(List()), 0640u) << c.what;
    EXPECT_EQ(Entries(), 1) << c.what << ": no temporary file may be left behind";
    ASSERT_EQ(unlink(List().c_str()), 0);
  }
  if (test::RunningAsRoot()) test::ExpectPassesAsUnprivilegedUser();
}

// A folder's default ACL shapes new files; the list replaced in it is no new file, and
// the users that ACL names get no access to it.
TEST_F(SaveAttributesTest, TakesNoAclFromTheFolder) {
  ASSERT_TRUE(SetAttribute(FDir.Path(), kDefaultAcl, AclLettingNobodyRead()));
  ASSERT_EQ(Attribute(List(), kAccessAcl), std::nullopt);
  ASSERT_EQ(Save("new\r\n").failedAt, SaveStage::kNone);
  EXPECT_EQ(Attribute(List(), kAccessAcl), std::nullopt);
  EXPECT_EQ(ModeOf(List()), 0640u);
}

// An attribute that cannot be set fails the save before the rename: the list stays as it
// was, attribute and all, and nothing is left beside it.
TEST_F(SaveAttributesTest, AnAttributeThatCannotBeCarriedOverLeavesTheListWhole) {
  ASSERT_TRUE(SetAttribute(List(), "user.tressik.note", "kept"));
  gFailSetAttribute = EPERM;
  const SaveResult result = Save("new\r\n");
  EXPECT_EQ(result.failedAt, SaveStage::kCreate);
  EXPECT_EQ(result.error, EPERM);
  EXPECT_EQ(test::ReadBytes(List()), "old\r\n");
  EXPECT_EQ(Attribute(List(), "user.tressik.note"), "kept");
  EXPECT_EQ(Entries(), 1);
}

// Without attributes to carry, a failing fsetxattr is never called: a list on a file
// system without them saves like any other.
TEST_F(SaveAttributesTest, AListWithoutAttributesNeedsNone) {
  gFailSetAttribute = ENOTSUP;
  EXPECT_EQ(Save("new\r\n").failedAt, SaveStage::kNone);
  EXPECT_EQ(test::ReadBytes(List()), "new\r\n");
}

}  // namespace
