#include "InstallerRelaunch.h"

#include <sys/stat.h>

#include "DigestCheckedFile.h"
#include "EntryDecoders.h"
#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "Sha1.h"
#include "paths.h"
#include "process.h"
#include "utf.h"

namespace instlogic {

namespace {

std::u16string Text(const CQvsStringW& text) { return std::u16string(text.View()); }

CQvsStringW Sha1Of(const std::vector<uint8_t>& bytes) {
  Sha1 sha;
  for (size_t done = 0; done < bytes.size();) {
    const uint32_t step = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 30));
    sha.Update(step, bytes.data() + done);
    done += step;
  }
  return sha.FinalHex(20);
}

}  // namespace

std::vector<std::u16string> BuildSelfRelaunchArguments(const InstallerOptions& options, int64_t parentId,
                                                       const CQvsStringW& archivePath) {
  std::vector<std::u16string> arguments;
  const CQvsStringW self = GetRunningProgramPath();
  if (parentId > 0 && !self.IsEmpty()) {
    CQvsStringW id;
    id.Format(u"%llx", static_cast<unsigned long long>(parentId));
    arguments.insert(arguments.end(), {u"empty_installer", Text(id), Text(self)});
  }
  if (options.updateMode == kUpdateNewVersion) arguments.insert(arguments.end(), {u"update_mode", u"newversion"});
  if (options.updateMode == kUpdateFeatures) arguments.insert(arguments.end(), {u"update_mode", u"features"});
  if (options.forMobile) arguments.push_back(u"formobile");
  if (options.uninstallMode) arguments.push_back(u"uninstall_mode");
  if (!options.liveUpdateUrl.IsEmpty())
    arguments.insert(arguments.end(), {u"override_live_update_url", Text(options.liveUpdateUrl)});
  if (options.configMode != 0 && !options.configPath.IsEmpty())
    arguments.insert(arguments.end(), {options.configMode == 1 ? u"use_config" : u"make_config", Text(options.configPath)});
  if (options.silentMode) arguments.push_back(u"silent_mode");
  if (options.checkForUpdates) arguments.push_back(u"check_for_updates");
  if (options.dontRemoveOrigInstaller) arguments.push_back(u"dont_remove_orig_installer");
  if (options.purgeSharedData) arguments.push_back(u"purge_shared_data");
  if (options.showMessageForDebug) arguments.push_back(u"show_message_for_debug");
  if (!archivePath.IsEmpty() && (self.IsEmpty() || !IsSameInstallerPath(archivePath, self)))
    arguments.insert(arguments.end(), {u"use_full_installer", Text(archivePath)});
  return arguments;
}

bool UnpackDownloadedInstaller(HalAccess& hal, const std::vector<uint8_t>& packed, const CQvsStringW& digest,
                               const CQvsStringW& path, CQvsStringW* unpackedDigest) {
  // Checked here again, right before it is used: the bytes may have come from anywhere.
  if (digest.IsEmpty() || Sha1Of(packed).CompareNoCase(digest.c_str()) != 0) {
    WriteInstallLogBanner(u"The downloaded installer does not match its digest");
    return false;
  }
  std::vector<uint8_t> program;
  if (!LzmaDecompressToBuffer(packed, 0, &program) || program.empty()) {
    WriteInstallLogBanner(u"The downloaded installer cannot be unpacked");
    return false;
  }
  hal.DeleteFile(path);
  if (!WriteBytesToFile(hal, program, path) ||
      ::chmod(platform::paths::ToPosixPath(path.View()).c_str(), 0700) != 0) {
    hal.DeleteFile(path);
    WriteInstallLogBanner(u"The downloaded installer cannot be written: " + path);
    return false;
  }
  *unpackedDigest = Sha1Of(program);
  return true;
}

bool StartCheckedProgram(const CQvsStringW& path, const CQvsStringW& digest, const std::vector<std::u16string>& arguments,
                         bool makeExecutable, const CQvsStringW& mismatchLine, const char16_t* what,
                         platform::process::Process* started) {
  const std::string posix = platform::paths::ToPosixPath(path.View());
  DigestCheckedFile checked;
  if (!checked.Open(posix, digest) || (makeExecutable && ::fchmod(checked.Descriptor(), 0700) != 0)) {
    WriteInstallLogBanner(mismatchLine);
    return false;
  }
  std::vector<std::u16string> argv = {platform::text::Utf8ToUtf16(posix)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  platform::process::Process child;
  const platform::WinError error = platform::process::StartProcess(argv, {}, &child);
  if (error != platform::kErrorSuccess) {
    LogInvokeError(CQvsStringW(u"starting the ") + what + u" " + path, static_cast<uint32_t>(error));
    return false;
  }
  CQvsStringW line;
  line.Format(u"Started the %s %s as process %d", what, path.c_str(), static_cast<int>(child.pid()));
  WriteInstallLogBanner(line);
  if (started) *started = std::move(child);
  return true;
}

bool StartCheckedInstaller(const CQvsStringW& path, const CQvsStringW& digest, const std::vector<std::u16string>& arguments) {
  return StartCheckedProgram(path, digest, arguments, false,
                             u"The installer to start does not match what was unpacked: " + path, u"newer installer");
}

}  // namespace instlogic
