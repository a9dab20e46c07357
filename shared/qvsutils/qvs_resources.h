// String resources of the program's modules.
//
// The texts come from a string-table source that the program's resource loader installs at
// start-up (the window layer reads the resource files that lie beside the program). While no
// source is installed, no string resource exists.
#pragma once

#include <string_view>

// A source of string-table entries.
class IQvsStringResources {
 public:
  virtual ~IQvsStringResources() = default;
  // The text of string `id` (without a terminating NUL); false when there is none. The text must
  // stay valid while the source is installed.
  virtual bool FindString(unsigned int id, std::u16string_view* text) = 0;
};

// Installs the source (null: none). The caller keeps ownership; the object must outlive its
// installation. Not synchronised: install it before other threads load strings.
void SetQvsStringResources(IQvsStringResources* source);
IQvsStringResources* GetQvsStringResources();

// Copies string resource `id` into buffer (room for bufferSize characters, NUL included) and
// returns the number of characters copied: at most bufferSize - 1, so a result of
// bufferSize - 1 means the text may have been cut. A missing string gives "" and 0; a null
// buffer or a size of 0 gives 0 and writes nothing.
int QvsLoadStringResource(unsigned int id, char16_t* buffer, int bufferSize);
