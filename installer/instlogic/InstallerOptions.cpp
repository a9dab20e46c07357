/*
 * Turns the installer's arguments into the fields of InstallerOptions. A command line held as one
 * text goes through ParseCommandLine, which cuts it up with NextCommandLineToken and passes the
 * pieces to ParseArguments; arguments that are already split go there directly. ParseArguments
 * walks the list once from front to back and writes each field as it meets its word, so a false
 * result leaves the options read so far in place. IsSameInstallerPath stands apart and compares
 * two paths as text.
 */
#include "InstallerOptions.h"

#include <cwctype>

#include "Platforms.h"

namespace instlogic {

// A quote counts only as the first character of a token: `a"b c"` gives `a"b` and then `c"`. A
// pair of quotes with nothing between them gives an empty token and true, so an empty value can be
// passed.
bool NextCommandLineToken(const CQvsStringW& text, int* position, CQvsStringW* token) {
  int pos = *position;
  const int length = text.GetLength();
  while (pos < length && text.GetAt(pos) == u' ') ++pos;
  if (pos >= length) {
    *position = pos;
    return false;
  }
  if (text.GetAt(pos) == u'"') {
    const int close = text.Find(u'"', pos + 1);
    // `*position` stays where it was, so another call would fail at the same quote; at the end of
    // the text it moves to the end instead.
    if (close < 0) return false;
    *token = text.Mid(pos + 1, close - pos - 1);
    *position = close + 1;
    return true;
  }
  int end = pos;
  while (end < length && text.GetAt(end) != u' ') ++end;
  *token = text.Mid(pos, end - pos);
  *position = end;
  return true;
}

bool ParseCommandLine(const CQvsStringW& commandLine, InstallerOptions* o, CQvsStringW* fullInstallerPath) {
  // The tokens up to the end, or up to an opening quote that is never closed.
  std::vector<CQvsStringW> tokens;
  int pos = 0;
  for (CQvsStringW token; NextCommandLineToken(commandLine, &pos, &token);) tokens.push_back(token);
  return ParseArguments(tokens, o, fullInstallerPath);
}

bool ParseArguments(const std::vector<CQvsStringW>& arguments, InstallerOptions* o, CQvsStringW* fullInstallerPath) {
  size_t next = 0;
  const auto take = [&](CQvsStringW* out) {
    if (next >= arguments.size()) return false;
    *out = arguments[next++];
    return true;
  };
  CQvsStringW word;
  // The next argument is taken unseen, even when it is an option word: `use_config silent_mode`
  // sets the path to "silent_mode" and leaves silentMode off.
  auto value = [&](CQvsStringW* out) { return take(out); };
  // A word that matches no branch is skipped without an error.
  while (take(&word)) {
    auto is = [&](const char16_t* name) { return word.CompareNoCase(name) == 0; };
    CQvsStringW v;
    if (is(u"use_hal_win")) o->useHalWin = true;
    else if (is(u"admin_stub_mode")) o->adminStubMode = true;
    else if (is(u"use_full_installer")) {
      if (!value(fullInstallerPath)) return false;
      o->useFullInstaller = true;
    } else if (is(u"take_times")) o->takeTimes = true;
    else if (is(u"check_for_updates")) {
      if (!value(&o->updateCheckFolder)) return false;
      o->checkForUpdates = true;
    } else if (is(u"update_mode")) {
      if (!value(&v)) return false;
      if (v.CompareNoCase(u"newversion") == 0) o->updateMode = 1;
      else if (v.CompareNoCase(u"features") == 0) o->updateMode = 2;
      else return false;
    } else if (is(u"formobile")) o->forMobile = true;
    else if (is(u"uninstall_mode")) o->uninstallMode = true;
    else if (is(u"no_welcome")) o->noWelcome = true;
    else if (is(u"no_update")) o->searchUpdates = false;
    else if (is(u"override_live_update_url")) {
      if (!value(&o->liveUpdateUrl)) return false;
    } else if (is(u"use_config") || is(u"make_config")) {
      const int mode = is(u"use_config") ? 1 : 2;
      if (!value(&o->configPath)) return false;
      // Path and mode are both replaced each time, so the last of several use_config and
      // make_config words wins.
      o->configMode = mode;
    } else if (is(u"silent_mode")) o->silentMode = true;
    else if (is(u"update_silently")) o->updateSilently = o->silentMode = true;
    else if (is(u"reboot_as_admin")) {
      if (!value(&v)) return false;
      o->rebootTargetPlatform = PlatformFromName(v);
      // rebootAsAdmin is set only after this test, so it stays as it was when the platform name is
      // unknown.
      if (o->rebootTargetPlatform == kPlatformUnknown) return false;
      o->rebootAsAdmin = true;
    } else if (is(u"dont_check_unique_instance")) o->dontCheckUniqueInstance = true;
    else if (is(u"wait_for_shutdown")) {
      if (!value(&o->shutdownEventName)) return false;
    } else if (is(u"query_min_ver_for_uninst")) {
      if (!value(&o->minVerQuery)) return false;
    } else if (is(u"empty_installer")) {
      CQvsStringW handle;
      if (!value(&handle) || !value(&o->emptyInstallerPath)) return false;
      o->emptyInstaller = true;
      // Cleared first, so a repeated option with an unusable id does not keep the earlier one.
      o->parentProcess = 0;
      if (!handle.IsEmpty()) {
        // The process is named by its id in hexadecimal; text that is no number names none.
        int64_t id = 0;
        bool ok = true;
        // The prefix is skipped only when something follows it: "0x1a4" is read from the "1" and
        // gives 420, while a bare "0x" fails at the "x" and leaves 0.
        int i = handle.GetLength() > 2 && handle.GetAt(0) == u'0' && (handle.GetAt(1) == u'x' || handle.GetAt(1) == u'X') ? 2 : 0;
        for (; i < handle.GetLength() && ok; ++i) {
          const char16_t c = handle.GetAt(i);
          const int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
          // Tested before the multiplication: an id below 2^40 becomes at most 2^44 - 1, so
          // int64_t cannot overflow. A twelfth significant digit is refused.
          ok = d >= 0 && id < (int64_t{1} << 40);
          id = id * 16 + d;
        }
        if (ok) o->parentProcess = id;
      }
    } else if (is(u"show_message_for_debug")) o->showMessageForDebug = true;
    else if (is(u"check_installer_also_daily")) o->checkInstallerAlsoDaily = true;
    else if (is(u"dont_remove_orig_installer")) o->dontRemoveOrigInstaller = true;
    else if (is(u"finalize_registrations")) o->finalizeRegistrations = true;
    else if (is(u"validate_registrations")) o->validateRegistrations = true;
    else if (is(u"purge_shared_data")) o->purgeSharedData = true;
    else if (is(u"query_version_info")) o->queryVersionInfo = true;
  }
  return true;
}

bool IsSameInstallerPath(const CQvsStringW& a, const CQvsStringW& b) {
  // Folding works character by character and never changes the length, so paths of different
  // length cannot match. Dots, links and short names are not resolved.
  if (a.GetLength() != b.GetLength()) return false;
  for (int i = 0; i < a.GetLength(); ++i) {
    char16_t x = a.GetAt(i) == u'\\' ? u'/' : a.GetAt(i);
    char16_t y = b.GetAt(i) == u'\\' ? u'/' : b.GetAt(i);
    if (std::towlower(static_cast<wint_t>(x)) != std::towlower(static_cast<wint_t>(y))) return false;
  }
  return true;
}

}  // namespace instlogic
