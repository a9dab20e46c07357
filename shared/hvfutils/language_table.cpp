/*
 * Holds a constant table of languages and searches it by LCID or by culture code. The two index
 * searches scan from row 0 and answer a row number, or -1 when nothing matches. The two
 * conversions build on them: a code is turned into an index and then into its LCID, and an LCID
 * into an index and then into its code. GetLanguageEntry gives access to a whole row by the same
 * index. The table is fixed at compile time, so the functions need no lock, no set-up and no
 * particular order of calls.
 */
#include "language_table.h"

#include <iterator>

namespace {

// Rows in their fixed order: code, LCID, English name, country, native name.
constexpr LanguageEntry kLanguages[] = {
    {u"af-ZA", 1078, u"Afrikaans", u"South Africa", u"Afrikaans"},
    {u"sq-AL", 1052, u"Albanian", u"Albania", u"Shqip"},
    {u"ar-DZ", 5121, u"Arabic", u"Algeria", u"Arabic"},
    {u"ar-BH", 15361, u"Arabic", u"Bahrain", u"Arabic"},
    {u"ar-EG", 3073, u"Arabic", u"Egypt", u"Arabic"},
    {u"ar-IQ", 2049, u"Arabic", u"Iraq", u"Arabic"},
    {u"ar-JO", 11265, u"Arabic", u"Jordan", u"Arabic"},
    {u"ar-KW", 13313, u"Arabic", u"Kuwait", u"Arabic"},
    {u"ar-LB", 12289, u"Arabic", u"Lebanon", u"Arabic"},
    {u"ar-LY", 4097, u"Arabic", u"Libya", u"Arabic"},
    {u"ar-MA", 6145, u"Arabic", u"Morocco", u"Arabic"},
    {u"ar-OM", 8193, u"Arabic", u"Oman", u"Arabic"},
    {u"ar-QA", 16385, u"Arabic", u"Qatar", u"Arabic"},
    {u"ar-SA", 1025, u"Arabic", u"Saudi Arabia", u"Arabic"},
    {u"ar-SY", 10241, u"Arabic", u"Syria", u"Arabic"},
    {u"ar-TN", 7169, u"Arabic", u"Tunisia", u"Arabic"},
    {u"ar-AE", 14337, u"Arabic", u"U.A.E.", u"Arabic"},
    {u"ar-YE", 9217, u"Arabic", u"Yemen", u"Arabic"},
    {u"hy-AM", 1067, u"Armenian", u"Armenia", u"Հայերեն"},
    {u"Cy-az-AZ", 2092, u"Azeri (Cyrillic)", u"Azerbaijan", u"Азәрбајҹан"},
    {u"Lt-az-AZ", 1068, u"Azeri (Latin)", u"Azerbaijan", u"Azərbaycan"},
    {u"eu-ES", 1069, u"Basque", u"Spain", u"Euskara"},
    {u"be-BY", 1059, u"Belarusian", u"Belarus", u"Беларуская"},
    {u"bg-BG", 1026, u"Bulgarian", u"Bulgaria", u"Български"},
    {u"ca-ES", 1027, u"Catalan", u"Spain", u"Català"},
    {u"zh-CN", 2052, u"Chinese", u"People's Republic of China", u"中文"},
    {u"zh-HK", 3076, u"Chinese", u"Hong Kong S.A.R.", u"中文"},
    {u"zh-MO", 5124, u"Chinese", u"Macao S.A.R.", u"中文"},
    {u"zh-Hans", 4, u"Chinese (Simplified)", u"", u"中文"},
    {u"zh-SG", 4100, u"Chinese", u"Singapore", u"中文"},
    {u"zh-TW", 1028, u"Chinese", u"Taiwan", u"中文"},
    {u"zh-Hant", 31748, u"Chinese (Traditional)", u"", u"中文"},
    {u"hr-HR", 1050, u"Croatian", u"Croatia", u"Hrvatski"},
    {u"cs-CZ", 1029, u"Czech", u"Czech Republic", u"Čeština"},
    {u"da-DK", 1030, u"Danish", u"Denmark", u"Dansk"},
    {u"div-MV", 1125, u"Divehi", u"Maldives", u"ދިވެހިބަސް"},
    {u"nl-BE", 2067, u"Dutch", u"Belgium", u"Nederlands"},
    {u"nl-NL", 1043, u"Dutch", u"Netherlands", u"Nederlands"},
    {u"en-AU", 3081, u"English", u"Australia", u"English"},
    {u"en-BZ", 10249, u"English", u"Belize", u"English"},
    {u"en-CA", 4105, u"English", u"Canada", u"English"},
    {u"en-CB", 9225, u"English", u"Caribbean", u"English"},
    {u"en-IE", 6153, u"English", u"Ireland", u"English"},
    {u"en-JM", 8201, u"English", u"Jamaica", u"English"},
    {u"en-NZ", 5129, u"English", u"New Zealand", u"English"},
    {u"en-PH", 13321, u"English", u"Republic of the Philippines", u"English"},
    {u"en-ZA", 7177, u"English", u"South Africa", u"English"},
    {u"en-TT", 11273, u"English", u"Trinidad and Tobago", u"English"},
    {u"en-GB", 2057, u"English", u"United Kingdom", u"English"},
    {u"en-US", 1033, u"English", u"United States", u"English"},
    {u"en-ZW", 12297, u"English", u"Zimbabwe", u"English"},
    {u"et-EE", 1061, u"Estonian", u"Estonia", u"Eesti"},
    {u"fo-FO", 1080, u"Faroese", u"Faroe Islands", u"Føroyskt"},
    {u"fa-IR", 1065, u"Farsi", u"Iran", u"Farsi"},
    {u"fi-FI", 1035, u"Finnish", u"Finland", u"Suomi"},
    {u"fr-BE", 2060, u"French", u"Belgium", u"Français"},
    {u"fr-CA", 3084, u"French", u"Canada", u"Français"},
    {u"fr-FR", 1036, u"French", u"France", u"Français"},
    {u"fr-LU", 5132, u"French", u"Luxembourg", u"Français"},
    {u"fr-MC", 6156, u"French", u"Monaco", u"Français"},
    {u"fr-CH", 4108, u"French", u"Switzerland", u"Français"},
    {u"gd-GD", 1084, u"Gaelic", u"United Kingdom", u"Gàidhlig"},
    {u"gd-IE", 2108, u"Gaelic", u"Ireland", u"Gaeilge"},
    {u"gl-ES", 1110, u"Galician", u"Spain", u"Galego"},
    {u"ka-GE", 1079, u"Georgian", u"Georgia", u"ქართული"},
    {u"de-AT", 3079, u"German", u"Austria", u"Deutsch"},
    {u"de-DE", 1031, u"German", u"Germany", u"Deutsch"},
    {u"de-LI", 5127, u"German", u"Liechtenstein", u"Deutsch"},
    {u"de-LU", 4103, u"German", u"Luxembourg", u"Deutsch"},
    {u"de-CH", 2055, u"German", u"Switzerland", u"Deutsch"},
    {u"el-GR", 1032, u"Greek", u"Greece", u"Ελληνικά"},
    {u"gu-IN", 1095, u"Gujarati", u"India", u"ગુજરાતી"},
    {u"he-IL", 1037, u"Hebrew", u"Israel", u"עברית"},
    {u"hi-IN", 1081, u"Hindi", u"India", u"हिन्दी"},
    {u"hu-HU", 1038, u"Hungarian", u"Hungary", u"Magyar"},
    {u"is-IS", 1039, u"Icelandic", u"Iceland", u"Íslenska"},
    {u"id-ID", 1057, u"Indonesian", u"Indonesia", u"Bahasa Indonesia"},
    {u"xh-ZA", 1076, u"Xhosa", u"South Africa", u"isiXhosa"},
    {u"zu-ZA", 1077, u"Zulu", u"South Africa", u"isiZulu"},
    {u"it-IT", 1040, u"Italian", u"Italy", u"Italiano"},
    {u"it-CH", 2064, u"Italian", u"Switzerland", u"Italiano"},
    {u"ja-JP", 1041, u"Japanese", u"Japan", u"日本語"},
    {u"kn-IN", 1099, u"Kannada", u"India", u"ಕನ್ನಡ"},
    {u"kk-KZ", 1087, u"Kazakh", u"Kazakhstan", u"Қазақ"},
    {u"sw-KE", 1089, u"Swahili", u"Kenya", u"Kiswahili"},
    {u"kok-IN", 1111, u"Konkani", u"India", u"कोंकणी"},
    {u"ko-KR", 1042, u"Korean", u"Korea", u"한국어"},
    {u"ky-KZ", 1088, u"Kyrgyz", u"Kazakhstan", u"Кыргыз"},
    {u"lv-LV", 1062, u"Latvian", u"Latvia", u"Latviešu"},
    {u"lt-LT", 1063, u"Lithuanian", u"Lithuania", u"Lietuvių"},
    {u"mk-MK", 1071, u"Macedonian (FYROM)", u"Macedonian (FYROM)", u"Македонски"},
    {u"ms-BN", 2110, u"Malay", u"Brunei Darussalam", u"Bahasa Melayu"},
    {u"ms-MY", 1086, u"Malay", u"Malaysia", u"Bahasa Melayu"},
    {u"mt-MT", 1082, u"Maltese", u"Malta", u"Malti"},
    {u"mr-IN", 1102, u"Marathi", u"India", u"मराठी"},
    {u"mn-MN", 1104, u"Mongolian", u"Mongolia", u"Монгол"},
    {u"nb-NO", 1044, u"Norwegian (Bokmal)", u"Norway", u"Norsk (bokmål)"},
    {u"nn-NO", 2068, u"Norwegian (Nynorsk)", u"Norway", u"Norsk (nynorsk)"},
    {u"pl-PL", 1045, u"Polish", u"Poland", u"Polski"},
    {u"pt-BR", 1046, u"Portuguese", u"Brazil", u"Português"},
    {u"pt-PT", 2070, u"Portuguese", u"Portugal", u"Português"},
    {u"pa-IN", 1094, u"Punjabi", u"India", u"ਪੰਜਾਬੀ"},
    {u"ro-RO", 1048, u"Romanian", u"Romania", u"Română"},
    {u"ro-MO", 2072, u"Romanian", u"Macao S.A.R.", u"Română"},
    {u"ru-RU", 1049, u"Russian", u"Russia", u"Русский"},
    {u"ru-MO", 2073, u"Russian", u"Macao S.A.R.", u"Русский"},
    {u"sa-IN", 1103, u"Sanskrit", u"India", u"संस्कृत"},
    {u"Cy-sr-SP", 3098, u"Serbian (Cyrillic)", u"Serbia", u"Српски"},
    {u"Lt-sr-SP", 2074, u"Serbian (Latin)", u"Serbia", u"Srpski"},
    {u"sk-SK", 1051, u"Slovak", u"Slovakia", u"Slovenčina"},
    {u"sl-SI", 1060, u"Slovenian", u"Slovenia", u"Slovenščina"},
    {u"tn-ZA", 1074, u"Tswana", u"South Africa", u"Setswana"},
    {u"es-AR", 11274, u"Spanish", u"Argentina", u"Español"},
    {u"es-BO", 16394, u"Spanish", u"Bolivia", u"Español"},
    {u"es-CL", 13322, u"Spanish", u"Chile", u"Español"},
    {u"es-CO", 9226, u"Spanish", u"Colombia", u"Español"},
    {u"es-CR", 5130, u"Spanish", u"Costa Rica", u"Español"},
    {u"es-DO", 7178, u"Spanish", u"Dominican Republic", u"Español"},
    {u"es-EC", 12298, u"Spanish", u"Ecuador", u"Español"},
    {u"es-SV", 17418, u"Spanish", u"El Salvador", u"Español"},
    {u"es-GT", 4106, u"Spanish", u"Guatemala", u"Español"},
    {u"es-HN", 18442, u"Spanish", u"Honduras", u"Español"},
    {u"es-MX", 2058, u"Spanish", u"Mexico", u"Español"},
    {u"es-NI", 19466, u"Spanish", u"Nicaragua", u"Español"},
    {u"es-PA", 6154, u"Spanish", u"Panama", u"Español"},
    {u"es-PY", 15370, u"Spanish", u"Paraguay", u"Español"},
    {u"es-PE", 10250, u"Spanish", u"Peru", u"Español"},
    {u"es-PR", 20490, u"Spanish", u"Puerto Rico", u"Español"},
    {u"es-ES", 3082, u"Spanish", u"Spain", u"Español"},
    {u"es-UY", 14346, u"Spanish", u"Uruguay", u"Español"},
    {u"es-VE", 8202, u"Spanish", u"Venezuela", u"Español"},
    {u"sv-FI", 2077, u"Swedish", u"Finland", u"Svenska"},
    {u"sv-SE", 1053, u"Swedish", u"Sweden", u"Svenska"},
    {u"syr-SY", 1114, u"Syriac", u"Syria", u"ܣܘܪܝܝܐ"},
    {u"ta-IN", 1097, u"Tamil", u"India", u"தமிழ்"},
    {u"tt-RU", 1092, u"Tatar", u"Russia", u"Татар"},
    {u"te-IN", 1098, u"Telugu", u"India", u"తెలుగు"},
    {u"th-TH", 1054, u"Thai", u"Thailand", u"ไทย"},
    {u"tr-TR", 1055, u"Turkish", u"Turkey", u"Türkçe"},
    {u"uk-UA", 1058, u"Ukrainian", u"Ukraine", u"Українська"},
    {u"wen-DE", 1070, u"Sorbian", u"Germany", u"Serbšćina"},
    {u"ur-PK", 1056, u"Urdu", u"Islamic Republic of Pakistan", u"اُردو"},
    {u"Cy-uz-UZ", 2115, u"Uzbek (Cyrillic)", u"Uzbekistan", u"Ўзбек"},
    {u"Lt-uz-UZ", 1091, u"Uzbek (Latin)", u"Uzbekistan", u"Oʻzbek"},
    {u"vi-VN", 1066, u"Vietnamese", u"Viet Nam", u"Tiếng Việt"},
};
// Ties the table to the count in the header, which bounds every scan and the check in
// GetLanguageEntry. Adding or removing a row without changing kLanguageCount stops the build here
// instead of leaving rows unreachable or reads past the end. A row's position is also the index
// callers receive, so inserting one in the middle shifts the index of every row after it.
static_assert(std::size(kLanguages) == kLanguageCount);

// Works on one UTF-16 unit at a time, which is enough here because the codes in the table are
// plain ASCII.
char16_t LowerUnit(char16_t c) { return qvs_text::QvsToLower(c); }

// Compares a zero-terminated table code with a counted string, ignoring case. Both must end at the
// same place, so a common beginning is not a match.
bool EqualsNoCase(const char16_t* a, const qvs_text::CQvsStringW& b) {
  int i = 0;
  // The terminator and the length are tested before the units are compared, so neither string is
  // read past its end.
  for (; a[i] && i < b.GetLength(); ++i)
    if (LowerUnit(a[i]) != LowerUnit(b.GetAt(i))) return false;
  // The loop also stops when just one side has run out. With code "en-US" and name "en" it stops
  // at i = 2, where the code still has "-", so the answer is false. With name "en-USA" it stops at
  // i = 5, where the code has ended but the name has 6 units, so that is false too.
  return a[i] == 0 && i == b.GetLength();
}

}  // namespace

// The index is unsigned, so a -1 from one of the searches converts to a huge value, fails the
// bound check and gives null. Callers can therefore pass a search result straight on and test only
// the pointer. The pointer refers to the static table: it stays valid for the whole run and must
// not be freed.
const LanguageEntry* GetLanguageEntry(unsigned index) { return index < kLanguageCount ? &kLanguages[index] : nullptr; }

// Takes the first match in table order. Each call scans the rows again, which is cheap at 145
// entries but worth remembering inside a loop.
int FindLanguageIndexByLcid(uint16_t lcid) {
  // The table has no row for 1034, so without this line the search would end in -1. With it, 1034
  // and 3082 both give the "es-ES" row. The mapping goes one way only: looking that code up again
  // by name gives 3082, not 1034.
  if (lcid == 1034) lcid = 3082;  // Spanish, traditional sort: the row of Spain
  // The cast matches the 16-bit parameter. The LCIDs in the table all fit in 16 bits, the largest
  // being 31748 for "zh-Hant", so it drops nothing from the present rows. A row with a larger
  // value would be found by its low half.
  for (unsigned i = 0; i < kLanguageCount; ++i)
    if (static_cast<uint16_t>(kLanguages[i].lcid) == lcid) return static_cast<int>(i);
  return -1;
}

// The whole code has to match, apart from case: "EN-us" finds the "en-US" row, while "en" alone
// finds nothing, since there is no fallback from a bare language to one of its countries.
// Script-prefixed rows need their prefix as well, as in "Lt-az-AZ".
int FindLanguageIndexByName(const qvs_text::CQvsStringW& name) {
  for (unsigned i = 0; i < kLanguageCount; ++i)
    if (EqualsNoCase(kLanguages[i].code, name)) return static_cast<int>(i);
  return -1;
}

bool FindLanguageLcidByName(const qvs_text::CQvsStringW& name, uint16_t& lcid) {
  // Cleared first so that a failed look-up does not leave an old value in the caller's variable.
  // No row has LCID 0, so 0 cannot be mistaken for a found language.
  lcid = 0;
  const int index = FindLanguageIndexByName(name);
  // This test has to come before the array access below, because -1 would read in front of the
  // table.
  if (index < 0) return false;
  lcid = static_cast<uint16_t>(kLanguages[index].lcid);
  return true;
}

// The reverse of FindLanguageLcidByName, but it treats its output differently on failure: the text
// keeps what it held, so a caller can preset a default and ignore the result. Because it goes
// through FindLanguageIndexByLcid, the 1034 mapping applies here too and yields "es-ES".
bool GetLanguageNameByLcid(uint16_t lcid, qvs_text::CQvsStringW& text) {
  const int index = FindLanguageIndexByLcid(lcid);
  if (index < 0) return false;
  // The code is given in the table's own spelling, for example 1033 gives "en-US" and 2074 gives
  // "Lt-sr-SP". It can be passed to FindLanguageIndexByName as it is.
  text = kLanguages[index].code;
  return true;
}
