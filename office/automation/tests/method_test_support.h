// What the in-process method tests share: a temporary folder and a message-box service of their
// own while a test runs, and calls by method name through the dispatch table.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dispatch_table.h"
#include "kdrx_proxy.h"
#include "message_box.h"
#include "testsupport.h"

namespace office::automation {

// TMPDIR points into a folder of the test's own (jobs make their working folders there) and
// message boxes are answered by script; Leave checks that no method showed one.
class MethodTestEnvironment {
 public:
  void Enter() {
    const char* old = std::getenv("TMPDIR");
    old_tmp_ = old ? old : "";
    ::setenv("TMPDIR", tmp_.path().c_str(), 1);
    platform::ui::SetMessageBoxService(boxes_);
  }
  void Leave() {
    EXPECT_TRUE(boxes_->Boxes().empty()) << "no method shows a message box";
    platform::ui::SetMessageBoxService(nullptr);
    ::setenv("TMPDIR", old_tmp_.c_str(), 1);
  }
  // The test's own folder.
  const std::filesystem::path& Folder() const { return tmp_.path(); }

 private:
  testsupport::TempDir tmp_;
  std::string old_tmp_;
  std::shared_ptr<platform::ui::ScriptedMessageBoxService> boxes_ =
      std::make_shared<platform::ui::ScriptedMessageBoxService>();
};

// Runs a method by name; the arguments come back changed where the method writes them.
inline int CallMethod(UKdrxProxy& proxy, const char* name, std::vector<AutoValue>& args) {
  AutoValue result;
  int bad = -1;
  EXPECT_EQ(InvokeEntry(proxy, LookUpDispatchId(name), args, result, bad), CallError::kNone) << name;
  return result.i;
}

}  // namespace office::automation
