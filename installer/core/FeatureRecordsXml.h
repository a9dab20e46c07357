// Attribute readers and writers of package items, features and their records, shared by the
// package description, the update bulletin and the installed-product log so that every document
// spells an item alike. Readers take one start tag's attributes; names compare without regard
// to case and unknown attributes are ignored. Writers write into an element the caller started.
#pragma once

#include "PackageItem.h"
#include "XmlReader.h"
#include "XmlWriter.h"

// Name (through the item's SetName; a refusal gives false), Prompt, Platforms, FullInst,
// ReqSpace, compressed-size, url, Digest, Timestamp, Version. Also false for a Name, Version or
// Digest that could not safely become part of a file name (a Digest must be hexadecimal).
bool ReadPackageItemAttributes(const XmlAttributeList& attributes, PackageItem& item);
void WritePackageItemAttributes(XmlWriter& writer, const PackageItem& item, const CQvsStringW& url, bool fullName);
bool ReadFeatureAttributes(const XmlAttributeList& attributes, Feature& feature);
void WriteFeatureAttributes(XmlWriter& writer, const Feature& feature, const CQvsStringW& url, bool fullName);

bool ReadFeatureScriptAttributes(const XmlAttributeList& attributes, FeatureScript& script);
void WriteFeatureScriptsXml(XmlWriter& writer, const Feature& feature);

bool ReadFileAssociationAttributes(const XmlAttributeList& attributes, FileAssociation& association);
bool ReadFileExtensionAttributes(const XmlAttributeList& attributes, FileExtension& extension);
// True only when both Type and Arguments are present.
bool ReadFileActionAttributes(const XmlAttributeList& attributes, int* type, CQvsStringW* arguments);
void WriteFileAssociationsXml(XmlWriter& writer, const Feature& feature);
int FileActionTypeFromName(const CQvsStringW& name);
CQvsStringW FileActionTypeName(int type);

// The remove-on-uninstall flag is read from RepInUpgrade and from RemoveOnUninst, the name the
// writer uses.
bool ReadEnvironmentVarAttributes(const XmlAttributeList& attributes, EnvironmentVar& variable);
void WriteEnvironmentVarsXml(XmlWriter& writer, const Feature& feature);

bool ReadRedistributableAttributes(const XmlAttributeList& attributes, bool nameRequired, Redistributable& item);
