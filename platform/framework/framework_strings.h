// String resources as the framework loads them: first from the program's resource module, then
// from the framework's own module "framework" (framework.res.xml, built in; a file of that name
// beside the program replaces it, for translations).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::framework {

// The module the program's own resources (document strings, menus, titles) come from.
void AfxSetResourceModule(std::u16string_view module);
std::u16string AfxGetResourceModule();

// The string `id`; empty when neither module has it.
std::u16string AfxLoadString(std::uint32_t id);

// `format` with every "%1" replaced by `arg`.
std::u16string AfxFormatString1(std::u16string_view format, std::u16string_view arg);
// `format` with every "%1" replaced by `arg1` and every "%2" by `arg2`.
std::u16string AfxFormatString2(std::u16string_view format, std::u16string_view arg1, std::u16string_view arg2);

}  // namespace platform::framework
