#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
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

TEST_F(InstanceChannelTest, AFirstInstanceThatAcceptsAndStaysSilentEndsTheHandOverAtItsLimit) {
  InstanceChannel first(u"ChannelTest");
  ASSERT_EQ(first.TryClaim(), InstanceChannel::Claim::kFirst);
  // The channel's socket accepts (the kernel queues the connection) and never answers.
  const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, first.SocketPath().c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 8), 0);

  InstanceChannel second(u"ChannelTest");
  ASSERT_EQ(second.TryClaim(), InstanceChannel::Claim::kSecond);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(second.HandOver(u"/jobs/a.rvp", 2), InstanceChannel::Claim::kFailed);
  // The limit, not wx's ten minutes for the handshake's answer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  ::close(silent);
}

TEST_F(InstanceChannelTest, AnUnusableRuntimeFolderIsNoClaim) {
  std::filesystem::permissions(runtime_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_write);
  InstanceChannel channel(u"ChannelTest");
  EXPECT_EQ(channel.TryClaim(), InstanceChannel::Claim::kFailed);
}

}  // namespace
}  // namespace office
