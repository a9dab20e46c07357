// Result codes, mode flags and element statistics of the compound-file service, with the
// numbers they have on Windows so that ported code can keep testing them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform::storage {

using HRESULT = int32_t;

constexpr HRESULT MakeResult(uint32_t value) { return static_cast<HRESULT>(value); }
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeResult(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = MakeResult(0x80030002);
inline constexpr HRESULT STG_E_PATHNOTFOUND = MakeResult(0x80030003);
inline constexpr HRESULT STG_E_TOOMANYOPENFILES = MakeResult(0x80030004);
inline constexpr HRESULT STG_E_ACCESSDENIED = MakeResult(0x80030005);
inline constexpr HRESULT STG_E_INVALIDHANDLE = MakeResult(0x80030006);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = MakeResult(0x80030008);
inline constexpr HRESULT STG_E_INVALIDPOINTER = MakeResult(0x80030009);
inline constexpr HRESULT STG_E_WRITEFAULT = MakeResult(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = MakeResult(0x8003001E);
inline constexpr HRESULT STG_E_SHAREVIOLATION = MakeResult(0x80030020);
inline constexpr HRESULT STG_E_LOCKVIOLATION = MakeResult(0x80030021);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = MakeResult(0x80030050);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = MakeResult(0x80030057);
inline constexpr HRESULT STG_E_MEDIUMFULL = MakeResult(0x80030070);
inline constexpr HRESULT STG_E_INVALIDHEADER = MakeResult(0x800300FB);
inline constexpr HRESULT STG_E_INVALIDNAME = MakeResult(0x800300FC);
inline constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = MakeResult(0x800300FE);
inline constexpr HRESULT STG_E_INVALIDFLAG = MakeResult(0x800300FF);
inline constexpr HRESULT STG_E_NOTCURRENT = MakeResult(0x80030101);
inline constexpr HRESULT STG_E_REVERTED = MakeResult(0x80030102);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = MakeResult(0x80030109);

// Open and create modes (STGM_*). Access is the low two bits, sharing the next three.
inline constexpr uint32_t STGM_DIRECT = 0x00000000;
inline constexpr uint32_t STGM_TRANSACTED = 0x00010000;
inline constexpr uint32_t STGM_SIMPLE = 0x08000000;
inline constexpr uint32_t STGM_READ = 0x00000000;
inline constexpr uint32_t STGM_WRITE = 0x00000001;
inline constexpr uint32_t STGM_READWRITE = 0x00000002;
inline constexpr uint32_t STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr uint32_t STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr uint32_t STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr uint32_t STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr uint32_t STGM_PRIORITY = 0x00040000;
inline constexpr uint32_t STGM_DELETEONRELEASE = 0x04000000;
inline constexpr uint32_t STGM_NOSCRATCH = 0x00100000;
inline constexpr uint32_t STGM_CREATE = 0x00001000;
inline constexpr uint32_t STGM_CONVERT = 0x00020000;
inline constexpr uint32_t STGM_FAILIFTHERE = 0x00000000;
inline constexpr uint32_t STGM_NOSNAPSHOT = 0x00200000;

// Commit flags (STGC_*).
inline constexpr uint32_t STGC_DEFAULT = 0;
inline constexpr uint32_t STGC_OVERWRITE = 1;
inline constexpr uint32_t STGC_ONLYIFCURRENT = 2;
inline constexpr uint32_t STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4;

// Element types (STGTY_*), Stat flags, seek origins and move flags.
inline constexpr uint32_t STGTY_STORAGE = 1;
inline constexpr uint32_t STGTY_STREAM = 2;
inline constexpr uint32_t STATFLAG_DEFAULT = 0;
inline constexpr uint32_t STATFLAG_NONAME = 1;
inline constexpr uint32_t STREAM_SEEK_SET = 0;
inline constexpr uint32_t STREAM_SEEK_CUR = 1;
inline constexpr uint32_t STREAM_SEEK_END = 2;
inline constexpr uint32_t STGMOVE_MOVE = 0;
inline constexpr uint32_t STGMOVE_COPY = 1;

using Clsid = std::array<uint8_t, 16>;

// Times are Windows FILETIMEs: 100-nanosecond intervals since 1601-01-01 UTC; 0 when not kept.
using FileTime = uint64_t;

// What Stat and EnumElements report about an element.
struct StatStg {
  std::u16string name;  // empty with STATFLAG_NONAME
  uint32_t type = 0;    // STGTY_STORAGE or STGTY_STREAM
  uint64_t size = 0;    // stream size in bytes; 0 for storages
  FileTime mtime = 0;
  FileTime ctime = 0;
  FileTime atime = 0;
  uint32_t mode = 0;  // the mode the element was opened with (0 from EnumElements)
  Clsid clsid{};
  uint32_t state_bits = 0;
};

}  // namespace platform::storage
