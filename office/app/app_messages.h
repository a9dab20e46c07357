// Messages of the office program to its user: through the engineering base library's message
// box, or, in exporter mode (no user), to the log and stderr.
#pragma once

#include <cstdint>
#include <string_view>

namespace office {

// Translates `text` (Xlate) and shows it; in exporter mode it goes to the log and stderr and the
// answer is the box's default button. Answers the button pressed. The box is captioned with the
// application's name, or, when `caption` is given, with its translation and without an owner.
int TellUser(std::u16string_view text, std::uint32_t style = 0, std::u16string_view caption = {});

// Installs, for the rest of the process, the message-box service of a run without a user: every
// box goes to the log and stderr and is answered with its default button, every prompt with its
// initial text.
void InstallUnattendedMessages();

}  // namespace office
