// The exporter run as its callers run it, a separate process, with inputs that are wrong in
// every way a job or an output path can be: damaged jobs, crafted archives, what is not a file
// at all, outputs that name folders and names that are not UTF-8. Each run ends with its code
// in a few seconds, writes nothing but its output and leaves no working folder behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "program_sandbox.h"
#include "testsupport.h"

namespace officetest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Python: damages the job storage of a job file in place. argv: job file, what to damage
// ("table": a seeded table's records, "details": the job details' first record length).
constexpr char kDamage[] = R"PY(
import io, os, struct, sys, tempfile, zipfile, olefile
path, what = sys.argv[1], sys.argv[2]
def damage(storage_path):
    ole = olefile.OleFileIO(storage_path, write_mode=True)
    if what == 'table':
        for entry in ole.listdir():
            if entry[0] == 'Tables' and entry[-1] == 'Contents':
                data = ole.openstream(entry).read()
                if b'\n' in data and b'=' in data:
                    ole.write_stream(entry, data.replace(b'=', b'#', 1))
                    ole.close()
                    return '/'.join(entry)
    else:
        entry = ['MiscellaneousData', 'Job Details']
        data = bytearray(ole.openstream(entry).read())
        struct.pack_into('<i', data, 12, 0x7FFFFFF0)
        ole.write_stream(entry, bytes(data))
        ole.close()
        return '/'.join(entry)
    raise SystemExit('nothing to damage')
if zipfile.is_zipfile(path):
    raise SystemExit('a compound job file is expected')
print(damage(path))
)PY";

// Every file below `root` with its size, so that a run's writes show.
std::map<std::string, std::uintmax_t> FilesBelow(const fs::path& root) {
  std::map<std::string, std::uintmax_t> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::error_code ec;
    const auto status = entry.symlink_status(ec);
    const std::string name = fs::relative(entry.path(), root).string();
    files[name] = fs::is_regular_file(status) ? fs::file_size(entry.path(), ec) : 0;
  }
  return files;
}

TEST(OfficeExporter, BadInputsEndWithTheirCodeAndWriteNothingButTheOutput) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path work = box.Dir() / "work";
  const fs::path jobs = work / "jobs";
  fs::create_directories(jobs);
  fs::create_directories(work / "out");
  fs::create_directories(work / "caller");
  ASSERT_TRUE(MakeJobFile(jobs / "Site.rvp", 3));
  ASSERT_TRUE(MakeJobFile(jobs / "Plain.kdx11", 3));
  for (const char* what : {"table", "details"}) {
    const fs::path damaged = jobs / (std::string("Damaged-") + what + ".kdx11");
    fs::copy_file(jobs / "Plain.kdx11", damaged);
    const auto r = testsupport::RunTool({"/usr/bin/python3", "-c", kDamage, damaged.string(), what});
    ASSERT_EQ(r.exit_code, 0) << r.output;
  }
  // Archives whose directory claims far more entries than it holds.
  for (const auto& [name, claim] : {std::pair<std::string, std::string>{"Claims65534.rvp", "65534"},
                                    {"ClaimsAll.rvp", "4294967295"}}) {
    fs::copy_file(jobs / "Site.rvp", jobs / name);
    const auto r = testsupport::RunTool(
        {"/usr/bin/python3", "-c",
         "import struct, sys\n"
         "data = open(sys.argv[1], 'rb').read()\n"
         "claimed = int(sys.argv[2])\n"
         "eocd = data.rindex(b'PK\\x05\\x06')\n"
         "size, offset = struct.unpack('<II', data[eocd + 12:eocd + 20])\n"
         "body = data[:eocd]\n"
         "if claimed <= 0xFFFF:\n"
         "    tail = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, claimed, claimed, size, offset, 0)\n"
         "else:\n"
         "    tail = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, claimed, claimed, size, offset)\n"
         "    tail += struct.pack('<IIQI', 0x07064b50, 0, len(body), 1)\n"
         "    tail += struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)\n"
         "open(sys.argv[1], 'wb').write(body + tail)\n",
         (jobs / name).string(), claim});
    ASSERT_EQ(r.exit_code, 0) << r.output;
  }
  // A job whose name is not UTF-8.
  const std::string notUtf8 = "Site\xff\xfe.rvp";
  fs::copy_file(jobs / "Site.rvp", jobs / notUtf8);

  // A pipe and a device named as the job: nothing may wait on them or copy from them.
  ASSERT_EQ(::mkfifo((jobs / "Pipe.kdx11").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((jobs / "Pipe.rvp").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", jobs / "Zero.rvp");

  const std::string job = (jobs / "Site.rvp").string();
  const std::string out = (work / "out").string();
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string folder;   // the caller's folder, relative to the work folder ("" for the work folder)
    std::uint32_t code;
    std::string written;  // the one file the run may write, relative to the work folder
    std::string said = "";  // what the run tells on its error stream
  } cases[] = {
      {"a damaged table", {"exporter", (jobs / "Damaged-table.kdx11").string(), "LandXML", out + "/t.xml"}, "", 3, "",
       "these parts of it cannot be read"},
      {"damaged job details", {"exporter", (jobs / "Damaged-details.kdx11").string(), "LandXML", out + "/d.xml"}, "", 3,
       "", "MiscellaneousData/Job Details"},
      {"a directory claiming 65534 entries", {"exporter", (jobs / "Claims65534.rvp").string(), "DWG", out + "/c.dwg"}, "",
       3, ""},
      {"a zip64 directory claiming 2^32-1 entries",
       {"exporter", (jobs / "ClaimsAll.rvp").string(), "DWG", out + "/c.dwg"}, "", 3, ""},
      {"output \".\"", {"exporter", job, "HalcyraXML", "."}, "caller", 0, "caller/Site.xml"},
      {"output \"out/.\"", {"exporter", job, "KQZ", "out/."}, "", 0, "out/Site.kqz"},
      {"output \"out/..\"", {"exporter", job, "RVD", "out/.."}, "", 0, "Site.rvd"},
      {"an existing folder named without \"/\"", {"exporter", job, "DWG", out}, "", 0, "out/Site.dwg"},
      {"a pipe as the compound job", {"exporter", (jobs / "Pipe.kdx11").string(), "DWG", out + "/p.dwg"}, "", 3, ""},
      {"a pipe as the job archive", {"exporter", (jobs / "Pipe.rvp").string(), "DWG", out + "/p.dwg"}, "", 3, ""},
      {"a device as the job archive", {"exporter", (jobs / "Zero.rvp").string(), "DWG", out + "/z.dwg"}, "", 3, ""},
      {"a job name that is not UTF-8", {"exporter", (jobs / notUtf8).string(), "DWG", out + "/n.dwg"}, "", 3, "",
       "not valid UTF-8 text, so it cannot be used:\n" + (jobs / "Site\\xFF\\xFE.rvp").string()},
      {"an output name that is not UTF-8", {"exporter", job, "DWG", out + "/\xc3(.dwg"}, "", 4, "",
       "not valid UTF-8 text, so it cannot be used:\n" + out + "/\\xC3(.dwg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = FilesBelow(work);
    const auto started = Clock::now();
    const RunResult r = box.RunWithBytes(c.args, c.folder.empty() ? work : work / c.folder, 60000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    EXPECT_EQ(r.exit_code, c.code) << r.output;
    EXPECT_LT(took, 5000) << "ms for the run";
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    auto after = FilesBelow(work);
    if (!c.written.empty()) {
      EXPECT_TRUE(after.count(c.written) && !before.count(c.written)) << c.written << " was not written";
      after.erase(c.written);
      fs::remove(work / c.written);
    }
    EXPECT_EQ(after, before) << "the run wrote or changed something besides its output";
    EXPECT_EQ(box.WorkingFolderCount(), 0);
  }
}

}  // namespace
}  // namespace officetest
