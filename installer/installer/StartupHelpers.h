// Small system helpers of the installer's start-up: the wait for another program to end, the
// console of a configuration-file run and the opening of a file the way the desktop opens it.
#pragma once

#include <cstdint>
#include <string>

#include "InstTypes.h"

namespace installer {

// Tries up to `attempts` times, a second apart, to open the named event of a program that must
// end first; true as soon as the event no longer exists (at once for a name never created),
// false when it still existed at the last attempt.
bool WaitForEventToVanish(const std::u16string& eventName, int attempts = 10);

// The console of the run: the standard output and error unbuffered so that each line is seen as
// it is written; a stream the program was started without is attached to the controlling
// terminal when there is one.
void OpenConsole();

// Opens the file with the desktop's default action (a program runs itself, with `parameters`);
// the caller runs it on a thread of its own and waits for that thread. Returns 0.
int ShellExecuteThread(const CQvsStringW& path, const CQvsStringW& parameters = CQvsStringW());

}  // namespace installer
