// Background themes of the wizard and the suffixes of the dialog layout variants.
#pragma once

#include "InstTypes.h"

// Theme id of a name (case-insensitive); unknown names give 0 (Dark).
int ThemeIdFromName(const CQvsStringW& name);
// Name of a theme id; "Dark" for any id not listed.
CQvsStringW ThemeName(int id);
// Resource suffix of the theme's colour scheme ("_cs1" ...); empty when it has none.
CQvsStringW ThemeColourSchemeSuffix(int id);
// Clears the list and appends the layout suffixes: "", "_ic", "_ppc", "_ppc_wide".
void GetLayoutSuffixes(CQvsStringArray* suffixes);
