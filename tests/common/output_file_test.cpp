/*
 * Tests write_file_whole, which replaces the whole content of a named file or throws OutputError
 * naming the file and a reason. The fixture gives each test a fresh directory and can count its
 * entries, so a test can check that only the expected files are left after a write or a refusal.
 * No temporary file may remain.
 */
#include "common/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/run.hpp"

namespace u3 {
namespace {

namespace fs = std::filesystem;

std::string content(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class OutputFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart, and removing first clears whatever an
    // earlier run with the same id left behind.
    dir_ = fs::temp_directory_path() / ("u3_output_file_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Nothing but the expected files: no temporary file is left behind.
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  fs::path dir_;
};

TEST_F(OutputFile, ReplacesTheWholeContentAndLeavesNoTemporaryFile) {
  const fs::path p = dir_ / "out.json";
  // Writing the longer content first shows that the second write leaves no tail of it behind.
  write_file_whole(p.string(), "a long first content\n");
  write_file_whole(p.string(), "short\n");
  EXPECT_EQ(content(p), "short\n");
  EXPECT_EQ(entries(), 1u);
}

// The file gets the mode an ordinary creation gives: 0666 less the umask.
TEST_F(OutputFile, TheModeFollowsTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    // The umask is restored before any assertion can stop the test, so the rest of the process
    // keeps its mask; 022 gives 0644 and 077 gives 0600.
    const mode_t saved = umask(mask);
    const fs::path p = dir_ / ("mode" + std::to_string(mask));
    write_file_whole(p.string(), "x\n");
    umask(saved);
    struct stat s {};
    ASSERT_EQ(stat(p.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0666 & ~mask) << "umask " << mask;
  }
}

// A name that is not a regular file is refused and left as it was: a link
// is neither written through nor replaced, a FIFO (as a device) is neither
// opened nor replaced by a file.
TEST_F(OutputFile, ALinkOrASpecialFileIsRefusedAndLeftAsItWas) {
  const fs::path target = dir_ / "precious.txt";
  write_file_whole(target.string(), "keep me\n");
  const fs::path link = dir_ / "out.json";
  fs::create_symlink(target, link);
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    fs::path path;
    const char* reason;
    fs::file_type type;
  } cases[] = {{link, "(is a symbolic link)", fs::file_type::symlink},
               {fifo, "(is not a regular file)", fs::file_type::fifo}};
  for (const auto& c : cases) {
    try {
      write_file_whole(c.path.string(), "new\n");
      ADD_FAILURE() << c.path;
    } catch (const OutputError& e) {
      EXPECT_EQ(std::string(e.what()), "file '" + c.path.string() + "': cannot be written " + c.reason);
    }
    // symlink_status does not follow the link, so this checks that the name itself is still a link
    // or a FIFO.
    EXPECT_EQ(fs::symlink_status(c.path).type(), c.type) << c.path;
  }
  EXPECT_EQ(content(target), "keep me\n");
  // Three entries: the target, the link and the FIFO.
  EXPECT_EQ(entries(), 3u);
}

TEST_F(OutputFile, FailuresNameTheFileAndTheReason) {
  struct Case {
    std::string path;
    const char* reason;
  };
  fs::create_directory(dir_ / "sub");
  const Case cases[] = {
      {(dir_ / "no" / "such" / "dir.json").string(), "(No such file or directory)"},
      {(dir_ / "sub").string(), "(Is a directory)"},
  };
  for (const Case& c : cases) {
    try {
      write_file_whole(c.path, "x");
      ADD_FAILURE() << c.path;
    } catch (const OutputError& e) {
      EXPECT_EQ(std::string(e.what()), "file '" + c.path + "': cannot be written " + c.reason);
    }
  }
  // Permission bits do not stop root, so the read-only directory is tried only for other users;
  // full rights are given back so TearDown can remove it.
  if (geteuid() != 0) {
    fs::permissions(dir_ / "sub", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(write_file_whole((dir_ / "sub" / "x").string(), "x"), OutputError);
    fs::permissions(dir_ / "sub", fs::perms::owner_all);
  }
  // Only sub remains.
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace u3
