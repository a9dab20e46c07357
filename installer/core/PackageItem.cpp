/*
 * Implements the items a package is made of: their names and tree, their files and folders, and
 * the choice of a language feature. Features form a tree in which parents hold references to their
 * children and children point back with plain pointers, so adding and removing must keep both
 * sides in step. Names are unique among siblings without regard to case, which lookups and
 * renaming depend on. Content hangs below a hidden root folder and is examined by a visitor. The
 * rest maps names to codes and back, builds payload archive names and asks the system about the
 * current user.
 */
#include "PackageItem.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "InstallerVariables.h"
#include "PathHelpers.h"
#include "XmlReader.h"
#include "qvs_log.h"

bool PackageItem::SetName(const CQvsStringW& name) {
  m_name = name;
  return true;
}

// Copies the descriptive fields only; content, redistributable names and tree position are left to
// the derived classes.
void PackageItem::CopyFrom(const PackageItem& other) {
  SetName(other.m_name);
  m_prompt = other.m_prompt;
  m_fullInst = other.m_fullInst;
  m_platforms = other.m_platforms;
  m_reqSpace = other.m_reqSpace;
  m_compressedSize = other.m_compressedSize;
  m_url = other.m_url;
  m_digest = other.m_digest;
  m_timestamp = other.m_timestamp;
  m_version = other.m_version;
}

CQvsStringW GetPayloadArchiveName(const PackageItem& item, bool useFullPath) {
  CQvsStringW prefix;
  if (item.GetKind() == kItemFeature && useFullPath) {
    prefix = item.GetName();
  } else if (item.GetKind() == kItemRedistributable) {
    prefix = CQvsStringW(u"ExtraData/Redist/") + item.GetPlainName();
  } else {
    prefix = item.GetPlainName();
  }
  // Version and digest are part of the name, so a changed payload gets a new file. Replacing the
  // slashes keeps it a single file name: path "Feature/Tools", version "1.2" and digest "ab" give
  // "Feature_Tools_1.2_ab.lzma".
  CQvsStringW name = prefix + u"_" + item.GetVersion() + u"_" + item.GetDigest() + u".lzma";
  name.Replace(u'/', u'_');
  return name;
}

CQvsStringW GetPayloadArchivePath(const CQvsStringW& folder, const PackageItem& item, bool useFullPath) {
  return JoinPath(folder, GetPayloadArchiveName(item, useFullPath));
}

bool PassesPlatformFilter(int mode, const PackageItem& item) {
  if (mode == 0) return true;
  // Only an item whose platform mask is -1 counts as platform independent; a mask that lists
  // platforms one by one does not pass.
  if (mode == 1) return item.GetPlatforms() == -1;
  return false;
}

int PlatformFilterModeFromName(const CQvsStringW& name) {
  if (EqualsNoCase(name, u"OnlyPlatformIndependent")) return 1;
  if (EqualsNoCase(name, u"Rejected")) return 2;
  // Unknown names mean no filtering, since mode 0 passes every item.
  return 0;
}

// ---- ContentItem ----

namespace {

// Walks a folder tree through Accept, counting the files and noting whether one of them has flag
// value 8.
class AnyNodeVisitor : public FolderTreeVisitor {
 public:
  void VisitFile(FileNode& file) override {
    ++files;
    if (file.GetFlags() & 8) flaggedFile = true;
  }
  void VisitFolder(FolderNode& folder) override {
    for (int i = 0; i < folder.GetChildCount(); ++i) folder.GetChild(i)->Accept(*this);
  }
  int files = 0;
  bool flaggedFile = false;
};

}  // namespace

// m_root is only a container; the folders directly below it are the root folders. One for the
// target directory exists from the start, so its mere presence says nothing about content.
ContentItem::ContentItem() : m_root(std::make_shared<FolderNode>(u"Folders")) {
  m_root->AddChild(std::make_shared<FolderNode>(u"<TARGETDIR>"));
}

Ref<FolderNode> ContentItem::GetRootFolder(int index) const {
  // The cast is unchecked, so only folders may be placed directly below m_root.
  return std::static_pointer_cast<FolderNode>(m_root->GetChild(index));
}

bool ContentItem::HasContent() const {
  for (int i = 0; i < GetRootFolderCount(); ++i) {
    const Ref<FolderNode> folder = GetRootFolder(i);
    // Any other root folder counts as content even when empty. In the target folder a file or a
    // non-empty subfolder is needed, so "<TARGETDIR>" with one empty subfolder is still no
    // content.
    if (!IsTargetDirName(folder->GetName())) return true;
    for (int c = 0; c < folder->GetChildCount(); ++c) {
      const Ref<ContentNode> child = folder->GetChild(c);
      if (child->IsFile() || child->GetChildCount() > 0) return true;
    }
  }
  return false;
}

bool ContentItem::AddRedistName(const CQvsStringW& name) {
  if (name.IsEmpty()) return false;
  // A name already listed is not added again, yet the call succeeds.
  if (!ContainsText(m_redists, name)) m_redists.Add(name);
  return true;
}

int ContentItem::CountFiles() const {
  AnyNodeVisitor visitor;
  m_root->Accept(visitor);
  return visitor.files;
}

bool ContentItem::HasFiles() const {
  AnyNodeVisitor visitor;
  m_root->Accept(visitor);
  // True only when a file carries flag value 8; CountFiles can be above zero while this is false.
  return visitor.flaggedFile;
}

// Replaces the content with clones of the other's root folders. The other must be a different
// item, because this one is cleared before the folders are read.
void ContentItem::CopyFrom(const ContentItem& other) {
  PackageItem::CopyFrom(other);
  ClearContent();
  for (int i = 0; i < other.GetRootFolderCount(); ++i) {
    AddRootFolder(std::static_pointer_cast<FolderNode>(other.GetRootFolder(i)->Clone()));
  }
  for (const CQvsStringW& name : other.m_redists) AddRedistName(name);
}

// ---- vocabularies ----

int VisibilityModeFromName(const CQvsStringW& name) {
  if (name == u"Collapsed") return 1;
  if (name == u"Not visible") return 2;
  return 0;
}

CQvsStringW VisibilityModeName(int mode) {
  return mode == 1 ? u"Collapsed" : mode == 2 ? u"Not visible" : u"Expanded";
}

int PreselectionFromName(const CQvsStringW& name) {
  // Both names share code 1, so "Unattended only" comes back from PreselectionName as "Default".
  if (name == u"Default" || name == u"Unattended only") return 1;
  if (name == u"Required") return 2;
  return 0;
}

CQvsStringW PreselectionName(int code) {
  return code == 1 ? u"Default" : code == 2 ? u"Required" : u"Not preselected";
}

// Rates a candidate locale; higher is better. The low 10 bits hold the language, the rest the
// sublanguage. For wanted 2055, candidate 1031 has the same language and sublanguage 1 and scores
// 6, a neutral 7 scores 5, and 1033, another language, scores 3 as the preferred fallback.
int LocaleMatchScore(uint16_t wanted, uint16_t candidate) {
  if ((wanted & 0x3FF) != (candidate & 0x3FF)) {
    if (candidate == 1033) return 3;
    if (candidate == 0) return 2;
    return 1;
  }
  const int sub = candidate >> 10;
  if (sub == 0) return 5;
  if (sub == 1) return 6;
  return 4;
}

// ---- Feature ----

bool Feature::SetName(const CQvsStringW& name) {
  if (name.IsEmpty()) return false;
  // Must come before the sibling check, which would otherwise find this feature itself and refuse.
  // A change of case alone succeeds but keeps the old spelling.
  if (m_name.CompareNoCase(name) == 0) return true;
  if (m_parent && m_parent->FindChild(name)) return false;
  m_name = name;
  return true;
}

// Builds the path by walking up to the root, so it follows every rename of a parent. Unnamed
// ancestors are skipped: "Viewer" below "Tools" below "Feature" gives "Feature/Tools/Viewer".
CQvsStringW Feature::GetName() const {
  CQvsStringW path = m_name;
  for (const Feature* f = m_parent; f; f = f->m_parent) {
    if (f->m_name.IsEmpty()) continue;
    CQvsStringW joined;
    joined.Format(u"%s/%s", f->m_name.c_str(), path.c_str());
    path = joined;
  }
  return path;
}

bool Feature::HasContent() const {
  if (HasRegistryEntries() || !m_envVars.empty() || !m_shortcuts.empty() || !m_fileAssocs.empty() ||
      !m_scripts.empty() || HasFiles()) {
    return true;
  }
  return ContentItem::HasContent();
}

Ref<Feature> Feature::Clone(bool withChildren) const {
  auto copy = std::make_shared<Feature>();
  // The base fields only: the copy's content tree and redistributable names start empty.
  copy->PackageItem::CopyFrom(*this);
  copy->m_desc = m_desc;
  copy->m_presel = m_presel;
  copy->m_mode = m_mode;
  copy->m_installAs = m_installAs;
  copy->m_localeId = m_localeId;
  for (const CQvsStringW& c : m_components) copy->AddComponentFeature(c);
  for (const auto& s : m_shortcuts) copy->m_shortcuts.push_back(s->Clone());
  for (const auto& v : m_envVars) copy->m_envVars.push_back(v->Clone());
  for (const auto& a : m_fileAssocs) copy->m_fileAssocs.push_back(a->Clone());
  for (const auto& s : m_scripts) copy->m_scripts.push_back(std::make_shared<FeatureScript>(*s));
  copy->m_registry->CopyFrom(*m_registry);
  if (withChildren) {
    // AddChild makes the copy the parent of each cloned child; the copy itself has no parent.
    for (const auto& child : m_children) copy->AddChild(child->Clone(true));
  }
  return copy;
}

bool Feature::AddChild(const Ref<Feature>& child) {
  // Refusing empty and duplicate names keeps FindChild and the paths built by GetName unambiguous.
  if (!child || child->m_name.IsEmpty() || FindChild(child->m_name)) return false;
  m_children.push_back(child);
  child->m_parent = this;
  return true;
}

bool Feature::RemoveChild(const Feature* child) {
  // Features directly below an unnamed parent cannot be removed. The search that follows also
  // rejects a feature that belongs to another parent.
  if (!child || !child->m_parent || child->m_parent->m_name.IsEmpty()) return false;
  auto it = std::find_if(m_children.begin(), m_children.end(), [&](const Ref<Feature>& c) { return c.get() == child; });
  if (it == m_children.end()) return false;
  (*it)->m_parent = nullptr;
  m_children.erase(it);
  return true;
}

void Feature::RemoveAllChildren() {
  // Others may still hold references to these features, so their back pointers are cleared before
  // the list lets go.
  for (const auto& c : m_children) c->m_parent = nullptr;
  m_children.clear();
}

Ref<Feature> Feature::FindChild(const CQvsStringW& name) const {
  for (const auto& c : m_children) {
    if (c->m_name.CompareNoCase(name) == 0) return c;
  }
  return nullptr;
}

Ref<Feature> Feature::FindChildByLocale(uint16_t locale) const {
  for (const auto& c : m_children) {
    if (c->m_localeId == locale) return c;
  }
  return nullptr;
}

// An exact locale wins; otherwise the best score does, and the first child on a tie. Scores start
// at 1, so the result is null only without children. For 2055 with children 1033 and 1031 the
// scores are 3 and 6, and 1031 is chosen.
Ref<Feature> Feature::FindBestChildForLocale(uint16_t locale) const {
  if (Ref<Feature> exact = FindChildByLocale(locale)) return exact;
  Ref<Feature> best;
  int bestScore = -1;
  for (const auto& c : m_children) {
    const int score = LocaleMatchScore(locale, c->m_localeId);
    if (score > bestScore) {
      best = c;
      bestScore = score;
    }
  }
  return best;
}

bool Feature::AddComponentFeature(const CQvsStringW& name) {
  if (name.IsEmpty()) return false;
  // The list stays sorted and free of duplicates. The binary search relies on that order, so names
  // must be inserted with this same comparison.
  auto it = std::lower_bound(m_components.begin(), m_components.end(), name,
                             [](const CQvsStringW& a, const CQvsStringW& b) { return a.Compare(b.c_str()) < 0; });
  if (it == m_components.end() || *it != name) m_components.insert(it, name);
  return true;
}

bool Feature::AddShortcut(const Ref<Shortcut>& s) {
  if (!s || s->GetName().IsEmpty()) return false;
  m_shortcuts.push_back(s);
  return true;
}

// ---- Scriptable, Requirement, Redistributable ----

CQvsStringW Scriptable::GetDependency(int) const {
  DbgChk("Scriptable", 45, "");
  return CQvsStringW();
}

namespace {

class RequirementHandler : public XmlElementHandler {
 public:
  explicit RequirementHandler(CQvsStringArray& params) : m_params(params) {}
  bool OnStartElement(const XmlTextRange& name, const XmlAttributeList&, const CQvsStringW& text) override {
    // Parameters are collected at any depth; other elements are accepted and ignored.
    if (name.EqualsNoCase("Parameter") && !text.IsEmpty()) m_params.Add(text);
    return true;
  }
  bool OnEndElement(const XmlTextRange&) override { return true; }

 private:
  CQvsStringArray& m_params;
};

}  // namespace

// Parameters are appended to those already held, and the ones read before a failed parse remain.
bool Requirement::LoadXml(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  RequirementHandler handler(m_parameters);
  XmlReader reader;
  return reader.SetInput(bytes.data(), bytes.size()) && reader.Parse(handler);
}

CQvsStringW Redistributable::GetDependency(int index) const {
  // An index out of range takes the base class's path and yields an empty name.
  if (index < 0 || index >= GetDependencyCount()) return Scriptable::GetDependency(index);
  return m_dependencies[static_cast<size_t>(index)];
}

void Redistributable::AddDependency(const CQvsStringW& name) {
  if (!name.IsEmpty()) m_dependencies.Add(name);
}

CQvsStringW Redistributable::GetFullDisplayName() const {
  return m_fullName.IsEmpty() ? GetDisplayName() : m_fullName;
}

// ---- user ----

bool IsUserAdmin() { return geteuid() == 0; }

CQvsStringW GetCurrentUserName() {
  struct passwd pw;
  // The strings in pw point into buffer, so the name has to be converted into a string of its own
  // before returning.
  struct passwd* result = nullptr;
  std::vector<char> buffer(16384);
  // A missing entry is reported as 0 with a null result, so both must be tested. The effective
  // user is asked for, as in IsUserAdmin.
  if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &result) != 0 || !result) return CQvsStringW();
  return CQvsStringW(result->pw_name, 65001);
}
