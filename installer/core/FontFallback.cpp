// The fallback faces of the dialog font, read through the system-operations interface.
#include <mutex>

#include "FontCoverage.h"
#include "HalAccess.h"

namespace {

// Guards the list below, which is shared by the whole process.
std::mutex g_fallbackMutex;
CQvsStringArray g_fallbackFaces;

}  // namespace

bool CanRenderTextWithFallbackFonts(HalAccess& hal, const CQvsStringW& faceName, const CQvsStringW& text) {
  if (FaceCoversText(faceName, text)) return true;
  CQvsStringArray faces;
  {
    std::lock_guard<std::mutex> lock(g_fallbackMutex);
    // An empty list counts as not read yet, so a read that yields no face is tried again on the
    // next call.
    if (g_fallbackFaces.empty()) {
      CQvsStringArray entries;
      hal.ReadRegistryMultiStringValue(kHalKeyLocalMachine,
                                       u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink",
                                       kRegViewDefault, faceName, &entries);
      for (const CQvsStringW& entry : entries) {
        const int comma = entry.Find(u',');
        // An entry such as "FILE.TTC,Face" gives "Face"; one without a comma is skipped.
        if (comma >= 0) g_fallbackFaces.Add(entry.Mid(comma + 1));
      }
    }
    // Working on a copy keeps the lock from being held while font files are read.
    faces = g_fallbackFaces;
  }
  for (const CQvsStringW& face : faces) {
    if (FaceCoversText(face, text)) return true;
  }
  return false;
}
