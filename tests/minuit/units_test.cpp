// mintio and minuit: the units other than standard input and output are the
// files "fort.n" of the working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "minuit/minuit.hpp"

namespace minuit {
namespace {

namespace fs = std::filesystem;

// Runs the body in a fresh temporary directory and restores the working
// directory and the standard units afterwards.
class InTemporaryDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("minuit_units_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    mintio(5, 6, 7);
    fs::current_path(saved_);
    fs::remove_all(dir_);
  }
  static std::string slurp(const char* name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path saved_, dir_;
};

const Fcn kParabola = [](int, std::span<double>, double& f, std::span<const double> x, int, const Futil&) {
  f = (x[0] - 2) * (x[0] - 2);
};

TEST_F(InTemporaryDirectory, ReadAndWriteUnitsAreFortFiles) {
  std::ofstream("fort.15") << "units\n 1 'A' 0 1\n\nMIGRAD\nEXIT\n";
  mintio(15, 16, 7);
  minuit(kParabola, {});
  const std::string out = slurp("fort.16");
  EXPECT_NE(out.find(" ..........MINUIT TERMINATED BY MINUIT COMMAND: EXIT\n"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists("fort.7")) << "the save unit is opened only when SAVE writes";
}

TEST_F(InTemporaryDirectory, MissingReadUnitIsAReadError) {
  mintio(17, 18, 7);
  minuit(kParabola, {});
  EXPECT_EQ(slurp("fort.18"), " ..........MINUIT TERMINATED BY UNRECOVERABLE READ ERROR ON INPUT.\n");
}

}  // namespace
}  // namespace minuit
