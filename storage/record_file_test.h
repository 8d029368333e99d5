// What the record files' tests share on every platform: the fixture, the
// code that an operation left, and the open failures that only a platform
// makes (each platform's test file has its own).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "storage/record_file.h"
#include "testing/collection.h"

namespace zelvo {

// The records of the tests' files.
inline constexpr std::uint32_t kSize = 10;

// The code that the last operation left pending (0: none); clears it.
std::int32_t TakeCode();

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override { PendingIoError = 0; }
  RecordFile Named(const std::string& leaf) {
    RecordFile file;
    AssignName(file, folder_.File(leaf));
    return file;
  }
  testing::TempFolder folder_;
};

// A name in a test's folder that does not open, the code it fails with and
// that code's message.
struct OpenFailureCase {
  std::string name;  // a leaf, or a path below the folder
  std::int32_t code;
  const char* message;
};

// The open failures that this platform makes in folder, beyond those that
// every platform makes.
std::vector<OpenFailureCase> PlatformOpenFailures(const testing::TempFolder& folder);

}  // namespace zelvo
