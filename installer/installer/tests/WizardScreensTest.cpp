// The installer's wizard on screens of other sizes (the dialog kit's screen layouts) and its
// progress page's banners: each on its own X server with a window manager, driven with the
// keyboard and the mouse as a user does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "InstallerConfiguration.h"
#include "InstallerSandbox.h"
#include "ResourceArchive.h"
#include "WizardDriver.h"
#include "testsupport.h"
#include "utf.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

// An X server of the given size with openbox on it, for the life of the object.
class ScopedXServer {
 public:
  explicit ScopedXServer(const std::string& size) {
    platform::process::StartOptions options;
    options.std_out = platform::process::StdStream::Pipe();
    options.std_err = platform::process::StdStream::Null();
    if (platform::process::StartProcess({u"Xvfb", u"-displayfd", u"1", u"-screen", u"0",
                                         platform::text::U16(size + "x24"), u"-nolisten", u"tcp", u"-noreset"},
                                        options, &server_) != platform::kErrorSuccess)
      return;
    std::string number;
    char c;
    while (::read(server_.stdout_fd(), &c, 1) == 1 && c != '\n') number += c;
    if (number.empty()) return;
    display_ = ":" + number;
    previous_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", display_.c_str(), 1);
    platform::process::StartOptions manager;
    manager.std_out = platform::process::StdStream::Null();
    manager.std_err = platform::process::StdStream::Null();
    platform::process::StartProcess({u"openbox", u"--sm-disable"}, manager, &manager_);
    // The manager runs once xdotool sees its windows' desktop.
    for (int i = 0; i < 100; ++i) {
      if (testsupport::RunTool({"xdotool", "get_num_desktops"}).exit_code == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ~ScopedXServer() {
    if (manager_.valid()) manager_.Kill(1000);
    if (server_.valid()) server_.Kill(1000);
    if (!display_.empty()) ::setenv("DISPLAY", previous_.c_str(), 1);
  }
  const std::string& Display() const { return display_; }

 private:
  platform::process::Process server_, manager_;
  std::string display_, previous_;
};

std::string LargeData(size_t size) {
  std::mt19937 random(11);
  static const char* words[] = {"station ", "offset ", "chainage ", "level ", "bearing ", "0.125 ", "17.5 ", "\n"};
  std::string s;
  while (s.size() < size) s += words[random() % 8];
  s.resize(size);
  return s;
}

Entry Lzma(const std::u16string& name, const std::vector<Node>& nodes) {
  uint64_t size = 0;
  const std::vector<uint8_t> payload = BuildPayload(nodes, &size);
  return {name, instlogic::kEntryLzma, EncodeLzmaAlone(payload, true), size};
}

// A 24-bit BMP file of one colour.
std::string Bmp(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t dataSize = static_cast<uint32_t>(stride * height), fileSize = 54 + dataSize;
  std::string s;
  auto le = [&s](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  s += "BM";
  le(fileSize, 4), le(0, 4), le(54, 4), le(40, 4), le(static_cast<uint32_t>(width), 4),
      le(static_cast<uint32_t>(height), 4);
  le(1, 2), le(24, 2), le(0, 4), le(dataSize, 4), le(2835, 4), le(2835, 4), le(0, 4), le(0, 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) s += std::string{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
    s.append(static_cast<size_t>(stride - width * 3), '\0');
  }
  return s;
}

// "Halcyra Survey" with one feature and, when asked, two banners (red and blue, each with its own
// address) for the large landscape screen, shown 250 ms each.
bool WritePackage(const fs::path& file, bool banners, size_t fileCount) {
  std::string xml = PackageXml("Halcyra Survey", {"Core"});
  if (banners) {
    xml.insert(xml.rfind("</data>"),
               " <Banners Interval=\"250\">\n"
               "  <BannerElement OrigPath=\"red.bmp\" BaseName=\"red\" Link=\"https://example.test/red\">"
               "<BannerScreenElement Screen=\"IC\" Available=\"Yes\" Format=\"Bmp\"/></BannerElement>\n"
               "  <BannerElement OrigPath=\"blue.bmp\" BaseName=\"blue\" Link=\"https://example.test/blue\">"
               "<BannerScreenElement Screen=\"IC\" Available=\"Yes\" Format=\"Bmp\"/></BannerElement>\n"
               " </Banners>\n");
  }
  const std::vector<uint8_t> data(xml.begin(), xml.end());
  InstallerConfiguration configuration;
  configuration.targetPlatformMask = 48;
  std::vector<uint8_t> info;
  if (!WriteInstallerConfiguration(configuration, &info)) return false;
  // Many files: an installation that takes a while.
  std::vector<Node> files;
  for (size_t i = 0; i < fileCount; ++i)
    files.push_back(File(u"part" + platform::text::U16(std::to_string(i)) + u".dat", LargeData(20000)));
  std::vector<Entry> entries = {
      {u"Data", instlogic::kEntryZlib, EncodeZlib(data), data.size()},
      {u"InstallerInfo", instlogic::kEntryStored, info, info.size()},
      Lzma(u"Feature/Core",
           {Folder(u"<TARGETDIR>", {File(u"readme.txt", "Halcyra Survey\n"), Folder(u"data", files)})})};
  if (banners) {
    for (const auto& [name, bytes] :
         {std::pair{u"Banners/0_pc", Bmp(240, 60, 255, 0, 0)}, std::pair{u"Banners/1_pc", Bmp(240, 60, 0, 0, 255)}}) {
      const std::vector<uint8_t> b(bytes.begin(), bytes.end());
      entries.push_back({name, instlogic::kEntryStored, b, b.size()});
    }
  }
  return WriteArchive(file, entries);
}

// Pixels of exactly this colour in a picture written by SaveWindowPicture (python3 reads it).
long PixelsOf(const fs::path& png, int r, int g, int b) {
  const auto out = testsupport::RunTool(
      {"python3", "-c",
       "import sys,zlib,struct\n"
       "d=open(sys.argv[1],'rb').read()\n"
       "w,h=struct.unpack('>II',d[16:24])\n"
       "i=8;idat=b''\n"
       "while i<len(d):\n"
       "  n=struct.unpack('>I',d[i:i+4])[0];t=d[i+4:i+8]\n"
       "  if t==b'IDAT': idat+=d[i+8:i+8+n]\n"
       "  i+=12+n\n"
       "raw=zlib.decompress(idat);s=w*3+1;want=bytes([int(sys.argv[2]),int(sys.argv[3]),int(sys.argv[4])])\n"
       "print(sum(1 for y in range(h) for x in range(0,w,4) if raw[y*s+1+x*3:y*s+4+x*3]==want))\n",
       png.string(), std::to_string(r), std::to_string(g), std::to_string(b)});
  return out.exit_code == 0 ? std::atol(out.output.c_str()) : -1;
}

class WizardScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "python3", "Xvfb", "openbox"})
      if (!testsupport::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    LeaveOutAccessibilityBridge(box);
  }
  // Starts the wizard on the package and walks it to the destination page; the window.
  unsigned long WalkToDestination() {
    const LogMarks before = MarkLogs(box);
    process = box.Start({"use_full_installer", box.PackagePath().string()});
    const unsigned long window = WaitForWizardWindow(process.pid(), "Installer");
    if (window == 0 || !WaitUntilPageTakesEnter(box, before)) return 0;
    // Start, welcome and users pages: Enter once on each.
    for (int step = 0; step < 3; ++step)
      if (WizardStep(PressNext(window, step, 120000)) != step + 1) return 0;
    return window;
  }
  void End() {
    if (process.valid() && process.Wait(0) != platform::process::WaitResult::kSignalled) process.Kill();
  }

  InstallerSandbox box;
  platform::process::Process process;
};

TEST_F(WizardScreensTest, EachScreenLayoutShowsThePageFromItsOwnTemplate) {
  ASSERT_TRUE(WritePackage(box.PackagePath(), false, 1));
  // A portrait screen is layout 0, a landscape one at most 800 pixels wide layout 3; both are
  // small, so the wizard covers the screen.
  struct Case {
    const char* screen;
    const char* picture;
    int width, height;
  };
  for (const Case& c : {Case{"768x1024", "wizard-07-destination-layout0.png", 768, 1024},
                        Case{"800x600", "wizard-07-destination-layout3.png", 800, 600}}) {
    SCOPED_TRACE(c.screen);
    ScopedXServer server(c.screen);
    ASSERT_FALSE(server.Display().empty());
    box.SetVariable("DISPLAY", server.Display());
    const unsigned long window = WalkToDestination();
    ASSERT_NE(window, 0u) << box.AllLogs();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const fs::path png = box.Root() / c.picture;
    ASSERT_TRUE(SaveWindowPicture(window, png));
    EXPECT_GT(CountColours(png), 8);
    testsupport::SaveNamedArtifact(png, c.picture);
    // The wizard covers the screen (inside the window manager's border).
    EXPECT_GE(GeometryValue(window, "WIDTH"), c.width - 4);
    EXPECT_GE(GeometryValue(window, "HEIGHT"), c.height - 4);
    End();
  }
}

TEST_F(WizardScreensTest, BannersRotateAndAClickOpensTheShownBannersAddress) {
  ASSERT_TRUE(WritePackage(box.PackagePath(), true, 4000));
  // The desktop's opener is a stand-in that writes down what it was asked to open.
  const fs::path bin = box.Root() / "bin";
  fs::create_directories(bin);
  const fs::path opened = box.Root() / "opened";
  testsupport::WriteFile(bin / "xdg-open", "#!/bin/sh\necho \"$1\" >> '" + opened.string() + "'\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  box.SetVariable("PATH", bin.string() + ":" + std::getenv("PATH"));
  ScopedXServer server("1920x1080");
  ASSERT_FALSE(server.Display().empty());
  box.SetVariable("DISPLAY", server.Display());
  const unsigned long window = WalkToDestination();
  ASSERT_NE(window, 0u) << box.AllLogs();
  TypeKeys(window, {"Return"});  // destination
  ASSERT_EQ(WizardStep(WaitForStep(window, 4, 20000)), 4);
  TypeKeys(window, {"Return"});  // features: Install
  ASSERT_EQ(WizardStep(WaitForStep(window, 5, 20000)), 5);
  // A click on the banner opens the address of the banner it shows.
  const int width = GeometryValue(window, "WIDTH"), height = GeometryValue(window, "HEIGHT");
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  testsupport::RunTool({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(width / 2),
                        std::to_string(height * 88 / 100), "click", "1"});
  // Both pictures show one after the other.
  std::vector<fs::path> pictures;
  for (int i = 0; i < 12 && WizardStep(WindowTitle(window)) == 5; ++i) {
    pictures.push_back(box.Root() / ("banner" + std::to_string(i) + ".png"));
    ASSERT_TRUE(SaveWindowPicture(window, pictures.back()));
  }
  bool red = false, blue = false;
  for (const fs::path& png : pictures) {
    const bool redHere = PixelsOf(png, 255, 0, 0) > 100, blueHere = PixelsOf(png, 0, 0, 255) > 100;
    if (redHere && !red) testsupport::SaveNamedArtifact(png, "wizard-10-progress-banner.png");
    red |= redHere;
    blue |= blueHere;
  }
  EXPECT_TRUE(red && blue) << pictures.size() << " pictures";
  for (int i = 0; i < 50 && !fs::exists(opened); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string text = testsupport::ReadFile(opened);
  EXPECT_TRUE(text == "https://example.test/red\n" || text == "https://example.test/blue\n") << text;
  End();
}

}  // namespace
