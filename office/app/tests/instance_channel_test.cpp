#include <gtest/gtest.h>

#include <wx/init.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "instance_channel.h"
#include "testsupport.h"

namespace office {
namespace {

// A private runtime folder for the lock and the socket.
class InstanceChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::permissions(runtime_.path(), std::filesystem::perms::owner_all);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    saved_ = old ? old : "";
    had_ = old != nullptr;
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
  }
  void TearDown() override {
    if (had_) ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
  }
  testsupport::TempDir runtime_;
  std::string saved_;
  bool had_ = false;
  wxInitializer wx_;
};

TEST_F(InstanceChannelTest, TheLockDecidesTheFirstInstance) {
  auto first = std::make_unique<InstanceChannel>(u"ChannelTest");
  ASSERT_EQ(first->TryClaim(), InstanceChannel::Claim::kFirst);
  EXPECT_NE(first->SocketPath().find(runtime_.path().string()), std::string::npos);

  InstanceChannel second(u"ChannelTest");
  EXPECT_EQ(second.TryClaim(), InstanceChannel::Claim::kSecond);
  // Nobody serves the channel: no acknowledgement, so the hand-over fails rather than pretends.
  EXPECT_EQ(second.HandOver(u"/jobs/a.rvp", 1), InstanceChannel::Claim::kFailed);
  // A command line beyond the bound is refused before anything is sent.
  EXPECT_EQ(second.HandOver(std::u16string(kMaxCommandLineBytes, u'a'), 30), InstanceChannel::Claim::kFailed);

  // The first instance goes away: the next start becomes the first itself.
  first.reset();
  EXPECT_EQ(second.HandOver(u"/jobs/a.rvp", 1), InstanceChannel::Claim::kFirst);
  InstanceChannel third(u"ChannelTest");
  EXPECT_EQ(third.TryClaim(), InstanceChannel::Claim::kSecond);
}

TEST_F(InstanceChannelTest, AnUnusableRuntimeFolderIsNoClaim) {
  std::filesystem::permissions(runtime_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_write);
  InstanceChannel channel(u"ChannelTest");
  EXPECT_EQ(channel.TryClaim(), InstanceChannel::Claim::kFailed);
}

}  // namespace
}  // namespace office
