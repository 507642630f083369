// An output reaches the device before it takes the old file's name: traced
// by strace, the temporary file is flushed (fsync) before the rename that
// puts it in place, so a crash leaves the old file or the whole new one.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/converted_sample.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fresh_directory.h"
#include "tests/support/run_binary.h"

namespace {

class FlushedWrite : public FreshDirectoryTest {
 protected:
  FlushedWrite() : FreshDirectoryTest("flushed-write") {}
};

TEST_F(FlushedWrite, FlushesTheTemporaryFileBeforeRenamingIt) {
  ASSERT_EQ(ConvertedSample().Failure, "");
  std::ofstream("VALLEY.3DS", std::ios::binary) << ConvertedSample().Bytes;
  std::ofstream("valley.glb", std::ios::binary) << "an older glb";
  // LeakSanitizer cannot work under ptrace: the sanitizer build's leak check
  // is left to the other tests.
  const std::string command =
      "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -e trace=fsync,fdatasync,rename,renameat,renameat2 -o trace.txt " +
      std::string(TERVOLK_EXPORT_BINARY) + " VALLEY.3DS valley.glb > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string trace = FileBytes("trace.txt");
  const size_t rename = trace.find("rename(\".valley.glb.tervolk-partial-");
  ASSERT_NE(rename, std::string::npos) << trace;
  const size_t renameLine = trace.rfind('\n', rename);
  const std::string before = trace.substr(0, renameLine == std::string::npos ? 0 : renameLine);
  // The flush names the temporary file by its descriptor's path (-y).
  EXPECT_NE(before.find("fsync("), std::string::npos) << trace;
  EXPECT_NE(before.find(".valley.glb.tervolk-partial-"), std::string::npos) << trace;
  EXPECT_NE(trace.substr(rename).find("valley.glb\""), std::string::npos) << trace;
  EXPECT_NE(FileBytes("valley.glb"), "an older glb");
}

}  // namespace
