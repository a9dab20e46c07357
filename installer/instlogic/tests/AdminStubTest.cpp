// The elevated helper's request handling over a socket pair, and the channel's wire format.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "AdminStub.h"
#include "HalAccessLocal.h"
#include "HalSandbox.h"
#include "RunAsChannel.h"
#include "Sha1.h"
#include "testsupport.h"
#include "utf.h"

using instlogic::RunAsChannel;
using instlogic::RunAsMessage;

namespace {

// Gives the 40 hex digits that a run request puts in front of the folder name.
std::string Sha1Hex(const std::string& bytes) {
  Sha1 sha;
  sha.Update(static_cast<uint32_t>(bytes.size()), bytes.data());
  return platform::text::U8(sha.FinalHex(20).View());
}

class AdminStubTest : public HalSandbox {
 protected:
  void SetUp() override {
    HalSandbox::SetUp();
    int fds[2];
    // SOCK_SEQPACKET keeps message boundaries, so one recv returns exactly one message and no
    // framing is needed.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    hal_ = std::make_shared<HalAccessWin32>();
    controller_ = std::make_unique<instlogic::InstallerController>(instlogic::InstallerOptions{}, hal_);
    // The stub works on the controller by reference; controller_ is declared before stub_ so that
    // it is destroyed after it.
    stub_ = std::make_unique<instlogic::AdminStub>(*controller_, fds[1]);
    // stubResult_ is written by this thread without a lock, so a test may read it only after
    // joining.
    stubThread_ = std::thread([this] { stubResult_ = stub_->Run(); });
    installer_.SetSocket(fds[0]);
    // Read here in arrival order (the channel's own loop hands each message to a thread).
    readThread_ = std::thread([this, fd = fds[0]] {
      char buffer[4096];
      for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero or an error ends the reader; the shutdown in TearDown is what brings this about.
        if (got <= 0) return;
        RunAsMessage m;
        if (!instlogic::DecodeRunAsMessage(buffer, static_cast<size_t>(got), &m)) continue;
        std::lock_guard<std::mutex> guard(lock_);
        replies_.push_back(std::to_string(m.code) + ";" + U8(m.text));
        arrived_.notify_all();
      }
    });
  }
  void TearDown() override {
    // A test that has already ended the stub has joined the thread itself. Otherwise code 0 makes
    // Run return, and without it the join would wait forever.
    if (stubThread_.joinable()) {
      installer_.WriteMessage({0, CQvsStringW()});
      stubThread_.join();
    }
    ::shutdown(installer_.GetSocket(), SHUT_RDWR);
    readThread_.join();
    HalSandbox::TearDown();
  }
  // The next `count` replies, in order.
  std::vector<std::string> Next(size_t count) {
    std::unique_lock<std::mutex> lock(lock_);
    // After 60 seconds whatever has arrived is returned, so a missing reply shows up as a failed
    // comparison instead of a hanging test.
    arrived_.wait_for(lock, std::chrono::seconds(60), [&] { return replies_.size() >= count; });
    std::vector<std::string> out;
    while (out.size() < count && !replies_.empty()) {
      out.push_back(replies_.front());
      replies_.pop_front();
    }
    return out;
  }
  // The count must equal the number of replies the request causes: a reply left in the queue would
  // be taken for the answer to the next request.
  std::vector<std::string> Ask(int code, const std::string& text, size_t count) {
    EXPECT_TRUE(installer_.WriteMessage({code, W(text)}));
    return Next(count);
  }
  // A folder holding "setup.lua" with the script; the request text for it.
  std::string SetupFolder(const std::string& name, const std::string& script) {
    const auto folder = Work() / name;
    std::filesystem::create_directories(folder);
    testsupport::WriteFile(folder / "setup.lua", script);
    // The digest contains no semicolon, so the first one separates the parts: the digest takes
    // positions 0 to 39, the semicolon 40, and the folder starts at 41 and may hold semicolons of
    // its own.
    return Sha1Hex(script) + ";" + folder.string();
  }

  Ref<HalAccess> hal_;
  std::unique_ptr<instlogic::InstallerController> controller_;
  std::unique_ptr<instlogic::AdminStub> stub_;
  std::thread stubThread_, readThread_;
  bool stubResult_ = false;
  RunAsChannel installer_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<std::string> replies_;
};

using Replies = std::vector<std::string>;

// A run request (code 1) is answered by a 7 message and then a 6 message, a status request (code
// 2) by a single message. The steps share one stub, so values left by an earlier request show in
// later ones.
TEST_F(AdminStubTest, RequestsAndTheirAnswers) {
  EXPECT_EQ(Ask(1, "", 2), (Replies{"7;0", "6;300"}));
  // The missing folder is reported as 201 although the request has no digest either; an existing
  // folder without a digest gives 204 in the next test.
  EXPECT_EQ(Ask(1, (Work() / "none").string(), 2), (Replies{"7;0", "6;201"}));
  EXPECT_EQ(Ask(3, "", 1), (Replies{"6;-27"}));
  // Must stay unanswered: any reply would be first in the queue and fail the status check that
  // follows.
  EXPECT_TRUE(installer_.WriteMessage({9, W(std::string("ignored"))}));
  EXPECT_EQ(Ask(2, "", 1), (Replies{"4;"}));

  // The script's own result passes through unchanged, and a semicolon stays in the folder name.
  const std::string restart = SetupFolder("a;b", "function setup(folder) f = io.open(folder .. '/ran', 'w') f:close() return '1' end");
  EXPECT_EQ(Ask(1, restart, 2), (Replies{"7;0", "6;1"}));
  EXPECT_TRUE(std::filesystem::exists(Work() / "a;b" / "ran"));

  const std::string negative =
      SetupFolder("neg", "function setup() Hji_SetRedistLastError(true, 77) return '-5' end");
  // A negative script result is not passed on but becomes 204. The 77 set by the script appears in
  // the 7 message and persists, so the next two requests report it too although their scripts
  // never set it.
  EXPECT_EQ(Ask(1, negative, 2), (Replies{"7;77", "6;204"}));
  EXPECT_EQ(Ask(1, SetupFolder("err", "function setup() error('broken') end"), 2), (Replies{"7;77", "6;202"}));
  EXPECT_EQ(Ask(1, SetupFolder("noentry", "x = 1"), 2), (Replies{"7;77", "6;203"}));

  // Code 0 is the orderly end, for which Run returns true; joining first makes the result readable
  // here and lets TearDown skip its own join.
  installer_.WriteMessage({0, CQvsStringW()});
  stubThread_.join();
  EXPECT_TRUE(stubResult_);
}

TEST_F(AdminStubTest, RunsOnlyTheScriptTheInstallerNamed) {
  const std::string script = "function setup(folder) f = io.open(folder .. '/ran', 'w') f:close() return '0' end";
  const std::string good = SetupFolder("s", script);
  const std::string folder = (Work() / "s").string();
  const std::string digest = good.substr(0, 40);
  // Changed after the installer took its digest, no digest at all, a link in its place.
  testsupport::WriteFile(Work() / "s" / "setup.lua", script + "\n-- changed");
  EXPECT_EQ(Ask(1, good, 2), (Replies{"7;0", "6;204"}));
  testsupport::WriteFile(Work() / "s" / "setup.lua", script);
  EXPECT_EQ(Ask(1, folder, 2), (Replies{"7;0", "6;204"}));
  testsupport::WriteFile(Work() / "real.lua", script);
  std::filesystem::remove(Work() / "s" / "setup.lua");
  std::filesystem::create_symlink(Work() / "real.lua", Work() / "s" / "setup.lua");
  // The link's target has exactly the named content, so the digest alone would match; the refusal
  // is due to the link itself.
  EXPECT_EQ(Ask(1, good, 2), (Replies{"7;0", "6;204"}));
  // Checked after all three refusals: the script creates this file when it runs, so its absence
  // proves that none of them executed it.
  EXPECT_FALSE(std::filesystem::exists(Work() / "s" / "ran"));
  // The named script itself runs (the digest in either letter case).
  std::filesystem::remove(Work() / "s" / "setup.lua");
  testsupport::WriteFile(Work() / "s" / "setup.lua", script);
  std::string lower = good;
  // Lowers only the 40 digest characters; the folder behind them keeps its case, since paths are
  // case-sensitive.
  for (size_t i = 0; i < 40; ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
  EXPECT_EQ(Ask(1, lower, 2), (Replies{"7;0", "6;0"}));
  EXPECT_TRUE(std::filesystem::exists(Work() / "s" / "ran"));
}

// The script spins until the release file exists, which lets the test decide how long the run
// lasts and ask for the status meanwhile.
TEST_F(AdminStubTest, StatusDuringARunIsBusy) {
  const auto release = Work() / "release";
  const std::string run = SetupFolder(
      "slow", "function setup() while io.open([[" + release.string() + "]]) == nil do end return '0' end");
  // Sent without Ask, because the two replies come only after the script ends.
  ASSERT_TRUE(installer_.WriteMessage({1, W(run)}));
  // Busy as soon as the script runs; asked until then.
  std::vector<std::string> status;
  // The script may not have started yet, so an idle answer is asked again: up to 600 times with 20
  // ms between, about 12 seconds plus the answers' own time.
  for (int i = 0; i < 600; ++i) {
    status = Ask(2, "", 1);
    if (status == Replies{"5;"}) break;
    ::usleep(20000);
  }
  EXPECT_EQ(status, (Replies{"5;"}));
  testsupport::WriteFile(release, "");
  // Each status reply was consumed in the loop, so the next two in the queue belong to the run.
  EXPECT_EQ(Next(2), (Replies{"7;0", "6;0"}));
  EXPECT_EQ(Ask(2, "", 1), (Replies{"4;"}));
}

TEST(RunAsWireTest, MessagesAreCodeSemicolonTextInUtf16) {
  // Accepted codes here are single digits, with 8 already refused. 4294967297 is 2^32 + 1 and
  // would turn into the valid code 1 if the number were cut to 32 bits.
  struct Case {
    std::u16string wire;
    bool accepted;
    int code;
    std::u16string text;
  } cases[] = {
      {u"1;/tmp/a;b", true, 1, u"/tmp/a;b"}, {u"6;0", true, 6, u"0"},    {u"2", true, 2, u""},
      {u"7;", true, 7, u""},                 {u"8;x", false, 0, u""},    {u"-1;x", false, 0, u""},
      {u";x", false, 0, u""},                {u"12;x", false, 0, u""},   {u"4294967297;", false, 0, u""},
  };
  for (const Case& c : cases) {
    std::string bytes;
    // Low byte first, so the test fixes the byte order independently of the encoder.
    for (char16_t ch : c.wire) bytes += {static_cast<char>(ch & 0xFF), static_cast<char>(ch >> 8)};
    RunAsMessage message;
    EXPECT_EQ(instlogic::DecodeRunAsMessage(bytes.data(), bytes.size(), &message), c.accepted) << bytes;
    if (!c.accepted) continue;
    EXPECT_EQ(message.code, c.code);
    EXPECT_EQ(message.text.View(), c.text);
    std::string encoded;
    ASSERT_TRUE(instlogic::EncodeRunAsMessage(message, &encoded));
    RunAsMessage again;
    ASSERT_TRUE(instlogic::DecodeRunAsMessage(encoded.data(), encoded.size(), &again));
    EXPECT_EQ(again.text.View(), c.text);
  }
  RunAsMessage odd;
  // Three bytes are one and a half UTF-16 units, which cannot be a whole message.
  EXPECT_FALSE(instlogic::DecodeRunAsMessage("1;\0", 3, &odd));
  std::string longest;
  EXPECT_TRUE(instlogic::EncodeRunAsMessage({1, CQvsStringW(std::u16string(1021, u'x'))}, &longest));
  // One digit, the semicolon and 1021 characters make 1023 units, or 2046 bytes. One character
  // more would reach 2048 bytes and is refused below.
  EXPECT_EQ(longest.size(), 2046u);
  EXPECT_FALSE(instlogic::EncodeRunAsMessage({1, CQvsStringW(std::u16string(1022, u'x'))}, &longest));
}

}  // namespace
