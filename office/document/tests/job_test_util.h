// Shared set-up of the job document tests: a private TMPDIR (working folders land there), a
// private data folder (the style libraries new jobs take their defaults from) and a scripted
// message-box service so nothing waits for a user.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kdrx_doc.h"
#include "message_box.h"
#include "testsupport.h"
#include "utf.h"

namespace office::testing {

class JobTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    const char* oldData = std::getenv("XDG_DATA_HOME");
    oldData_ = oldData ? oldData : "";
    hadData_ = oldData != nullptr;
    tmp_ = std::make_unique<testsupport::TempDir>();
    std::filesystem::create_directory(tmp_->path() / "tmp");
    ::setenv("TMPDIR", (tmp_->path() / "tmp").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (tmp_->path() / "data").c_str(), 1);
    boxes_ = std::make_shared<platform::ui::ScriptedMessageBoxService>();
    scoped_ = std::make_unique<platform::ui::ScopedMessageBoxService>(boxes_);
  }
  void TearDown() override {
    scoped_.reset();
    if (hadTmp_) ::setenv("TMPDIR", oldTmp_.c_str(), 1);
    else ::unsetenv("TMPDIR");
    if (hadData_) ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    tmp_.reset();
  }
  // Every message shown so far, one per line (for failure output).
  std::string Shown() const {
    std::string all;
    for (const auto& box : boxes_->Boxes()) all += platform::text::U8(box.text) + "\n";
    return all;
  }
  std::filesystem::path Dir() const { return tmp_->path(); }
  std::filesystem::path WorkTmp() const { return tmp_->path() / "tmp"; }
  // The program's library folder of the test ("<data>/halcyra/HalcyraOffice/Library").
  std::filesystem::path LibraryDir() const { return tmp_->path() / "data" / "halcyra" / "HalcyraOffice" / "Library"; }
  // What is left in the temporary folder besides the platform's own per-user folder ("hal-<uid>").
  std::string LeftInTmp() const {
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(WorkTmp()))
      if (entry.path().filename().string().rfind("hal-", 0) != 0) left += entry.path().filename().string() + "\n";
    return left;
  }

  std::shared_ptr<platform::ui::ScriptedMessageBoxService> boxes_;

 private:
  std::unique_ptr<testsupport::TempDir> tmp_;
  std::unique_ptr<platform::ui::ScopedMessageBoxService> scoped_;
  std::string oldTmp_;
  bool hadTmp_ = false;
  std::string oldData_;
  bool hadData_ = false;
};

// Jobs made or opened by a test; those still open are closed when it ends.
class OpenJobsTestBase : public JobTestBase {
 protected:
  void TearDown() override {
    CloseAll();
    JobTestBase::TearDown();
  }
  void CloseAll() {
    for (KdrxDoc* doc : docs_) doc->OnCloseDocument();
    docs_.clear();
  }
  KdrxDoc* NewJob() {
    auto* doc = new KdrxDoc;
    EXPECT_TRUE(doc->OnNewDocument());
    docs_.push_back(doc);
    return doc;
  }
  KdrxDoc* Open(const std::u16string& path) {
    auto* doc = new KdrxDoc;
    EXPECT_TRUE(doc->OnOpenDocument(path)) << Shown();
    docs_.push_back(doc);
    return doc;
  }
  void Close(KdrxDoc* doc) {
    std::erase(docs_, doc);
    doc->OnCloseDocument();
  }
  std::u16string Path(const std::string& name) const { return platform::text::U16((Dir() / name).string()); }

 private:
  std::vector<KdrxDoc*> docs_;
};

}  // namespace office::testing
