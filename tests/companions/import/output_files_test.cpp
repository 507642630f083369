// The DEM and its description written as one: the description is renamed
// into place before the DEM (seen as the directory's rename events), and a
// failure before the renames leaves both old files and no temporary file.
#include "companions/import/output_files.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/fresh_directory.h"

namespace {

class OutputFiles : public FreshDirectoryTest {
 protected:
  OutputFiles() : FreshDirectoryTest("output-files") {}

  static void Put(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
  static std::string Get(const std::string& name) {
    std::ifstream in(name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

const std::vector<uint8_t> NewDem = {'n', 'e', 'w', ' ', 'D', 'E', 'M'};

// The names renamed into the directory, in the order the kernel saw them.
std::vector<std::string> RenamedInto(int watch) {
  std::vector<std::string> names;
  alignas(inotify_event) char buffer[4096];
  const ssize_t got = read(watch, buffer, sizeof buffer);
  for (ssize_t at = 0; at < got;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    if ((event->mask & IN_MOVED_TO) != 0) names.emplace_back(event->name);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  return names;
}

TEST_F(OutputFiles, TheDescriptionIsRenamedIntoPlaceFirst) {
  Put("out.dem", "old DEM");
  Put("out.terrain.json", "old description");
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, ".", IN_MOVED_TO), 0);
  const Problem problem = WriteDemAndDescription("out.dem", NewDem, "out.terrain.json", "{\"new\": 1}\n");
  const std::vector<std::string> renamed = RenamedInto(watch);
  close(watch);
  EXPECT_EQ(problem.Reason, "");
  EXPECT_EQ(renamed, (std::vector<std::string>{"out.terrain.json", "out.dem"}));
  EXPECT_EQ(Get("out.dem"), "new DEM");
  EXPECT_EQ(Get("out.terrain.json"), "{\"new\": 1}\n");
}

// The description cannot be begun (its folder is gone): the DEM, already
// begun, is abandoned, and neither old file changes.
TEST_F(OutputFiles, ADescriptionThatCannotBeBegunLeavesTheOldDem) {
  Put("out.dem", "old DEM");
  const Problem problem = WriteDemAndDescription("out.dem", NewDem, "gone/out.terrain.json", "{}\n");
  EXPECT_EQ(problem.Subject, "gone/out.terrain.json");
  EXPECT_EQ(problem.Reason, "cannot write: No such file or directory");
  EXPECT_EQ(Get("out.dem"), "old DEM");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(".")) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"out.dem"});
}

// Without a description path only the DEM is written.
TEST_F(OutputFiles, WithoutADescriptionOnlyTheDemIsWritten) {
  const Problem problem = WriteDemAndDescription("out.dem", NewDem, "", "unused");
  EXPECT_EQ(problem.Reason, "");
  EXPECT_EQ(Get("out.dem"), "new DEM");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(".")) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"out.dem"});
}

}  // namespace
