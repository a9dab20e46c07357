// A fresh job for tests that run the methods in process: the job lives in a temporary folder of
// the test's own, message boxes are scripted and none may show, and the automation object acts
// on the job through `Host` (whose `job` member names the active job).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "kdrx_doc.h"
#include "kdrx_proxy.h"
#include "message_box.h"
#include "testsupport.h"

namespace office::automation {

template <typename Host>
class JobFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    old_tmp_ = old ? old : "";
    ::setenv("TMPDIR", tmp_.path().c_str(), 1);
    platform::ui::SetMessageBoxService(boxes_);
    host_.job = new KdrxDoc;
    ASSERT_TRUE(host_.job->OnNewDocument());
    host_.job->SetModifiedFlag(false);
  }
  void TearDown() override {
    CloseJob();
    EXPECT_TRUE(boxes_->Boxes().empty()) << "no method shows a message box";
    platform::ui::SetMessageBoxService(nullptr);
    ::setenv("TMPDIR", old_tmp_.c_str(), 1);
  }
  void CloseJob() {
    if (!host_.job) return;
    proxy_.JobClosing(host_.job->GetSurveyDocument());
    host_.job->OnCloseDocument();
    host_.job = nullptr;
  }

  testsupport::TempDir tmp_;
  std::string old_tmp_;
  std::shared_ptr<platform::ui::ScriptedMessageBoxService> boxes_ =
      std::make_shared<platform::ui::ScriptedMessageBoxService>();
  Host host_;
  UKdrxProxy proxy_{host_};
};

}  // namespace office::automation
