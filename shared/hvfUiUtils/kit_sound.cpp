/*
 * Maps sound indexes to files and plays them through a replaceable player. A request passes the
 * range check and the silent setting, then goes to the installed player or, without one, to wx.
 * Clicks take the same path behind a switch of their own.
 */
#include "kit_sound.h"

#include <wx/filefn.h>
#include <wx/sound.h>

#include <atomic>
#include <mutex>

#include "app_info.h"
#include "debug_settings.h"
#include "utf.h"

namespace hvf_ui {
namespace {

// The position is the public index: "click.wav" stands at 11 and must match kClickSound.
constexpr const char16_t* kSoundNames[18] = {
    u"alarm.wav", u"connected.wav", u"epochaccepted.wav", u"sideshot.wav", u"calccomplete.wav",
    u"popup.wav", u"buzz.wav",      u"fix.wav",           u"float.wav",    u"measure.wav",
    u"camera.wav", u"click.wav",    u"notify.wav",        u"error.wav",    u"beep.wav",
    u"above.wav", u"intol.wav",     u"below.wav"};
// These follow the 18 names as indexes 18 to 21, so both tables together must hold kKitSoundCount
// entries.
constexpr const char16_t* kSystemSounds[4] = {u"/Windows/TsBz1.wav", u"/Windows/Windmax.wav",
                                              u"/Windows/default.wav", u"/Windows/empty.wav"};

std::atomic<bool> g_clickSound{false};
std::mutex g_playerMutex;
KitSoundPlayer g_player;

void PlayThroughWx(int, const qvs_text::CQvsStringW& file) {
  wxString path = wxString::FromUTF8(platform::text::U8(std::u16string_view(file.c_str())));
  // A missing file is passed over silently.
  if (wxFileExists(path)) wxSound::Play(path, wxSOUND_ASYNC);
}

}  // namespace

qvs_text::CQvsStringW GetSoundFile(int index) {
  // Built once, on first use; a sounds folder changed later has no effect.
  static const std::vector<qvs_text::CQvsStringW> files = [] {
    std::vector<qvs_text::CQvsStringW> all;
    qvs_text::CQvsStringW dir = GetSoundsDir();
    for (const char16_t* name : kSoundNames) all.push_back(dir + u"/" + name);
    for (const char16_t* path : kSystemSounds) all.emplace_back(path);
    return all;
  }();
  if (index < 0 || index >= kKitSoundCount) return {};
  return files[static_cast<std::size_t>(index)];
}

void PlayKitSound(int index) {
  if (index < 0 || index >= kKitSoundCount) return;
  if (DebugSettings::Load().SilentMode) return;
  KitSoundPlayer player;
  {
    std::lock_guard<std::mutex> lock(g_playerMutex);
    // Copies the player and calls it outside the lock, so a player may itself call
    // SetKitSoundPlayer without deadlock.
    player = g_player;
  }
  if (player) {
    player(index, GetSoundFile(index));
  } else {
    PlayThroughWx(index, GetSoundFile(index));
  }
}

void QvsEnableClickSound(bool on) { g_clickSound = on; }

void PlayClickSound() {
  if (g_clickSound) PlayKitSound(kClickSound);
}

KitSoundPlayer SetKitSoundPlayer(KitSoundPlayer player) {
  std::lock_guard<std::mutex> lock(g_playerMutex);
  std::swap(g_player, player);
  return player;
}

}  // namespace hvf_ui
