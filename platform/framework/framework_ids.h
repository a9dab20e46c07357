// The numbers of the framework's standard commands and strings (their Windows values, which
// resources and callers use).
#pragma once

#include <cstdint>

namespace platform::framework {

// Standard commands.
inline constexpr unsigned ID_FILE_NEW = 0xE100;
inline constexpr unsigned ID_FILE_OPEN = 0xE101;
inline constexpr unsigned ID_FILE_CLOSE = 0xE102;
inline constexpr unsigned ID_FILE_SAVE = 0xE103;
inline constexpr unsigned ID_FILE_SAVE_AS = 0xE104;
inline constexpr unsigned ID_FILE_PRINT_PREVIEW = 0xE109;
inline constexpr unsigned ID_FILE_MRU_FILE1 = 0xE110;
// The recent-file commands are one unbroken run of 16 numbers, 0xE110 to 0xE11F, so entry n is
// ID_FILE_MRU_FILE1 + n - 1 and no other command may take a number in between.
inline constexpr unsigned ID_FILE_MRU_FILE16 = 0xE11F;
inline constexpr unsigned ID_WINDOW_NEW = 0xE130;
inline constexpr unsigned ID_APP_ABOUT = 0xE140;
inline constexpr unsigned ID_APP_EXIT = 0xE141;
inline constexpr unsigned ID_EDIT_PASTE = 0xE125;
inline constexpr unsigned ID_EDIT_PASTE_LINK = 0xE126;
inline constexpr unsigned ID_OLE_EDIT_LINKS = 0xE201;
inline constexpr unsigned ID_OLE_EDIT_CONVERT = 0xE202;
// The start of a run: an object's verbs are numbered upwards from here, so keep the numbers that
// follow free.
inline constexpr unsigned ID_OLE_VERB_FIRST = 0xE210;

// Standard strings (framework.res.xml).
inline constexpr std::uint32_t AFX_IDS_IDLEMESSAGE = 0xE001;
// AfxLoadString looks these up in the program's module first, so a program string with the same
// number replaces the framework's text. A number changed here must change in the resources too, or
// the lookup gives an empty string.
inline constexpr std::uint32_t AFX_IDS_UNTITLED = 0xF003;
inline constexpr std::uint32_t AFX_IDS_OPENFILE = 0xF000;
inline constexpr std::uint32_t AFX_IDS_SAVEFILE = 0xF001;
inline constexpr std::uint32_t AFX_IDS_ALLFILTER = 0xF002;
inline constexpr std::uint32_t AFX_IDS_SAVEFILECOPY = 0xF004;
inline constexpr std::uint32_t AFX_IDP_FAILED_TO_OPEN_DOC = 0xF101;
inline constexpr std::uint32_t AFX_IDP_FAILED_TO_SAVE_DOC = 0xF102;
inline constexpr std::uint32_t AFX_IDP_ASK_TO_SAVE = 0xF103;
inline constexpr std::uint32_t AFX_IDP_FAILED_TO_CREATE_DOC = 0xF104;
inline constexpr std::uint32_t AFX_IDP_PARSE_INT_RANGE = 0xF113;
inline constexpr std::uint32_t AFX_IDP_COMMAND_FAILURE = 0xF109;

// Command codes of OnCmdMsg.
inline constexpr int CN_COMMAND = 0;
// With this code a handler does not run the command but sets the state of the CCmdUI it is given.
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

// File dialog flags (OFN_*), as Windows numbers them.
inline constexpr std::uint32_t OFN_READONLY = 0x1;
// Single bits, combined with OR: OFN_OVERWRITEPROMPT and OFN_PATHMUSTEXIST together are 0x802.
inline constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x2;
inline constexpr std::uint32_t OFN_HIDEREADONLY = 0x4;
inline constexpr std::uint32_t OFN_ALLOWMULTISELECT = 0x200;
inline constexpr std::uint32_t OFN_PATHMUSTEXIST = 0x800;
inline constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x1000;
inline constexpr std::uint32_t OFN_EXPLORER = 0x80000;


}  // namespace platform::framework
