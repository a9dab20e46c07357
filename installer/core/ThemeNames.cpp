/*
 * Maps theme ids, names and colour scheme suffixes to each other through one constant table that
 * is searched in order.
 */
#include "ThemeNames.h"

namespace {

struct ThemeRow {
  int id;
  const char16_t* name;
  const char16_t* suffix;
};

// Ids are matched by value, not by position. Suffixes repeat, so a suffix does not identify a
// theme.
constexpr ThemeRow kThemes[] = {
    {0, u"Dark", u""},        {1, u"Yellow", u"_cs1"},     {2, u"Blue", u"_cs2"},
    {3, u"Gray", u"_cs3"},    {4, u"Green", u"_cs4"},      {5, u"Furrowline", u""},
    {6, u"Furrowline 2nd Skin", u"_cs1"}, {-1, u"NoTheme", u""},
};

const ThemeRow* FindTheme(int id) {
  for (const ThemeRow& row : kThemes) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

}  // namespace

int ThemeIdFromName(const CQvsStringW& name) {
  for (const ThemeRow& row : kThemes) {
    // "NoTheme" gives -1, so a negative id is a valid result. Unknown names cannot be told from
    // "Dark", as both give 0.
    if (EqualsNoCase(name, row.name)) return row.id;
  }
  return 0;
}

CQvsStringW ThemeName(int id) {
  const ThemeRow* row = FindTheme(id);
  // For example, -1 gives "NoTheme" while 7 has no row and gives "Dark".
  return row ? row->name : u"Dark";
}

CQvsStringW ThemeColourSchemeSuffix(int id) {
  const ThemeRow* row = FindTheme(id);
  return row ? row->suffix : u"";
}

void GetLayoutSuffixes(CQvsStringArray* suffixes) {
  suffixes->clear();
  for (const char16_t* s : {u"", u"_ic", u"_ppc", u"_ppc_wide"}) suffixes->Add(s);
}
