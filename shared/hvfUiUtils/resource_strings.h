// The utility library's string resources (QvsLoadStringResource, the string class's resource-id
// constructors and LoadString) answered from the string tables of the window layer's resource
// files. Installed at start-up by the kit (see qvs_message_box.cpp).
#pragma once

#include <string>
#include <string_view>

namespace hvf_ui {

// The module whose string table answers: by default the program's own, named after its file
// without folder and extension ("installer" reads "installer.res.xml" beside the program).
std::u16string StringResourceModule();
// Chooses another module (an empty name brings back the default). Its file is read on the next
// look-up that needs it, when the global resource store does not hold the module yet.
void SetStringResourceModule(std::u16string_view module);

// Installs the look-up as the utility library's string resources.
void InstallResourceStrings();

}  // namespace hvf_ui
