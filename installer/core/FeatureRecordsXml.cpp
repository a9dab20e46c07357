/*
 * Translates installer records to and from XML attributes. The readers match attribute names
 * without regard to case, skip unknown names and let defaults stand for absent ones; the writers
 * leave out several values that equal such a default. A change to a default or a value name
 * therefore has to be made on both sides. Features build on the package item functions, which
 * handle the shared attributes first, and the list writers emit the elements whose attributes the
 * smaller readers take.
 */
#include "FeatureRecordsXml.h"

#include "PathHelpers.h"
#include "Platforms.h"

namespace {

// Starts from 0, and the parser's result is not looked at, so malformed numbers don't reject an
// element.
int64_t ToInt64(const CQvsStringW& text) {
  int64_t v = 0;
  qvs_formats::StringToInt64(text.c_str(), &v);
  return v;
}

int ToInt(const CQvsStringW& text) {
  int v = 0;
  qvs_formats::StringToInt(text.c_str(), &v);
  return v;
}

const char16_t* YesNo(bool v) { return v ? u"Yes" : u"No"; }

}  // namespace

// Collects everything in locals and checks it before the first setter runs, so an unsuitable name,
// version or digest is refused with the item still untouched. Absent attributes overwrite the item
// too, with the defaults given here: -1 for platforms, true for FullInst, and 0 or empty for the
// rest.
bool ReadPackageItemAttributes(const XmlAttributeList& attributes, PackageItem& item) {
  CQvsStringW name, prompt, url, digest, version;
  int platforms = -1;
  bool fullInst = true;
  uint64_t reqSpace = 0, compressed = 0;
  int64_t timestamp = 0;
  for (const XmlAttribute& a : attributes) {
    // For FullInst only "No", in any case, means false; every other text counts as yes.
    if (a.name.EqualsNoCase("Name")) name = a.value;
    else if (a.name.EqualsNoCase("Prompt")) prompt = a.value;
    else if (a.name.EqualsNoCase("Platforms")) platforms = PlatformMaskFromList(a.value);
    else if (a.name.EqualsNoCase("FullInst")) fullInst = !EqualsNoCase(a.value, u"No");
    else if (a.name.EqualsNoCase("ReqSpace")) reqSpace = static_cast<uint64_t>(ToInt64(a.value));
    else if (a.name.EqualsNoCase("compressed-size")) compressed = static_cast<uint64_t>(ToInt64(a.value));
    else if (a.name.EqualsNoCase("url")) url = a.value;
    else if (a.name.EqualsNoCase("Digest")) digest = a.value;
    else if (a.name.EqualsNoCase("Timestamp")) timestamp = ToInt64(a.value);
    else if (a.name.EqualsNoCase("Version")) version = a.value;
  }
  // Name, version and digest make up payload file names.
  if (!name.IsEmpty() && !IsSafePathComponent(name)) return false;
  // Empty is accepted here and for the digest, because the attributes are optional; only a value
  // that is present has to fit into a file name.
  if (!version.IsEmpty() && !IsSafePathComponent(version)) return false;
  if (!digest.IsEmpty() && !IsHexText(digest)) return false;
  // Comes before the other setters because it can still refuse the name.
  if (!item.SetName(name)) return false;
  item.SetPrompt(prompt);
  item.SetPlatforms(platforms);
  item.SetFullInst(fullInst);
  item.SetRequiredSpace(reqSpace);
  item.SetCompressedSize(compressed);
  item.SetUrl(url);
  item.SetDigest(digest);
  item.SetTimestamp(timestamp);
  item.SetVersion(version);
  return true;
}

void WritePackageItemAttributes(XmlWriter& writer, const PackageItem& item, const CQvsStringW& url, bool fullName) {
  writer.WriteAttribute("Name", fullName ? item.GetName() : item.GetPlainName());
  writer.WriteAttribute("Prompt", item.GetPrompt());
  // -1 is the reader's default, so leaving the attribute out reads back as the same mask.
  if (item.GetPlatforms() != -1) writer.WriteAttribute("Platforms", PlatformMaskNames(item.GetPlatforms()));
  writer.WriteAttribute("FullInst", YesNo(item.IsFullInst()));
  writer.WriteAttribute("ReqSpace", qvs_formats::Int64ToString(static_cast<int64_t>(item.GetRequiredSpace())));
  // The url depends on the size: with a compressed size of 0 neither is written. The address comes
  // from the caller, not from the item's own url, and gets forward slashes, so "a\b.cab" is
  // written as "a/b.cab".
  if (item.GetCompressedSize() != 0) {
    writer.WriteAttribute("compressed-size", qvs_formats::Int64ToString(static_cast<int64_t>(item.GetCompressedSize())));
    if (!url.IsEmpty()) {
      CQvsStringW u(url);
      u.Replace(u'\\', u'/');
      writer.WriteAttribute("url", u);
    }
  }
  writer.WriteAttribute("Digest", item.GetDigest());
  writer.WriteAttribute("Timestamp", qvs_formats::Int64ToString(item.GetTimestamp()));
  writer.WriteAttribute("Version", item.GetVersion());
}

// Goes over the same attributes twice: the first pass takes the package item's share and may
// refuse the element, the second takes what only a feature has.
bool ReadFeatureAttributes(const XmlAttributeList& attributes, Feature& feature) {
  if (!ReadPackageItemAttributes(attributes, feature)) return false;
  CQvsStringW desc;
  int presel = 0, mode = 1, totalFiles = 0;
  bool installAs = false;
  uint16_t locale = 0;
  uint64_t eqReqSpace = 0;
  for (const XmlAttribute& a : attributes) {
    // LocaleId is cut to 16 bits: 1033 stays 1033, while 65537 would become 1. InstallAs is true
    // only for "admin", in any case.
    if (a.name.EqualsNoCase("Desc")) desc = a.value;
    else if (a.name.EqualsNoCase("Presel")) presel = PreselectionFromName(a.value);
    else if (a.name.EqualsNoCase("Mode")) mode = VisibilityModeFromName(a.value);
    else if (a.name.EqualsNoCase("InstallAs")) installAs = EqualsNoCase(a.value, u"admin");
    else if (a.name.EqualsNoCase("LocaleId")) locale = static_cast<uint16_t>(ToInt(a.value));
    else if (a.name.EqualsNoCase("TotalFiles")) totalFiles = ToInt(a.value);
    else if (a.name.EqualsNoCase("EqReqSpace")) eqReqSpace = static_cast<uint64_t>(ToInt64(a.value));
  }
  // Clearing waits until the shared attributes have passed, so a refused element doesn't empty the
  // feature. It also has to precede the child records, which are added after this call.
  feature.ClearContent();
  feature.SetDescription(desc);
  feature.SetPreselection(presel);
  feature.SetVisibilityMode(mode);
  feature.SetInstallAsAdmin(installAs);
  feature.SetLocaleId(locale);
  feature.SetTotalFiles(totalFiles);
  feature.SetEqReqSpace(eqReqSpace);
  return true;
}

void WriteFeatureAttributes(XmlWriter& writer, const Feature& feature, const CQvsStringW& url, bool fullName) {
  WritePackageItemAttributes(writer, feature, url, fullName);
  writer.WriteAttribute("Desc", feature.GetDescription());
  writer.WriteAttribute("Presel", PreselectionName(feature.GetPreselection()));
  writer.WriteAttribute("Mode", VisibilityModeName(feature.GetVisibilityMode()));
  if (feature.IsInstallAsAdmin()) writer.WriteAttribute("InstallAs", u"admin");
  writer.WriteAttribute("LocaleId", qvs_formats::IntToString(feature.GetLocaleId()));
  // Zero is what the reader assumes for an absent TotalFiles or EqReqSpace, so both are written
  // only when they say more.
  if (feature.GetTotalFiles() != 0) writer.WriteAttribute("TotalFiles", qvs_formats::IntToString(feature.GetTotalFiles()));
  if (feature.GetEqReqSpace() != 0) writer.WriteAttribute("EqReqSpace", qvs_formats::Int64ToString(static_cast<int64_t>(feature.GetEqReqSpace())));
}

bool ReadFeatureScriptAttributes(const XmlAttributeList& attributes, FeatureScript& script) {
  for (const XmlAttribute& a : attributes) {
    // Any ExecutionTime other than "onUninstall" means 0, which the writer spells "onInstall".
    // Without the attribute the script keeps the value it was created with.
    if (a.name.EqualsNoCase("Name")) script.name = a.value;
    else if (a.name.EqualsNoCase("ExecutionTime")) script.executionTime = EqualsNoCase(a.value, u"onUninstall") ? 1 : 0;
    else if (a.name.EqualsNoCase("Script")) script.script = a.value;
  }
  return true;
}

// The outer element is written even when the feature has no scripts. FeatureRecordsHandler answers
// "not handled" for it and reacts only to the single "FeatureScript" elements inside.
void WriteFeatureScriptsXml(XmlWriter& writer, const Feature& feature) {
  writer.StartElement("FeatureScripts");
  for (int i = 0; i < feature.GetFeatureScriptCount(); ++i) {
    const Ref<FeatureScript> s = feature.GetFeatureScript(i);
    writer.StartElement("FeatureScript");
    writer.WriteAttribute("Name", s->name);
    writer.WriteAttribute("ExecutionTime", s->executionTime == 1 ? u"onUninstall" : u"onInstall");
    writer.WriteAttribute("Script", s->script);
    writer.EndElement("FeatureScript");
  }
  writer.EndElement("FeatureScripts");
}

bool ReadFileAssociationAttributes(const XmlAttributeList& attributes, FileAssociation& association) {
  for (const XmlAttribute& a : attributes) {
    if (a.name.EqualsNoCase("ProgId")) association.SetProgId(a.value);
    else if (a.name.EqualsNoCase("Description")) association.SetDescription(a.value);
    else if (a.name.EqualsNoCase("IconPath")) association.SetIconPath(a.value);
  }
  return true;
}

bool ReadFileExtensionAttributes(const XmlAttributeList& attributes, FileExtension& extension) {
  for (const XmlAttribute& a : attributes) {
    // The value "None" is compared with ==, unlike the attribute names; anything else turns the
    // reset on. The writer uses "RemoveAll" for that case.
    if (a.name.EqualsNoCase("Name")) extension.SetName(a.value);
    else if (a.name.EqualsNoCase("Command")) extension.SetCommand(a.value);
    else if (a.name.EqualsNoCase("ExpAssReset")) extension.SetExpAssReset(a.value == u"None" ? 0 : 1);
  }
  return true;
}

// The number is the position in the table plus one, so "print" at index 3 gives 4. The order of
// the names is thus part of the format and has to match FileActionTypeName. An unknown name gives
// 0.
int FileActionTypeFromName(const CQvsStringW& name) {
  static const char16_t* const kNames[] = {u"open", u"edit", u"play", u"print", u"preview", u"explore", u"find"};
  for (int i = 0; i < 7; ++i) {
    if (name == kNames[i]) return i + 1;
  }
  return 0;
}

// Everything outside 2 to 7 becomes "open". A type of 0 is therefore written as "open" and reads
// back as 1.
CQvsStringW FileActionTypeName(int type) {
  switch (type) {
    case 2: return u"edit";
    case 3: return u"play";
    case 4: return u"print";
    case 5: return u"preview";
    case 6: return u"explore";
    case 7: return u"find";
    default: return u"open";
  }
}

// Both attributes have to be present, but their values are not judged: an unknown type name passes
// as 0 and empty arguments pass too. The outputs may already be set when the result is false.
bool ReadFileActionAttributes(const XmlAttributeList& attributes, int* type, CQvsStringW* arguments) {
  bool haveType = false, haveArguments = false;
  for (const XmlAttribute& a : attributes) {
    if (a.name.EqualsNoCase("Type")) {
      *type = FileActionTypeFromName(a.value);
      haveType = true;
    } else if (a.name.EqualsNoCase("Arguments")) {
      *arguments = a.value;
      haveArguments = true;
    }
  }
  return haveType && haveArguments;
}

void WriteFileAssociationsXml(XmlWriter& writer, const Feature& feature) {
  writer.StartElement("FileAssociations");
  for (int i = 0; i < feature.GetFileAssociationCount(); ++i) {
    const Ref<FileAssociation> assoc = feature.GetFileAssociation(i);
    writer.StartElement("FileAssociation");
    writer.WriteAttribute("ProgId", assoc->GetProgId());
    writer.WriteAttribute("Description", assoc->GetDescription());
    writer.WriteAttribute("IconPath", assoc->GetIconPath());
    // Unlike the outer list, the inner "FileExtensions" and "FileActions" elements appear only
    // when there is something to put in them.
    if (assoc->GetExtensionCount() > 0) {
      writer.StartElement("FileExtensions");
      for (int e = 0; e < assoc->GetExtensionCount(); ++e) {
        const Ref<FileExtension> ext = assoc->GetExtension(e);
        writer.StartElement("FileExtension");
        writer.WriteAttribute("Name", ext->GetName());
        writer.WriteAttribute("Command", ext->GetCommand());
        writer.WriteAttribute("ExpAssReset", ext->GetExpAssReset() == 0 ? u"None" : u"RemoveAll");
        if (ext->HasArguments()) {
          writer.StartElement("FileActions");
          // Starts at 0, not 1, so that arguments stored under an unrecognised type are written as
          // well.
          for (int type = 0; type <= 7; ++type) {
            const CQvsStringW args = ext->GetArguments(type);
            // Types without arguments give no element, so an action read with empty arguments is
            // not written again.
            if (args.IsEmpty()) continue;
            writer.StartElement("FileAction");
            writer.WriteAttribute("Type", FileActionTypeName(type));
            writer.WriteAttribute("Arguments", args);
            writer.EndElement("FileAction");
          }
          writer.EndElement("FileActions");
        }
        writer.EndElement("FileExtension");
      }
      writer.EndElement("FileExtensions");
    }
    writer.EndElement("FileAssociation");
  }
  writer.EndElement("FileAssociations");
}

bool ReadEnvironmentVarAttributes(const XmlAttributeList& attributes, EnvironmentVar& variable) {
  for (const XmlAttribute& a : attributes) {
    // RepInUpgrade and RemoveOnUninst set the same field; if an element has both, the later one
    // wins. WasPresent has three states: "No" gives 2, any other text 1, and an absent attribute
    // leaves the record's starting value.
    if (a.name.EqualsNoCase("Name")) variable.name = a.value;
    else if (a.name.EqualsNoCase("Value")) variable.value = a.value;
    else if (a.name.EqualsNoCase("Type")) variable.type = EnvVarTypeFromName(a.value);
    else if (a.name.EqualsNoCase("AddMode")) variable.addMode = EnvVarAddModeFromName(a.value);
    else if (a.name.EqualsNoCase("Placement")) variable.placement = EnvVarPlacementFromName(a.value);
    else if (a.name.EqualsNoCase("RepInUpgrade") || a.name.EqualsNoCase("RemoveOnUninst"))
      variable.repInUpgrade = !EqualsNoCase(a.value, u"No");
    else if (a.name.EqualsNoCase("WasPresent")) variable.wasPresent = EqualsNoCase(a.value, u"No") ? 2 : 1;
    else if (a.name.EqualsNoCase("OldValue")) variable.oldValue = a.value;
  }
  return true;
}

void WriteEnvironmentVarsXml(XmlWriter& writer, const Feature& feature) {
  writer.StartElement("EnvironmentVars");
  for (int i = 0; i < feature.GetEnvironmentVarCount(); ++i) {
    const Ref<EnvironmentVar> v = feature.GetEnvironmentVar(i);
    writer.StartElement("EnvironmentVar");
    writer.WriteAttribute("Name", v->name);
    writer.WriteAttribute("Value", v->value);
    // Type 0, add mode 1 and placement 2 are left out, and the reader then keeps what a new
    // EnvironmentVar starts with. These numbers have to agree with that type's initial values, or
    // a record changes on its way through the file.
    if (v->type != 0) writer.WriteAttribute("Type", EnvVarTypeName(v->type));
    if (v->addMode != 1) writer.WriteAttribute("AddMode", EnvVarAddModeName(v->addMode));
    if (v->placement != 2) writer.WriteAttribute("Placement", EnvVarPlacementName(v->placement));
    writer.WriteAttribute("RemoveOnUninst", YesNo(v->repInUpgrade));
    // The old value is written only for a variable that was present before. State 2 is written as
    // a plain "No", and any other state leaves both attributes out, so it stays distinct from
    // "No".
    if (v->wasPresent == 1) {
      writer.WriteAttribute("WasPresent", u"Yes");
      writer.WriteAttribute("OldValue", v->oldValue);
    }
    if (v->wasPresent == 2) writer.WriteAttribute("WasPresent", u"No");
    writer.EndElement("EnvironmentVar");
  }
  writer.EndElement("EnvironmentVars");
}

// With nameRequired the name must be there and be usable as a single path component, or the item
// is refused before any setter runs. Without it a given Name is ignored and the item keeps the
// name it has.
bool ReadRedistributableAttributes(const XmlAttributeList& attributes, bool nameRequired, Redistributable& item) {
  CQvsStringW name, fullName;
  int platforms = -1;
  for (const XmlAttribute& a : attributes) {
    if (a.name.EqualsNoCase("Name")) name = a.value;
    else if (a.name.EqualsNoCase("FullName")) fullName = a.value;
    else if (a.name.EqualsNoCase("Platforms")) platforms = PlatformMaskFromList(a.value);
  }
  if (nameRequired) {
    if (name.IsEmpty() || !IsSafePathComponent(name)) return false;
    item.SetName(name);
  }
  // FullName is stored as the item's prompt; an absent one clears it.
  item.SetPrompt(fullName);
  item.SetPlatforms(platforms);
  return true;
}
