/*
 * Forwards translation and path splitting to the shared libraries; no rule about separators or
 * extensions is set here, so a change in behaviour has to be made there.
 */
#include "InstTypes.h"

#include "qvs_fs_path.h"
#include "qvs_xlate.h"

CQvsStringW InstXlate(const char16_t* text) { return Xlate(text); }

namespace instpath {

bool IsPathSeparator(char16_t c) { return qvs_fs::IsPathSeparator(&c); }
int FindLastPathSeparator(const CQvsStringW& path) { return qvs_fs::FindLastPathSeparator(path); }
CQvsStringW GetFolder(const CQvsStringW& path) { return qvs_fs::GetFolder(path); }
CQvsStringW GetFileName(const CQvsStringW& path) { return qvs_fs::GetFileName(path); }
CQvsStringW GetFileTitle(const CQvsStringW& path) { return qvs_fs::GetFileTitle(path); }

}  // namespace instpath
