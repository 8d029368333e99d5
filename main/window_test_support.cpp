#include "main/window_test_support.h"

#include <cstdlib>
#include <memory>

#include "testing/collection.h"

namespace zelvo::testing {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    config_ = std::make_unique<TempFolder>();
    ::setenv("XDG_CONFIG_HOME", config_->path().c_str(), 1);
    application_ = std::make_unique<QApplication>(argc_, argv_);
    SetUpApplication();
  }
  void TearDown() override {
    application_.reset();
    config_.reset();
  }
  const std::string& config_path() const { return config_->path(); }

 private:
  int argc_ = 1;
  char name_[12] = "window_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<TempFolder> config_;
  std::unique_ptr<QApplication> application_;
};

// Registered before main runs, as GoogleTest's own main wants it; a failure
// here ends the test program before any test, which is what it should do.
QtEnvironment* const kQtEnvironment =  // NOLINT(cert-err58-cpp)
    static_cast<QtEnvironment*>(::testing::AddGlobalTestEnvironment(new QtEnvironment));

}  // namespace

const std::string& ConfigFolder() { return kQtEnvironment->config_path(); }

}  // namespace zelvo::testing
