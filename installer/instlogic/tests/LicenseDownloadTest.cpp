// The licence page downloads its text from a local server, checked against the licence's digest.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "HalAccessLocal.h"
#include "InstallerController.h"
#include "LocalHttpServer.h"
#include "PageLicenseLogic.h"
#include "Sha1.h"
#include "TestPackage.h"
#include "testsupport.h"
#include "utf.h"

namespace instlogic {
namespace {

CQvsStringW W(const std::string& s) { return CQvsStringW(std::u16string_view(platform::text::Utf8ToUtf16(s))); }

// Collects the page's callbacks so that the test can block until the download ends. The lock lets
// them arrive on another thread while the test waits.
class EndSink : public LicensePageSink {
 public:
  void EulaDownloadProgress(uint64_t bytes) override {
    std::lock_guard<std::mutex> guard(m_lock);
    progress += bytes;
  }
  void EulaDownloadEnded(int code) override {
    std::lock_guard<std::mutex> guard(m_lock);
    codes.push_back(code);
    m_changed.notify_all();
  }
  // The outcome; -1 when none came within a minute.
  int Wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate is tested before sleeping, so an outcome that arrived before Wait was called
    // is not missed, and a spurious wake-up does not end the wait.
    m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return !codes.empty(); });
    return codes.empty() ? -1 : codes.front();
  }
  uint64_t progress = 0;
  std::vector<int> codes;

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
};

TEST(LicenseDownload, TheTextIsTakenOnlyWithTheRightDigest) {
  testsupport::TempDir dir;
  const std::string text = "Licence text";
  // The licence travels as a payload file: its text file, LZMA-alone compressed.
  const std::vector<uint8_t> packed =
      testpackage::EncodeLzmaAlone(testpackage::BuildPayload({testpackage::Folder(u"<TARGETDIR>", {testpackage::File(u"eula.txt", text)})}), false);
  std::filesystem::create_directories(dir / "web");
  testsupport::WriteFile(dir / "web" / "eula.txt", std::string(packed.begin(), packed.end()));
  instlogic_test::LocalHttpServer server({}, {}, (dir / "web").string());
  ASSERT_TRUE(server.IsRunning());
  Sha1 sha;
  // The digest covers the compressed payload as the server sends it, not the text inside.
  sha.Update(static_cast<uint32_t>(packed.size()), packed.data());
  const CQvsStringW digest = sha.FinalHex(20);
  for (const bool rightDigest : {true, false}) {
    // A new controller for each pass, so a text accepted in the first cannot show up in the
    // second.
    InstallerController controller(InstallerOptions(), std::make_shared<HalAccessWin32>());
    const Ref<Feature> eulas = controller.GetPackage().GetEulaItem();
    const Ref<Feature> terms = std::make_shared<Feature>();
    terms->SetName(W("Terms"));
    terms->SetDigest(rightDigest ? digest : W("0000000000000000000000000000000000000000"));
    eulas->AddChild(terms);
    controller.GetFeatureSelection().Add(terms->GetName(), kSourceDownload, W(server.Url("/files/eula.txt")), packed.size());

    PageLicenseLogic logic(controller);
    EndSink sink;
    logic.SetObserver(&sink);
    CQvsStringW address;
    ASSERT_TRUE(logic.StartEulaDownload(&address));
    logic.LoadEula(address);
    // The server sends the same bytes both times and only the expected digest differs, so the
    // bad-body outcome comes from comparing digests.
    EXPECT_EQ(sink.Wait(), rightDigest ? kDownloadOk : kDownloadBadBody);
    // The accepted text is the unpacked content of eula.txt; after a mismatch the text stays
    // empty.
    EXPECT_EQ(logic.GetEulaText(), rightDigest ? W(text) : CQvsStringW());
    EXPECT_TRUE(logic.StopDownload(false));  // nothing pending any more
    // The sink was declared after the logic and is therefore destroyed first; detaching it keeps
    // the logic from holding a dangling pointer.
    logic.SetObserver(nullptr);
  }
}

}  // namespace
}  // namespace instlogic
