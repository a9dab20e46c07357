// The kit's event sounds and the click sound of its controls.
#pragma once

#include <functional>

#include "qvs_string.h"

namespace hvf_ui {

inline constexpr int kClickSound = 11;
inline constexpr int kKitSoundCount = 22;

// The file of an event sound (0 to 21); empty for another index.
qvs_text::CQvsStringW GetSoundFile(int index);

// Plays the sound of the index without waiting; nothing for -1, an unknown index, or while
// the debug settings ask for silence.
void PlayKitSound(int index);

// The click sound of buttons, check boxes, menus and trees (off until switched on).
void QvsEnableClickSound(bool on);
void PlayClickSound();

// Replaces what plays a sound file (null: the default, which plays it through wx); returns
// the one it replaces. Tests count sounds with it.
using KitSoundPlayer = std::function<void(int index, const qvs_text::CQvsStringW& file)>;
KitSoundPlayer SetKitSoundPlayer(KitSoundPlayer player);

}  // namespace hvf_ui
