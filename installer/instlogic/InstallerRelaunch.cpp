/*
 * Hands this run over to another installer build, or starts a program, only after its bytes match
 * a SHA-1. UnpackDownloadedInstaller checks the packed bytes, writes the program and returns the
 * digest of the unpacked file; that second digest, not the one of the download, is what
 * StartCheckedInstaller needs. StartCheckedProgram does the work of starting: it checks the open
 * file, checks its owner and mode, copies it through the same descriptor and runs the copy.
 * BuildSelfRelaunchArguments supplies the words that ParseArguments reads in the new process.
 */
#include "InstallerRelaunch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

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
    // Update takes a 32-bit length, so large input goes in pieces of at most 1 GiB. Without this a
    // buffer of 5 GiB would be cut to 1 GiB by the cast.
    const uint32_t step = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 30));
    sha.Update(step, bytes.data() + done);
    done += step;
  }
  return sha.FinalHex(20);
}

// Copies the checked file through its descriptor into a new folder of ours that is closed to
// others, checking the digest of the bytes it copies once more. The copy is what is started: no
// one can put another file under its name between the check and the start. Empty on failure
// (nothing is left behind then).
std::string CopyCheckedProgram(int fd, const std::string& name, const CQvsStringW& digest) {
  const platform::paths::FolderResult temp = platform::paths::TempFolder();
  if (!temp) return {};
  std::string folder = temp.path + "/checked-XXXXXX";
  // mkdtemp replaces the X characters in `folder` itself and creates the folder for its owner
  // only, so the name is final only after this call.
  if (!::mkdtemp(folder.data())) return {};
  const std::string copy = folder + "/" + name;
  // O_EXCL makes the open fail if the name already exists, so the bytes never go into a file made
  // by someone else.
  const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  bool ok = out >= 0;
  Sha1 sha;
  std::vector<uint8_t> buffer(1 << 16);
  for (off_t offset = 0; ok;) {
    // pread takes its own offset and ignores the descriptor's position, so it does not matter
    // where the earlier digest check left it.
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the end of the file and the only good way out of this loop; a negative count is a
      // read error.
      ok = n == 0;
      break;
    }
    sha.Update(static_cast<uint32_t>(n), buffer.data());
    // write may take fewer bytes than asked: of 65536 bytes it may take 40000, and the next round
    // writes the other 25536. A result of 0 counts as failure, so the loop cannot spin.
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += w > 0 ? w : 0;
    }
    offset += n;
  }
  // The mode given to open is reduced by the umask; this sets it in full.
  ok = ok && ::fchmod(out, 0700) == 0;
  // Closed even after a failure, and before the start: Linux refuses to execute a file that is
  // still open for writing. An error from close also fails the copy.
  if (out >= 0) ok = ::close(out) == 0 && ok;
  ok = ok && sha.FinalHex(20).CompareNoCase(digest.c_str()) == 0;
  // The file goes before the folder, as rmdir removes only an empty one.
  if (!ok) {
    ::unlink(copy.c_str());
    ::rmdir(folder.c_str());
    return {};
  }
  return copy;
}

}  // namespace

std::vector<std::u16string> BuildSelfRelaunchArguments(const InstallerOptions& options, int64_t parentId,
                                                       const CQvsStringW& archivePath) {
  std::vector<std::u16string> arguments;
  const CQvsStringW self = GetRunningProgramPath();
  // A negative id, or an unknown path of this program, leaves the whole group out, since the
  // option needs both values.
  if (parentId >= 0 && !self.IsEmpty()) {
    CQvsStringW id;
    // Written in the base that ParseArguments expects: 420 becomes "1a4" and is read back as 420.
    id.Format(u"%llx", static_cast<unsigned long long>(parentId));
    arguments.insert(arguments.end(), {u"empty_installer", Text(id), Text(self)});
  }
  if (options.updateMode == kUpdateNewVersion) arguments.insert(arguments.end(), {u"update_mode", u"newversion"});
  if (options.updateMode == kUpdateFeatures) arguments.insert(arguments.end(), {u"update_mode", u"features"});
  if (options.forMobile) arguments.push_back(u"formobile");
  if (options.uninstallMode) arguments.push_back(u"uninstall_mode");
  if (!options.liveUpdateUrl.IsEmpty())
    arguments.insert(arguments.end(), {u"override_live_update_url", Text(options.liveUpdateUrl)});
  // Both parts are required, because the word without a path would take the next argument as its
  // value.
  if (options.configMode != 0 && !options.configPath.IsEmpty())
    arguments.insert(arguments.end(), {options.configMode == 1 ? u"use_config" : u"make_config", Text(options.configPath)});
  if (options.silentMode) arguments.push_back(u"silent_mode");
  if (options.checkForUpdates) arguments.push_back(u"check_for_updates");
  if (options.dontRemoveOrigInstaller) arguments.push_back(u"dont_remove_orig_installer");
  if (options.purgeSharedData) arguments.push_back(u"purge_shared_data");
  if (options.showMessageForDebug) arguments.push_back(u"show_message_for_debug");
  // With this program's own path unknown no comparison is possible, so the archive is passed on.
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
  // The result is not looked at, since there may be no older file; the write below decides.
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
  // A failed fchmod is reported with the mismatch line too.
  if (!checked.Open(posix, digest) || (makeExecutable && ::fchmod(checked.Descriptor(), 0700) != 0)) {
    WriteInstallLogBanner(mismatchLine);
    return false;
  }
  // A file that another user owns or may write could change after its check.
  struct stat st {};
  // Asked of the descriptor, so it describes the file whose digest was checked. The owner must be
  // root or the effective user; mode 0755 passes and 0775 is refused.
  if (::fstat(checked.Descriptor(), &st) != 0 || (st.st_uid != 0 && st.st_uid != ::geteuid()) ||
      (st.st_mode & (S_IWGRP | S_IWOTH))) {
    WriteInstallLogBanner(u"Not started: another user owns or may change " + path);
    return false;
  }
  // The copy keeps the file name. For a path without a slash, npos + 1 wraps to 0 and the whole
  // path is the name.
  const std::string copy = CopyCheckedProgram(checked.Descriptor(), posix.substr(posix.find_last_of('/') + 1), digest);
  if (copy.empty()) {
    WriteInstallLogBanner(mismatchLine);
    return false;
  }
  // The first element is the copy's path, while the log lines below name the original one.
  std::vector<std::u16string> argv = {platform::text::Utf8ToUtf16(copy)};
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
  // Moved last, because the log line above still reads the process id from `child`.
  if (started) *started = std::move(child);
  return true;
}

bool StartCheckedInstaller(const CQvsStringW& path, const CQvsStringW& digest, const std::vector<std::u16string>& arguments,
                           platform::process::Process* started) {
  // No change of mode is asked for, since UnpackDownloadedInstaller has already made the file
  // executable.
  return StartCheckedProgram(path, digest, arguments, false,
                             u"The installer to start does not match what was unpacked: " + path, u"newer installer", started);
}

}  // namespace instlogic
