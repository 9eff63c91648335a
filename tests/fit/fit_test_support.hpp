// Helpers of the fit tests: a fresh temporary working directory per test
// (the fit reads its files by name from there), files written into it,
// captured standard output and a scoped print level.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include <unistd.h>

#include "common/print_level.hpp"

namespace u3::testing_support {

class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("u3fit-test-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    saved_graf_ = graf;
    graf = 0;
  }
  void TearDown() override {
    graf = saved_graf_;
    std::filesystem::current_path(saved_cwd_);
    std::filesystem::remove_all(dir_);
  }

  static void write_file(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }

  static std::string stdout_of(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    try {
      body();
    } catch (...) {
      std::cout.flush();
      testing::internal::GetCapturedStdout();
      throw;
    }
    std::cout.flush();
    return testing::internal::GetCapturedStdout();
  }

 private:
  std::filesystem::path saved_cwd_, dir_;
  int saved_graf_ = 0;
};

}  // namespace u3::testing_support
