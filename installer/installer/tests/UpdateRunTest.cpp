// An update end to end, each side in its own process: the installed 1.0 product, a bulletin on a
// local HTTP server offering 2.0, a changed feature and a new one, the office program's update
// checker running the real installer's update check, then both updates applied by the installer.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>

#include "InstallerConfiguration.h"
#include "InstallerSandbox.h"
#include "LocalHttpServer.h"
#include "ResourceArchive.h"
#include "Sha1.h"
#include "update_checker.h"
#include "update_dialog.h"
#include "utf.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

std::string Sha1Hex(const std::string& bytes) {
  Sha1 sha;
  sha.Update(static_cast<uint32_t>(bytes.size()), bytes.data());
  return CQvsStringA(sha.FinalHex(20).c_str(), 65001u).c_str();
}

std::string PackageWithUpdateAddress(const std::string& version, const std::vector<std::string>& features, const std::string& address) {
  std::string xml = PackageXml("Halcyra Survey", features, "{5a1b7c3e-0d2f-4e6a-9b8c-1d2e3f4a5b6c}", version, version);
  xml.replace(xml.find(" <features>"), 0, " <LiveUpdate>" + address + "</LiveUpdate>\n");
  return xml;
}

bool WritePackage(const fs::path& file, const std::string& xml, const std::vector<std::pair<std::string, std::vector<Node>>>& features,
                  const std::string& prefix = {}) {
  const std::vector<uint8_t> data(xml.begin(), xml.end());
  InstallerConfiguration configuration;
  configuration.targetPlatformMask = 48;
  std::vector<uint8_t> info;
  if (!WriteInstallerConfiguration(configuration, &info)) return false;
  std::vector<Entry> entries = {{u"Data", instlogic::kEntryZlib, EncodeZlib(data), data.size()},
                                {u"InstallerInfo", instlogic::kEntryStored, info, info.size()}};
  for (const auto& [name, nodes] : features) {
    uint64_t size = 0;
    const std::vector<uint8_t> payload = BuildPayload(nodes, &size);
    entries.push_back({u"Feature/" + std::u16string(name.begin(), name.end()), instlogic::kEntryLzma, EncodeLzmaAlone(payload, true), size});
  }
  return WriteArchive(file, entries, prefix);
}

// A loopback port nothing listens on.
int ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(s);
  return ntohs(a.sin_port);
}

class Receiver : public office_update::UpdateCheckReceiver {
 public:
  void OnUpdateFound(bool, bool found) override { Put(found ? "found" : "nothing"); }
  void OnUpdateError(bool) override { Put("error"); }
  std::string Wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait_for(lock, std::chrono::seconds(120), [this] { return !m_report.empty(); });
    return m_report;
  }

 private:
  void Put(const std::string& what) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_report = what;
    m_changed.notify_all();
  }
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::string m_report;
};

std::string ReadIfThere(const fs::path& file) { return fs::exists(file) ? testsupport::ReadFile(file) : std::string(); }

}  // namespace

// A sandbox and a local server that serves its "web" folder below "/files/".
class UpdateRunTest : public ::testing::Test {
 protected:
  static fs::path MakeFolder(const fs::path& folder) {
    fs::create_directories(folder);
    return folder;
  }
  InstallerSandbox box;
  const fs::path web = MakeFolder(box.Root() / "web");
  instlogic_test::LocalHttpServer server{{}, {}, web.string()};
  const std::string bulletinUrl = server.Url("/files/bulletin.xml");
};

TEST_F(UpdateRunTest, CheckThroughTheOfficeCheckerThenApplyFeaturesAndTheNewVersion) {
  ASSERT_TRUE(server.IsRunning());
  const fs::path target = box.TargetFolder("Halcyra Survey");

  // The installed 1.0: its own update address leads nowhere; the redirect names the server.
  const fs::path v1 = box.Root() / "survey-1.0.hjires";
  const std::string deadAddress = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/bulletin.xml";
  ASSERT_TRUE(WritePackage(v1, PackageWithUpdateAddress("1.0", {"Core", "Tools"}, deadAddress),
                           {{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "version 1.0\n")})}},
                            {"Tools", {Folder(u"<TARGETDIR>", {File(u"tools.txt", "tools 1.0\n")})}}}));
  RunResult r = box.Run({"silent_mode", "use_full_installer", v1.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  ASSERT_EQ(ReadIfThere(target / "readme.txt"), "version 1.0\n");

  // What the server offers: Core 1.1 as a package of its own, a new feature, and 2.0 as a whole
  // installer (this program with the 2.0 archive appended).
  uint64_t size = 0;
  const std::vector<uint8_t> corePayload = EncodeLzmaAlone(BuildPayload({Folder(u"<TARGETDIR>", {File(u"readme.txt", "version 1.1\n")})}, &size), true);
  testsupport::WriteFile(web / "Core-1.1.lzma", std::string(corePayload.begin(), corePayload.end()));
  const std::string coreDigest = Sha1Hex(std::string(corePayload.begin(), corePayload.end()));
  ASSERT_TRUE(WritePackage(web / "setup-2.0", PackageWithUpdateAddress("2.0", {"Core", "Extras"}, bulletinUrl),
                           {{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "version 2.0\n")})}},
                            {"Extras", {Folder(u"<TARGETDIR>", {File(u"extras.txt", "extras 2.0\n")})}}},
                           testsupport::ReadFile(INSTALLER_PROGRAM)));
  const std::string setup = testsupport::ReadFile(web / "setup-2.0");
  testsupport::WriteFile(
      web / "bulletin.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Bulletin>\n <Installer InstallerVer=\"4.0\"/>\n"
      " <Version Ver=\"1.0\">\n"
      "  <Feature Name=\"Feature/Core\" Version=\"1.0\" Desc=\"The survey core\" Digest=\"" + coreDigest + "\" Timestamp=\"200\""
      " compressed-size=\"" + std::to_string(corePayload.size()) + "\" ReqSpace=\"" + std::to_string(size) + "\" url=\"Core-1.1.lzma\"/>\n"
      "  <Feature Name=\"Feature/Extras\" Version=\"1.0\" Desc=\"Symbols\" Digest=\"EE\" Timestamp=\"300\" url=\"Extras.lzma\"/>\n"
      " </Version>\n"
      " <Version Ver=\"2.0\">\n  <ReleaseNotes>Faster surveys</ReleaseNotes>\n"
      "  <FullInstaller prog-platform-mask=\"All\" inst-platform=\"PC\" inst-type=\"Full\" url=\"setup-2.0\" size=\"" +
          std::to_string(setup.size()) + "\" digest=\"" + Sha1Hex(setup) + "\"/>\n"
      " </Version>\n</Bulletin>\n");

  // The office program's side: "_install.xml" of the installation names the kept installer (here
  // a wrapper that runs the real one in the sandbox), "redirect_update.ini" the server.
  const fs::path wrapper = box.Root() / "setup";
  std::string script = "#!/bin/sh\n";
  const std::pair<const char*, const char*> variables[] = {{"HOME", "home"},           {"XDG_CONFIG_HOME", "config"},
                                                           {"XDG_DATA_HOME", "data"},   {"XDG_STATE_HOME", "state"},
                                                           {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "runtime"}};
  for (const auto& [name, sub] : variables) script += std::string("export ") + name + "='" + (box.Root() / sub).string() + "'\n";
  script += "export HALCYRA_SYSTEM_ROOT='" + box.SystemRoot().string() + "'\nexec '" + std::string(INSTALLER_PROGRAM) +
            "' use_full_installer '" + v1.string() + "' \"$@\"\n";
  testsupport::WriteFile(wrapper, script);
  ::chmod(wrapper.c_str(), 0755);
  testsupport::WriteFile(target / "_install.xml", "<?xml version=\"1.0\"?>\n<data><Path>" + wrapper.string() + "</Path></data>\n");
  const fs::path common = box.Root() / "common";
  fs::create_directories(common);
  testsupport::WriteFile(common / "redirect_update.ini", "[UpdateServer]\r\nURL=" + bulletinUrl + "\r\n");
  {
    Receiver receiver;
    office_update::UpdateChecker checker({target.string(), common.string(), office_update::kDefaultCheckTimeoutMs}, &receiver);
    checker.Start(true);
    ASSERT_EQ(receiver.Wait(), "found") << platform::text::Utf16ToUtf8(checker.GetErrorText()) << ReadIfThere(box.LogFiles().back());
    const office_update::UpdateCheckResults results = checker.GetResult();
    ASSERT_EQ(results.newVersions.size(), 1u);
    EXPECT_EQ(results.newVersions[0].GetVersionText(), u"2.0");
    EXPECT_EQ(results.newVersions[0].releaseNotes, u"Faster surveys");
    ASSERT_EQ(results.featureUpdates.size(), 2u);
    EXPECT_EQ(results.featureUpdates[0].name, u"Feature/Core");
    EXPECT_EQ(results.featureUpdates[0].changeType, office_update::kChangeNewInstalled);
    EXPECT_EQ(results.featureUpdates[0].timestamp, 200);
    EXPECT_EQ(results.featureUpdates[1].name, u"Feature/Extras");
    EXPECT_EQ(results.featureUpdates[1].changeType, office_update::kChangeNew);
  }
  // The installer's own exit code: both flags; and 0x80000000 without a server.
  const fs::path folder = box.Root() / "result";
  fs::create_directories(folder);
  r = box.Run({"use_full_installer", v1.string(), "override_live_update_url", bulletinUrl, "silent_mode", "check_for_updates", folder.string()});
  EXPECT_EQ(r.exitCode, 3u) << r.output;
  const auto lint = testsupport::RunTool({"xmllint", "--noout", (folder / "update_info.xml").string()});
  EXPECT_EQ(lint.exit_code, 0) << lint.output;
  r = box.Run({"use_full_installer", v1.string(), "silent_mode", "check_for_updates", folder.string()});
  EXPECT_EQ(r.exitCode, 0x80000000u) << r.output;
  r = box.Run({"use_full_installer", v1.string(), "silent_mode", "check_for_updates", (folder / "update_info.xml").string()});
  EXPECT_EQ(r.exitCode, 0x10000000u) << r.output;
  {
    testsupport::WriteFile(common / "redirect_update.ini", "[UpdateServer]\r\nURL=" + deadAddress + "\r\n");
    Receiver receiver;
    office_update::UpdateChecker checker({target.string(), common.string(), office_update::kDefaultCheckTimeoutMs}, &receiver);
    checker.Start(false);
    EXPECT_EQ(receiver.Wait(), "error");
    EXPECT_EQ(checker.GetErrorText(), office_update::GetInternetErrorText(0x80041C05));
  }

  // Apply the feature updates: Core comes from its download, Tools stays as it is.
  const ino_t toolsInode = [&] {
    struct stat st {};
    ::stat((target / "tools.txt").c_str(), &st);
    return st.st_ino;
  }();
  r = box.Run({"use_full_installer", v1.string(), "override_live_update_url", bulletinUrl, "silent_mode", "update_mode", "features"});
  ASSERT_EQ(r.exitCode, 0u) << r.output << ReadIfThere(box.LogFiles().back());
  EXPECT_EQ(ReadIfThere(target / "readme.txt"), "version 1.1\n");
  struct stat st {};
  ASSERT_EQ(::stat((target / "tools.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, toolsInode);
  // The download is kept in the product's cache under its item, version and digest, whole.
  {
    const fs::path cache = box.FindFile("InstalledLog.xml").parent_path() / "Packages";
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(cache)) kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    const std::string name = kept[0].filename().string();
    EXPECT_EQ(name.rfind("Feature_Core_", 0), 0u) << name;
    const std::string tail = "_" + coreDigest + ".lzma";
    EXPECT_EQ(name.size() > tail.size() ? name.substr(name.size() - tail.size()) : name, tail);
    if (testsupport::HaveTool("xz")) {
      const auto check = testsupport::RunTool({"xz", "--format=lzma", "-t", kept[0].string()});
      EXPECT_EQ(check.exit_code, 0) << check.output;
    }
  }
  // Checked again, Core is now up to date: only the new version and the new feature remain.
  r = box.Run({"use_full_installer", v1.string(), "override_live_update_url", bulletinUrl, "silent_mode", "check_for_updates", folder.string()});
  EXPECT_EQ(r.exitCode, 1u) << r.output;
  EXPECT_EQ(ReadIfThere(folder / "update_info.xml").find("Feature/Core"), std::string::npos) << ReadIfThere(folder / "update_info.xml");

  // Apply the new version: the installer downloads 2.0, checks it and starts it, and 2.0 installs
  // itself over 1.0.
  r = box.Run({"use_full_installer", v1.string(), "override_live_update_url", bulletinUrl, "silent_mode", "update_mode", "newversion"});
  ASSERT_EQ(r.exitCode, 0u) << r.output << ReadIfThere(box.LogFiles().back());
  // The run names the process it started; its end is awaited before the results are read.
  const std::string log = ReadIfThere(box.LogFiles().back());
  const size_t at = log.find(" as process ");
  ASSERT_NE(at, std::string::npos) << log;
  platform::process::Process started;
  if (platform::process::OpenProcess(static_cast<pid_t>(std::stol(log.substr(at + 12))), &started) == platform::kErrorSuccess) {
    EXPECT_EQ(started.Wait(120000), platform::process::WaitResult::kSignalled);
  }
  const std::string installedLog = ReadIfThere(box.FindFile("InstalledLog.xml"));
  EXPECT_NE(installedLog.find("<InstalledProgramVersion>2.0</InstalledProgramVersion>"), std::string::npos)
      << installedLog << ReadIfThere(box.Root() / "output.txt");
  EXPECT_EQ(ReadIfThere(target / "readme.txt"), "version 2.0\n");
  EXPECT_EQ(ReadIfThere(target / "extras.txt"), "extras 2.0\n");
  EXPECT_FALSE(fs::exists(target / "tools.txt"));
}

TEST_F(UpdateRunTest, AnOfferedInstallerWithoutDigestWithAWrongOneOrNotDownloadedIsNeverStarted) {
  ASSERT_TRUE(server.IsRunning());
  const fs::path v1 = box.Root() / "survey-1.0.hjires";
  ASSERT_TRUE(WritePackage(v1, PackageWithUpdateAddress("1.0", {"Core"}, bulletinUrl),
                           {{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "version 1.0\n")})}}}));
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", v1.string()}).exitCode, 0u);
  // The offered "installer" would leave a mark if it ever ran.
  const fs::path mark = box.Root() / "ran";
  const std::string fake = "#!/bin/sh\ntouch '" + mark.string() + "'\n";
  testsupport::WriteFile(web / "setup-2.0", fake);
  // No digest, a wrong one, and a download that fails (not found).
  const std::pair<std::string, std::string> offers[] = {
      {"setup-2.0", std::string()}, {"setup-2.0", Sha1Hex(fake + "x")}, {"missing-2.0", Sha1Hex(fake)}};
  for (const auto& [file, digest] : offers) {
    testsupport::WriteFile(web / "bulletin.xml",
                           "<Bulletin><Version Ver=\"1.0\"/><Version Ver=\"2.0\"><FullInstaller prog-platform-mask=\"All\" inst-platform=\"PC\" "
                           "inst-type=\"Full\" url=\"" + file + "\" size=\"" + std::to_string(fake.size()) + "\" digest=\"" + digest + "\"/></Version></Bulletin>");
    const RunResult r = box.Run({"use_full_installer", v1.string(), "silent_mode", "update_mode", "newversion"});
    EXPECT_EQ(r.exitCode, 1u) << file << digest << r.output;
    EXPECT_FALSE(fs::exists(mark)) << file << digest;
  }
}

TEST_F(UpdateRunTest, ASilentFeatureUpdateAddsTheNewFeaturesThePackageWouldInstallUnasked) {
  ASSERT_TRUE(server.IsRunning());
  const fs::path target = box.TargetFolder("Halcyra Survey");
  const fs::path v1 = box.Root() / "survey-1.0.hjires";
  ASSERT_TRUE(WritePackage(v1, PackageWithUpdateAddress("1.0", {"Core"}, bulletinUrl),
                           {{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "version 1.0\n")})}}}));
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", v1.string()}).exitCode, 0u);
  // Two new features on the server: one the package installs unasked, one the user would choose.
  std::string records;
  for (const auto& [name, presel] : {std::pair<std::string, std::string>{"Symbols", "Required"}, {"Samples", "Not preselected"}}) {
    uint64_t size = 0;
    const std::vector<uint8_t> packed =
        EncodeLzmaAlone(BuildPayload({Folder(u"<TARGETDIR>", {File(std::u16string(name.begin(), name.end()) + u".txt", name + "\n")})}, &size), true);
    testsupport::WriteFile(web / (name + ".lzma"), std::string(packed.begin(), packed.end()));
    records += "  <Feature Name=\"Feature/" + name + "\" Version=\"1.0\" Desc=\"" + name + "\" Presel=\"" + presel + "\" Digest=\"" +
               Sha1Hex(std::string(packed.begin(), packed.end())) + "\" Timestamp=\"400\" compressed-size=\"" +
               std::to_string(packed.size()) + "\" ReqSpace=\"" + std::to_string(size) + "\" url=\"" + name + ".lzma\"/>\n";
  }
  testsupport::WriteFile(web / "bulletin.xml", "<?xml version=\"1.0\"?>\n<Bulletin>\n <Version Ver=\"1.0\">\n" + records + " </Version>\n</Bulletin>\n");
  const RunResult r = box.Run({"use_full_installer", v1.string(), "silent_mode", "update_mode", "features"});
  ASSERT_EQ(r.exitCode, 0u) << r.output << ReadIfThere(box.LogFiles().back());
  EXPECT_EQ(ReadIfThere(target / "Symbols.txt"), "Symbols\n");
  EXPECT_FALSE(fs::exists(target / "Samples.txt"));
  EXPECT_EQ(ReadIfThere(target / "readme.txt"), "version 1.0\n");
  const std::string installedLog = ReadIfThere(box.FindFile("InstalledLog.xml"));
  EXPECT_NE(installedLog.find("Symbols"), std::string::npos) << installedLog;
  EXPECT_EQ(installedLog.find("Samples"), std::string::npos) << installedLog;
}

// A feature update whose two features both come over HTTP: the first installs while the second is
// still downloading. The server holds back the end of the second file until the installation log
// says the first feature is installed, so the run can only finish if the two overlap.
class OverlappedDownloadRunTest : public UpdateRunTest {
 protected:
  // Incompressible content, so that the packed payload is longer than the part the server holds.
  static std::string Noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 24);
    }
    return bytes;
  }
  // Installs 1.0 (Core and Tools from the archive) and publishes both as downloads; `toolsDigest`
  // replaces the Tools package's digest when not empty; Tools holds `toolsSize` bytes.
  void PrepareUpdate(const std::string& toolsDigest = {}, size_t toolsSize = 8192) {
    ASSERT_TRUE(server.IsRunning());
    ASSERT_TRUE(WritePackage(v1, PackageWithUpdateAddress("1.0", {"Core", "Tools"}, bulletinUrl),
                             {{"Core", {Folder(u"<TARGETDIR>", {File(u"core.txt", "core 1.0\n")})}},
                              {"Tools", {Folder(u"<TARGETDIR>", {File(u"tools.txt", "tools 1.0\n")})}}}));
    const RunResult r = box.Run({"silent_mode", "use_full_installer", v1.string()});
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    std::string records;
    for (const auto& [name, payloadFile] : {std::pair<std::string, std::u16string>{"Core", u"core.bin"}, {"Tools", u"tools.bin"}}) {
      uint64_t size = 0;
      const std::vector<uint8_t> packed =
          EncodeLzmaAlone(BuildPayload({Folder(u"<TARGETDIR>", {File(payloadFile, Noise(name == "Tools" ? toolsSize : 8192, name.size()))})}, &size), true);
      const std::string bytes(packed.begin(), packed.end());
      testsupport::WriteFile(web / (name + ".lzma"), bytes);
      const std::string digest = name == "Tools" && !toolsDigest.empty() ? toolsDigest : Sha1Hex(bytes);
      records += "  <Feature Name=\"Feature/" + name + "\" Version=\"1.0\" Desc=\"" + name + "\" Digest=\"" + digest +
                 "\" Timestamp=\"500\" compressed-size=\"" + std::to_string(packed.size()) + "\" ReqSpace=\"" +
                 std::to_string(size) + "\" url=\"" + name + ".lzma\"/>\n";
    }
    testsupport::WriteFile(web / "bulletin.xml", "<?xml version=\"1.0\"?>\n<Bulletin>\n <Version Ver=\"1.0\">\n" + records + " </Version>\n</Bulletin>\n");
    // The end of Tools waits until the logs tell of one more installation of Core.
    const std::string installed = "Installation of Feature/Core successfull";
    const std::string logs = box.AllLogs();
    size_t count = 0;
    for (size_t at = logs.find(installed); at != std::string::npos; at = logs.find(installed, at + 1)) ++count;
    testsupport::WriteFile(web / "Tools.lzma.wait", box.Root().string() + "\ninstaller\n" + installed + "\n" + std::to_string(count + 1));
  }
  RunResult Update() const { return box.Run({"use_full_installer", v1.string(), "silent_mode", "update_mode", "features"}); }

  const fs::path v1 = box.Root() / "survey-1.0.hjires";
  const fs::path target = box.TargetFolder("Halcyra Survey");
};

TEST_F(OverlappedDownloadRunTest, TheFirstDownloadInstallsWhileTheNextIsStillComing) {
  ASSERT_NO_FATAL_FAILURE(PrepareUpdate());
  const RunResult r = Update();
  const std::string log = ReadIfThere(box.LogFiles().back());
  ASSERT_EQ(r.exitCode, 0u) << r.output << log;
  EXPECT_EQ(ReadIfThere(target / "core.bin"), Noise(8192, 4));
  EXPECT_EQ(ReadIfThere(target / "tools.bin"), Noise(8192, 5));
  // In the log: Core downloaded, Core installed, only then Tools downloaded and installed.
  const std::vector<std::string> order = {"Download of file at " + server.Url("/files/Core.lzma") + " returned 0",
                                          "Starting installation of Feature/Core",
                                          "Installation of Feature/Core successfull",
                                          "Download of file at " + server.Url("/files/Tools.lzma") + " returned 0",
                                          "Starting installation of Feature/Tools",
                                          "Installation of Feature/Tools successfull"};
  size_t at = 0;
  for (const std::string& line : order) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    at = found + line.size();
  }
}

TEST_F(OverlappedDownloadRunTest, AFailedLaterDownloadTakesBackTheFeatureAlreadyInstalled) {
  ASSERT_NO_FATAL_FAILURE(PrepareUpdate(Sha1Hex("not the tools package")));
  const auto before = HashTree(target);
  const RunResult r = Update();
  const std::string log = ReadIfThere(box.LogFiles().back());
  EXPECT_EQ(r.exitCode, 1u) << r.output << log;
  // Core was placed from its download before Tools failed; the target holds 1.0 again, whole.
  EXPECT_NE(log.find("Installation of Feature/Core successfull"), std::string::npos) << log;
  EXPECT_NE(log.find("The download of Feature/Tools failed (3)"), std::string::npos) << log;
  EXPECT_EQ(HashTree(target), before);
  EXPECT_NE(ReadIfThere(box.FindFile("InstalledLog.xml")).find("core.txt"), std::string::npos);
}

// Tools comes slowly but steadily (about 2500 bytes a second, so the downloader's stall time-out
// never fires). Once the quiet time after the write-speed measurement is over, the real
// installer shows a time-left estimate, kept with take_times in "etr.csv" (read with python3's
// csv); the silent run prints no time-left line.
TEST_F(OverlappedDownloadRunTest, ASlowDownloadGetsATimeLeftEstimate) {
  if (!testsupport::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  ASSERT_NO_FATAL_FAILURE(PrepareUpdate({}, 50000));
  fs::remove(web / "Tools.lzma.wait");
  testsupport::WriteFile(web / "Tools.lzma.rate", "2500");
  const RunResult r = box.Run({"use_full_installer", v1.string(), "silent_mode", "update_mode", "features", "take_times"});
  ASSERT_EQ(r.exitCode, 0u) << r.output << ReadIfThere(box.LogFiles().back());
  EXPECT_EQ(ReadIfThere(target / "tools.bin"), Noise(50000, 5));
  EXPECT_EQ(r.output.find("remaining"), std::string::npos) << r.output;

  const auto rows = testsupport::RunTool(
      {"python3", "-c", "import csv,sys\nwith open(sys.argv[1], newline='') as f:\n for row in csv.reader(f, delimiter=';'):\n  print(row[2])",
       (box.Root() / "data/Halcyra Installer/etr.csv").string()});
  ASSERT_EQ(rows.exit_code, 0) << rows.output;
  // Shown values: rounded up to 5 s, and within the 20 s the whole download takes.
  std::vector<int> shown;
  std::istringstream lines(rows.output);
  for (std::string line; std::getline(lines, line);) shown.push_back(std::stoi(line));
  const auto known = std::find_if(shown.begin(), shown.end(), [](int s) { return s > 0; });
  ASSERT_NE(known, shown.end()) << rows.output;
  EXPECT_EQ(*known % 5, 0) << rows.output;
  EXPECT_LE(*known, 30) << rows.output;
}

// The update check takes its bulletin from the start checks; a search that fails is reported as
// such, with the download's result in the low bits.
TEST_F(UpdateRunTest, AnUpdateCheckWhoseBulletinFailsSaysWhy) {
  ASSERT_TRUE(server.IsRunning());
  const fs::path v1 = box.Root() / "survey-1.0.hjires";
  ASSERT_TRUE(WritePackage(v1, PackageWithUpdateAddress("1.0", {"Core"}, bulletinUrl),
                           {{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "version 1.0\n")})}}}));
  // Not ".xml": it must end with the SHA-1 of what comes before it.
  testsupport::WriteFile(web / "bulletin.bin", std::string(64, 'x'));
  const fs::path folder = box.Root() / "result";
  fs::create_directories(folder);
  const std::pair<std::string, uint32_t> cases[] = {{server.Url("/files/missing.xml"), 0x40000002u},
                                                    {server.Url("/files/bulletin.bin"), 0x40000003u}};
  for (const auto& [address, expected] : cases) {
    const RunResult r =
        box.Run({"use_full_installer", v1.string(), "override_live_update_url", address, "silent_mode", "check_for_updates", folder.string()});
    EXPECT_EQ(r.exitCode, expected) << address << r.output;
    EXPECT_FALSE(fs::exists(folder / "update_info.xml")) << address;
  }
}

// The office program's side of an update, as it is: it finds the kept installer through
// "_install.xml", stores the argument list of its available-updates dialog, and that list is run
// exactly as stored after the program ended, without a display. Feature updates and the new
// version both reach the product; every failure (a download that does not match, a new installer
// that cannot go on) ends with a code other than 0 and leaves the product as it was.
TEST_F(UpdateRunTest, TheUpdateCommandsTheOfficeProgramStoresBringTheProductToTheNewVersion) {
  ASSERT_TRUE(server.IsRunning());
  const fs::path target = box.TargetFolder("Halcyra Survey");
  const fs::path v1 = box.Root() / "survey-1.0.hjires";
  ASSERT_TRUE(WritePackage(v1, PackageWithUpdateAddress("1.0", {"Core"}, server.Url("/files/none.xml")),
                           {{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "version 1.0\n")})}}}));
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", v1.string()}).exitCode, 0u);
  // The all-users folder redirects the update server, so the stored lists carry the address.
  const fs::path common = box.Root() / "common";
  fs::create_directories(common);
  testsupport::WriteFile(common / "redirect_update.ini", "[UpdateServer]\r\nURL=" + bulletinUrl + "\r\n");
  const office_update::UpdateChecker checker({target.string(), common.string(), office_update::kDefaultCheckTimeoutMs}, nullptr);
  ASSERT_FALSE(checker.GetInstallerPath().empty());
  const auto stored = [&](const char16_t* option) {
    std::vector<std::string> argv = {"--program"};
    for (const std::u16string& a : office_update::BuildApplyArguments(checker.GetInstallerPath(), option, common.string()))
      argv.push_back(platform::text::Utf16ToUtf8(a));
    return argv;
  };
  EXPECT_EQ(stored(office_update::kApplyFeaturesOption).size(), 6u);  // program, two words, the address
  int timestamp = 100;
  const auto publishCore = [&](const std::string& content, const std::string& digestOverride) {
    uint64_t size = 0;
    const std::vector<uint8_t> packed = EncodeLzmaAlone(BuildPayload({Folder(u"<TARGETDIR>", {File(u"readme.txt", content)})}, &size), true);
    const std::string bytes(packed.begin(), packed.end());
    testsupport::WriteFile(web / "Core.lzma", bytes);
    return "  <Feature Name=\"Feature/Core\" Version=\"1.0\" Desc=\"Core\" Digest=\"" +
           (digestOverride.empty() ? Sha1Hex(bytes) : digestOverride) + "\" Timestamp=\"" + std::to_string(timestamp += 100) +
           "\" compressed-size=\"" + std::to_string(packed.size()) + "\" ReqSpace=\"" + std::to_string(size) + "\" url=\"Core.lzma\"/>\n";
  };
  const auto bulletin = [&](const std::string& features, const std::string& newVersion) {
    testsupport::WriteFile(web / "bulletin.xml", "<?xml version=\"1.0\"?>\n<Bulletin>\n <Version Ver=\"1.0\">\n" + features +
                                                     " </Version>\n" + newVersion + "</Bulletin>\n");
  };
  const auto offer = [&](const std::string& file) {
    const std::string bytes = testsupport::ReadFile(web / file);
    return " <Version Ver=\"2.0\">\n  <FullInstaller prog-platform-mask=\"All\" inst-platform=\"PC\" inst-type=\"Full\" url=\"" + file +
           "\" size=\"" + std::to_string(bytes.size()) + "\" digest=\"" + Sha1Hex(bytes) + "\"/>\n </Version>\n";
  };

  // "update_mode features": Core comes from the server.
  bulletin(publishCore("version 1.1\n", {}), {});
  RunResult r = box.Run(stored(office_update::kApplyFeaturesOption));
  EXPECT_EQ(r.exitCode, 0u) << r.output << ReadIfThere(box.LogFiles().back());
  EXPECT_EQ(ReadIfThere(target / "readme.txt"), "version 1.1\n");
  EXPECT_NE(box.AllLogs().find("The run goes on without its wizard: no display can be opened"), std::string::npos);
  // A download that does not match its digest changes nothing.
  bulletin(publishCore("version 1.2\n", Sha1Hex("something else")), {});
  r = box.Run(stored(office_update::kApplyFeaturesOption));
  EXPECT_NE(r.exitCode, 0u) << r.output;
  EXPECT_EQ(ReadIfThere(target / "readme.txt"), "version 1.1\n");

  // "update_mode newversion" whose new installer cannot go on (it ends with 3): never success.
  testsupport::WriteFile(web / "broken-2.0", "#!/bin/sh\nexit 3\n");
  bulletin({}, offer("broken-2.0"));
  r = box.Run(stored(office_update::kApplyNewVersionOption));
  EXPECT_NE(r.exitCode, 0u) << r.output << ReadIfThere(box.LogFiles().back());
  EXPECT_NE(box.AllLogs().find("The new installer ended with the exit code 3"), std::string::npos);
  EXPECT_NE(ReadIfThere(box.FindFile("InstalledLog.xml")).find("<InstalledProgramVersion>1.0<"), std::string::npos);

  // The whole 2.0 installer: the run ends once 2.0 is installed, with its result.
  ASSERT_TRUE(WritePackage(web / "setup-2.0", PackageWithUpdateAddress("2.0", {"Core", "Extras"}, bulletinUrl),
                           {{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "version 2.0\n")})}},
                            {"Extras", {Folder(u"<TARGETDIR>", {File(u"extras.txt", "extras 2.0\n")})}}},
                           testsupport::ReadFile(INSTALLER_PROGRAM)));
  bulletin({}, offer("setup-2.0"));
  r = box.Run(stored(office_update::kApplyNewVersionOption));
  EXPECT_EQ(r.exitCode, 0u) << r.output << box.AllLogs();
  EXPECT_NE(ReadIfThere(box.FindFile("InstalledLog.xml")).find("<InstalledProgramVersion>2.0<"), std::string::npos);
  EXPECT_EQ(ReadIfThere(target / "readme.txt"), "version 2.0\n");
  EXPECT_EQ(ReadIfThere(target / "extras.txt"), "extras 2.0\n");
  // The waiting run let the new installer make its working folder at once.
  EXPECT_EQ(box.AllLogs().find("mutex was not taken"), std::string::npos);
}
