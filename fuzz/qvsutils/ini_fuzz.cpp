// Feeds any bytes to the ini reader as a file. Whatever it accepts must be written back and read
// again to the same map: the writer never produces a file its own reader rejects.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_folder.h"
#include "qvs_ini.h"
#include "utf.h"

namespace {

const std::string& Folder() { return fuzzsupport::FuzzFolder("ini-fuzz"); }

bool SameMaps(const CQvsIniFile& a, const CQvsIniFile& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (!(i->first == j->first) || i->second.values.size() != j->second.values.size()) return false;
    for (auto k = i->second.values.begin(), l = j->second.values.begin(); k != i->second.values.end(); ++k, ++l) {
      if (!(k->first == l->first) || !(k->second == l->second)) return false;
    }
  }
  return true;
}

bool HasNul(const qvs_text::CQvsStringW& text) { return text.View().find(u'\0') != std::u16string_view::npos; }

// A NUL inside a name or value is the one thing a read keeps that the writer refuses.
bool HoldsNul(const CQvsIniFile& ini) {
  for (const auto& [name, section] : ini) {
    if (HasNul(name)) return true;
    for (const auto& [key, value] : section.values) {
      if (HasNul(key) || HasNul(value)) return true;
    }
  }
  return false;
}

// A lone half of a surrogate pair, which UTF-8 cannot carry: the writer refuses it there.
bool HoldsLoneSurrogate(const CQvsIniFile& ini) {
  const auto lone = [](const qvs_text::CQvsStringW& text) { return !platform::text::IsValidUtf16(text.View()); };
  for (const auto& [name, section] : ini) {
    if (lone(name)) return true;
    for (const auto& [key, value] : section.values) {
      if (lone(key) || lone(value)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = Folder() + "/in.ini";
  const std::string out = Folder() + "/out.ini";
  // The input is scratch: written plainly, not through the durable replacement the writer uses.
  FILE* file = std::fopen(in.c_str(), "wb");
  if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) abort();
  CQvsIniFile ini;
  int encoding = -1;
  if (!qvs_fs::ReadIniFile(platform::text::U16(in).c_str(), ini, encoding)) return 0;
  // Written in the encoding found (a mark we cannot write, or ANSI, as UTF-8 so nothing is lost).
  const int writeAs = encoding == 2 || encoding == 3 ? encoding : 3;
  if (!qvs_fs::WriteIniFile(platform::text::U16(out).c_str(), ini, writeAs)) {
    if (!HoldsNul(ini) && !(writeAs != 2 && HoldsLoneSurrogate(ini))) abort();
    return 0;
  }
  CQvsIniFile back;
  int found = -1;
  if (!qvs_fs::ReadIniFile(platform::text::U16(out).c_str(), back, found) || found != writeAs) abort();
  if (!SameMaps(ini, back)) abort();
  return 0;
}
