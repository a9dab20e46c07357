// What the in-process method tests share: a fresh job in a temporary folder of the test's own,
// message boxes scripted and none allowed to show, and an automation object acting on the job
// through `Host` (whose `job` member names the active job).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kdrx_doc.h"
#include "kdrx_proxy.h"
#include "method_test_support.h"

namespace office::automation {

template <typename Host>
class JobFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Enter();
    OpenJob();
  }
  void TearDown() override {
    CloseJob();
    env_.Leave();
  }
  // A new job becomes the active one, not modified.
  void OpenJob() {
    host_.job = new KdrxDoc;
    ASSERT_TRUE(host_.job->OnNewDocument());
    host_.job->SetModifiedFlag(false);
  }
  // The active job closes as the program closes it: the server is told first.
  void CloseJob() {
    if (!host_.job) return;
    proxy_.JobClosing(host_.job->GetSurveyDocument());
    host_.job->OnCloseDocument();
    host_.job = nullptr;
  }

  MethodTestEnvironment env_;
  Host host_;
  UKdrxProxy proxy_{host_};
};

namespace test_support {

class FakeHost : public AutomationHost {
 public:
  KdrxDoc* ActiveJob() override { return job; }
  bool IsViewIdle() override { return !busy; }
  bool ZoomAll(KdrxDoc&) override { return false; }
  bool ZoomWindow(KdrxDoc&, const kdx::UWRect&) override { return false; }
  KdrxDoc* job = nullptr;
  bool busy = false;
};

// A string argument holding the record's bytes.
template <typename R>
AutoValue Rec(const R& r) {
  AutoString s{true, std::u16string(sizeof(R) / 2, u'\0')};
  std::memcpy(s.Bytes(), &r, sizeof(R));
  return AutoValue::Bstr(std::move(s));
}

class JobTest : public JobFixture<FakeHost> {
 protected:
  // Runs a method by name; the arguments come back changed where the method writes them.
  int Call(const char* name, std::vector<AutoValue>& args) { return CallMethod(proxy_, name, args); }
  int Call(const char* name, std::vector<AutoValue>&& args) { return Call(name, args); }
};

}  // namespace test_support
}  // namespace office::automation
