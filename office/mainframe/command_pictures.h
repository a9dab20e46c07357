// The pictures of the ribbon's commands: the desktop icon theme's picture where a freedesktop
// icon name fits the command, and a picture of our own (its label's initials on a tile) for the
// rest. A disabled button shows the same picture greyed.
#pragma once

#include <string_view>

#include <wx/bitmap.h>

namespace office {

// The freedesktop icon name of `command` (its "-symbolic" form, as the theme holds it); empty
// when no name fits the command.
std::string_view CommandIconName(unsigned command);

// The picture of `command` at `size` pixels square: the theme's picture of its icon name, else
// our own drawn from `label` (the text as the ribbon shows it). A button that only opens its
// items (command 0) gets our own picture of its label.
wxBitmap CommandPicture(unsigned command, std::u16string_view label, int size);

}  // namespace office
