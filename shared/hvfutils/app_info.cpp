/*
 * Keeps the application kind, the host pointer and an images folder override for the whole
 * process, and derives the caption, About texts and data folders from them. The folder functions
 * build on each other, from the program folder through GetDataDir to sounds and images. Only the
 * images folder is guarded by a lock; kind and host are plain globals, to be set before other
 * threads read them.
 */
#include "app_info.h"

#include <mutex>

#include "qvs_dirs.h"
#include "qvs_xlate.h"

namespace {

using qvs_text::CQvsStringW;

int g_kind = 0;
IQvsApplicationHost* g_host = nullptr;
std::mutex g_imagesLock;
CQvsStringW g_imagesDir;

constexpr const char16_t* kVersion = u"4.0";
constexpr const char16_t* kBuildNumber = u"242361";

}  // namespace

void QvsSetApplicationInfo(int kind, IQvsApplicationHost* host) {
  g_kind = kind;
  g_host = host;
}

int QvsGetApplicationKind() { return g_kind; }
IQvsApplicationHost* QvsGetApplicationHost() { return g_host; }

CQvsStringW GetProductCaption() {
  switch (g_kind) {
    case 1: return u"Halcyra Field Pro";
    case 2: return u"Halcyra Field Roads";
    case 3: return u"Halcyra Field GNSS";
    case 5: return u"Halcyra Field Lite";
    case 6: return u"Halcyra Link";
    case 7: return u"Halcyra Installer";
    default: return u"Halcyra Field";
  }
}

CQvsStringW FormatBuildDate(const char* compilerDate) {
  CQvsStringW date(compilerDate ? compilerDate : "", 0u);
  // The last blank stands before the year: in "Jun 30 2016" it is at index 6, giving "Jun 30,
  // 2016".
  const int blank = date.ReverseFind(u' ');
  if (blank > 0) date.Insert(blank, u',');
  return date;
}

void QvsGetAboutInfo(CQvsStringW* caption, CQvsStringW* version, CQvsStringW* buildDate, CQvsStringW* extra) {
  if (caption) *caption = GetProductCaption();
  // __DATE__ is the day this source file was compiled, so it moves only when this file is rebuilt.
  if (buildDate) *buildDate = FormatBuildDate(__DATE__);
  if (version) *version = CQvsStringW(kVersion) + XlateFormat(u" (build {1})", CQvsStringW(kBuildNumber));
  if (extra) *extra = Xlate(u"");
}

CQvsStringW GetDataDir() { return CQvsDirs::GetProgramDir() + u"/qvsdata"; }
CQvsStringW GetSoundsDir() { return GetDataDir() + u"/sounds"; }

CQvsStringW GetImagesDir() {
  {
    // The copy to return is made under the lock, so a concurrent SetImagesDir cannot change the
    // string halfway through.
    std::lock_guard<std::mutex> guard(g_imagesLock);
    if (!g_imagesDir.IsEmpty()) return g_imagesDir;
  }
  return GetDataDir() + u"/images";
}

void SetImagesDir(const CQvsStringW& folder) {
  std::lock_guard<std::mutex> guard(g_imagesLock);
  g_imagesDir = folder;
}

const char16_t* Get3DWindowName() { return u"3DWindow"; }
