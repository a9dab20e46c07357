/*
 * Answers requests from a socket channel and runs a folder's "setup.lua" when its SHA-1 equals the
 * digest in the request. Run hands each message to OnRequest, which passes a setup request to
 * RunSetup and writes the answers back. RunSetup hashes and decodes the same bytes in memory, so a
 * later change to the file cannot alter what runs. m_busy is the shared state: RunSetup holds it
 * during a script, and a status request reports it.
 */
#include "AdminStub.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "InstallLogLines.h"
#include "InstallerScriptHost.h"
#include "PathHelpers.h"
#include "ScriptText.h"
#include "Sha1.h"
#include "utf.h"

namespace instlogic {
namespace {

// 16 MiB, or 16777216 bytes; a script of exactly this size is still accepted.
constexpr size_t kMaxScriptBytes = 16u << 20;

bool IsHexDigest(const CQvsStringW& text) {
  if (text.GetLength() != 40) return false;
  for (const char16_t c : text.View())
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
  return true;
}

// The whole regular file, read through one descriptor that never followed a link at its name.
bool ReadScriptOnce(const CQvsStringW& path, std::string* bytes) {
  std::u16string text(path.View());
  for (char16_t& c : text)
    if (c == u'\\') c = u'/';
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, which the S_ISREG test then
  // rejects. O_NOFOLLOW covers just the last path component.
  const int fd = ::open(platform::text::U8(text).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxScriptBytes;
  bytes->clear();
  char buffer[65536];
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) ok = false;
    if (got <= 0) break;
    bytes->append(buffer, static_cast<size_t>(got));
    // The size is tested again here because the file can grow after fstat.
    ok = bytes->size() <= kMaxScriptBytes;
  }
  ::close(fd);
  return ok;
}

int ResultOfHostError(int code) {
  switch (code) {
    case ScriptHost::kOutOfMemory: return kStubOutOfMemory;
    case ScriptHost::kFileNotFound: return kStubScriptMissing;
    case ScriptHost::kLuaError: return kStubScriptError;
    case ScriptHost::kEntryPointMissing: return kStubEntryMissing;
    default: return kStubFailed;
  }
}

}  // namespace

AdminStub::AdminStub(InstallerController& controller, int socket) : m_controller(controller), m_channel(socket) {}

bool AdminStub::Run() {
  m_channel.AddHandler([this](const RunAsMessage& message) { OnRequest(message); });
  const bool ok = m_channel.ReadLoop();
  m_channel.JoinHandlers();
  return ok;
}

void AdminStub::OnRequest(const RunAsMessage& message) {
  CQvsStringW text;
  switch (message.code) {
    case kRunAsStop:
      m_channel.Stop();
      return;
    case kRunAsRunSetup: {
      uint32_t value = 0;
      const int result = RunSetup(message.text, &value);
      // A run is answered by two messages, the value first and then the result: a script that
      // returns 1 gives "0" and then "1".
      text.Format(u"%u", value);
      m_channel.WriteMessage({kRunAsLastError, text});
      text.Format(u"%d", result);
      m_channel.WriteMessage({kRunAsResult, text});
      return;
    }
    case kRunAsStatus:
      m_channel.WriteMessage({m_busy ? kRunAsBusy : kRunAsIdle, CQvsStringW()});
      return;
    default:
      text.Format(u"%d", static_cast<int>(kStubUnknownRequest));
      m_channel.WriteMessage({kRunAsResult, text});
      return;
  }
}

int AdminStub::RunSetup(const CQvsStringW& request, uint32_t* value) {
  *value = 0;
  CQvsStringW digest, folder = request;
  const int semicolon = request.Find(u';');
  // Only 40 hex digits before the semicolon count as a digest. For "C:\a;b" the left part is
  // "C:\a", so the whole text stays the folder and the empty digest leads to the refusal below.
  if (semicolon >= 0 && IsHexDigest(request.Left(semicolon))) {
    digest = request.Left(semicolon);
    folder = request.Mid(semicolon + 1);
  }
  if (m_busy) return kStubBusy;
  if (folder.IsEmpty()) return kStubNoFolder;
  const CQvsStringW path = JoinPath(folder, u"setup.lua");
  HalAccess& hal = *m_controller.GetHalIn();
  if (!hal.Exists(path)) return kStubScriptMissing;
  bool expected = false;
  // The earlier test of m_busy is only a quick answer; this atomic exchange decides, so two
  // requests that both passed that test cannot both go on.
  if (!m_busy.compare_exchange_strong(expected, true)) return kStubBusy;
  int result = kStubFailed;
  std::string bytes;
  Sha1 sha;
  CQvsStringW actual;
  // After a failed read `actual` stays empty and cannot match a digest.
  if (ReadScriptOnce(path, &bytes)) {
    sha.Update(static_cast<uint32_t>(bytes.size()), bytes.data());
    actual = sha.FinalHex(20);
  }
  const std::optional<std::string> script = DecodeScriptBytes(bytes);
  if (digest.IsEmpty() || actual.CompareNoCase(digest.c_str()) != 0 || !script) {
    WriteInstallLogBanner(u"Refused to run " + path + u": it is not the script the installer named");
  } else {
    InstallerScriptHost host(m_controller);
    std::vector<CQvsStringW> results;
    const CQvsStringW text(std::u16string_view(platform::text::U16(*script)));
    bool succeeded = host.LoadScriptText(text) && CallScriptFunction(host, u"setup", {folder}, 1, &results) && !results.empty();
    if (succeeded) {
      // The script's own result passes through: 1 (a restart is needed) stays 1.
      const std::string number = platform::text::U8(results[0].View());
      // At most nine digits, so 999999999 is the largest value and std::stoi cannot overflow an
      // int; "-1" and "1.0" count as failures.
      succeeded = !number.empty() && number.size() <= 9 && number.find_first_not_of("0123456789") == std::string::npos;
      if (succeeded) result = std::stoi(number);
    }
    if (!succeeded) {
      *value = m_controller.GetRedistLastError();
      result = host.GetErrorCode() != ScriptHost::kNoError ? ResultOfHostError(host.GetErrorCode()) : kStubFailed;
    }
  }
  // Refusals and failures come through here too. A return added after the exchange must also clear
  // the flag, or later setup requests get kStubBusy.
  m_busy = false;
  return result;
}

}  // namespace instlogic
