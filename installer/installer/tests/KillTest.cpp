// Nothing lost: a silent install killed with SIGKILL anywhere in its run is finished by the next
// run, with every file whole, the user's own files untouched and no temporary siblings left.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "InstallerConfiguration.h"
#include "InstallerSandbox.h"
#include "ResourceArchive.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

std::vector<Node> ManyFiles() {
  std::mt19937 random(7);
  std::vector<Node> folders;
  for (int f = 0; f < 6; ++f) {
    std::vector<Node> files;
    for (int i = 0; i < 10; ++i) {
      std::string data(static_cast<size_t>(20000 + random() % 80000), '\0');
      for (char& c : data) c = static_cast<char>("abcdefgh 0123\n"[random() % 14]);
      files.push_back(File(u"file" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".dat", data));
    }
    folders.push_back(Folder(u"part" + std::u16string(1, static_cast<char16_t>(u'a' + f)), files));
  }
  folders.push_back(File(u"readme.txt", "new readme"));
  return {Folder(u"<TARGETDIR>", folders)};
}

void WriteExpected(const fs::path& root, const std::vector<Node>& nodes) {
  for (const Node& n : nodes) {
    const fs::path here = n.name == u"<TARGETDIR>" ? root : root / Utf8(n.name);
    if (n.isFile) {
      testsupport::WriteFile(here, n.data);
    } else {
      fs::create_directories(here);
      WriteExpected(here, n.children);
    }
  }
}

// Every file below `root` with its bytes, by relative path; the installer's record of its kept
// copy ("_install.xml") is not part of the package.
std::map<std::string, std::string> Contents(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    if (e.is_regular_file() && name != "_install.xml") out[name] = testsupport::ReadFile(e.path());
  }
  return out;
}

std::string BuildPackage(const std::vector<Node>& tree) {
  testsupport::TempDir dir;
  const std::string xml = PackageXml("Halcyra Survey", {"Core"});
  uint64_t size = 0;
  const std::vector<uint8_t> payload = BuildPayload(tree, &size);
  InstallerConfiguration configuration;
  configuration.targetPlatformMask = 48;
  std::vector<uint8_t> info;
  if (!WriteInstallerConfiguration(configuration, &info)) return {};
  if (!WriteArchive(dir / "p", {{u"Data", instlogic::kEntryStored, std::vector<uint8_t>(xml.begin(), xml.end()), xml.size()},
                                               {u"InstallerInfo", instlogic::kEntryStored, info, info.size()},
                                               {u"Feature/Core", instlogic::kEntryLzma, EncodeLzmaAlone(payload, true, 0), size}})) {
    return {};
  }
  return testsupport::ReadFile(dir / "p");
}

void Prepare(const InstallerSandbox& box, const std::string& package, const fs::path& target) {
  testsupport::WriteFile(box.PackagePath(), package);
  fs::create_directories(target);
  testsupport::WriteFile(target / "readme.txt", "the older readme");
  testsupport::WriteFile(target / "notes of the user.txt", "mine");
}

}  // namespace

TEST(KillTest, AnInstallKilledAnywhereIsFinishedByTheNextRun) {
  const std::vector<Node> tree = ManyFiles();
  const std::string package = BuildPackage(tree);
  ASSERT_FALSE(package.empty());
  testsupport::TempDir reference;
  WriteExpected(reference / "expected", tree);
  testsupport::WriteFile(reference / "expected" / "notes of the user.txt", "mine");
  const auto expected = Contents(reference / "expected");

  // How long one whole run takes here, so that the kills spread over it.
  std::chrono::steady_clock::duration whole{};
  {
    InstallerSandbox box;
    const fs::path target = box.TargetFolder("Halcyra Survey");
    Prepare(box, package, target);
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = box.Run({"silent_mode", "use_full_installer", box.PackagePath().string()});
    whole = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    ASSERT_EQ(Contents(target), expected);
  }

  int killed = 0;
  for (int k = 0; killed < 50 && k < 150; ++k) {
    InstallerSandbox box;
    const fs::path target = box.TargetFolder("Halcyra Survey");
    Prepare(box, package, target);
    const double at = (k % 60 + 0.5) / 60.0 * 0.95;
    platform::process::Process p = box.Start({"silent_mode", "use_full_installer", box.PackagePath().string()});
    ASSERT_TRUE(p.valid());
    std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(whole * at));
    p.Kill();
    p.Wait(platform::process::kInfinite);
    uint32_t code = 0;
    p.GetExitCode(&code);
    if (code == platform::process::kSignalExitCodeBase + 9) {
      ++killed;
    } else {
      // The run ended before its kill point: runs are quicker now than the measured one (a warm
      // cache, a machine less busy), so the later points are moved in.
      whole = whole * 4 / 5;
    }

    const RunResult again = box.Run({"silent_mode", "use_full_installer", box.PackagePath().string()});
    ASSERT_EQ(again.exitCode, 0u) << "kill point " << at << ": " << again.output;
    ASSERT_EQ(Contents(target), expected) << "kill point " << at;
    for (const auto& e : fs::recursive_directory_iterator(box.SystemRoot())) {
      const std::string name = e.path().filename().string();
      ASSERT_EQ(name.find(".hcy-"), std::string::npos) << e.path();
    }
  }
  EXPECT_GE(killed, 50);
}
