// The MD5 kernel chosen at run time: forced by name, refused with a reason for an unknown
// name or a kernel the processor or the operating system lacks, and on Linux the same
// verdict as the kernel's own list of processor flags.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Md5Kernel.h"

using namespace tressik;

namespace {

constexpr TMd5Kernel kKernels[] = {TMd5Kernel::Scalar, TMd5Kernel::Avx2, TMd5Kernel::Avx512};

TEST(Md5KernelChoiceTest, NoNameOrAnEmptyOnePicksTheBestAvailable) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    const TMd5KernelChoice choice = ChooseMd5Kernel(value);
    ASSERT_TRUE(choice.kernel.has_value());
    EXPECT_EQ(*choice.kernel, BestMd5Kernel());
    EXPECT_EQ(choice.error, "");
  }
  EXPECT_TRUE(Md5KernelAvailable(BestMd5Kernel()));
  EXPECT_TRUE(Md5KernelAvailable(TMd5Kernel::Scalar));
  if (Md5KernelAvailable(TMd5Kernel::Avx512)) {
    EXPECT_EQ(BestMd5Kernel(), TMd5Kernel::Avx512);
  } else if (Md5KernelAvailable(TMd5Kernel::Avx2)) {
    EXPECT_EQ(BestMd5Kernel(), TMd5Kernel::Avx2);
  }
}

TEST(Md5KernelChoiceTest, ForcedNameGivesThatKernelOrSaysItIsUnsupported) {
  for (const TMd5Kernel kernel : kKernels) {
    const std::string name(Md5KernelName(kernel));
    const TMd5KernelChoice choice = ChooseMd5Kernel(name.c_str());
    if (Md5KernelAvailable(kernel)) {
      ASSERT_TRUE(choice.kernel.has_value()) << name;
      EXPECT_EQ(*choice.kernel, kernel);
      EXPECT_EQ(choice.error, "");
    } else {
      EXPECT_FALSE(choice.kernel.has_value()) << name;
      EXPECT_EQ(choice.error, "TRESSIK_MD5_KERNEL=" + name +
                                  ": this processor or operating system does not support the " +
                                  name + " kernel");
    }
  }
}

TEST(Md5KernelChoiceTest, UnknownNamesAreRefused) {
  for (const char* name : {"AVX2", "avx", "sse2", " scalar", "scalar ", "avx-512", "auto"}) {
    const TMd5KernelChoice choice = ChooseMd5Kernel(name);
    EXPECT_FALSE(choice.kernel.has_value()) << name;
    EXPECT_EQ(choice.error, "TRESSIK_MD5_KERNEL=" + std::string(name) +
                                ": unknown MD5 kernel (scalar, avx2 or avx512)");
  }
}

#if defined(__linux__) && defined(__x86_64__)
// Linux lists a flag only when the processor has the feature and the kernel enables its
// register state.
TEST(Md5KernelChoiceTest, AvailabilityAgreesWithProcCpuinfo) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
  }
  ASSERT_EQ(line.rfind("flags", 0), 0u) << "no flags line in /proc/cpuinfo";
  std::istringstream words(line);
  bool avx2 = false, avx512f = false;
  for (std::string word; words >> word;) {
    avx2 = avx2 || word == "avx2";
    avx512f = avx512f || word == "avx512f";
  }
  EXPECT_EQ(Md5KernelAvailable(TMd5Kernel::Avx2), avx2);
  EXPECT_EQ(Md5KernelAvailable(TMd5Kernel::Avx512), avx512f && avx2);
}
#endif

}  // namespace
