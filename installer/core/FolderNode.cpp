/*
 * Builds, copies, sorts and takes apart the trees of folders and files that describe what an item
 * installs. A folder holds its children by shared reference, and a child points back to its folder
 * with a plain pointer that AddChild sets. SplitPath climbs those back pointers to find where a
 * folder lies, so it depends on nodes having been linked through AddChild. AddPathToContent goes
 * the other way and turns a path text into a chain of nested folders, with an optional file at the
 * end.
 */
#include "FolderNode.h"

#include <algorithm>

#include "PackageItem.h"
#include "PathHelpers.h"

namespace {
// Being marked noreturn lets the stubs below that have a result type do without a return
// statement.
[[noreturn]] void NotAFolder() { throw std::logic_error("content node: a file has no children"); }
}  // namespace

int ContentNode::FindChild(const CQvsStringW&) const { NotAFolder(); }
void ContentNode::AddChild(const Ref<ContentNode>&) { NotAFolder(); }
void ContentNode::RemoveChild(const ContentNode*) { NotAFolder(); }
void ContentNode::RemoveAllChildren() { NotAFolder(); }
Ref<ContentNode> ContentNode::GetChild(int) const { NotAFolder(); }
void ContentNode::Sort() { NotAFolder(); }

Ref<ContentNode> FolderNode::Clone() const {
  // The copy starts without a parent and gets one when it is added to a folder. Children are
  // cloned recursively and added through AddChild, so they point to the copy and not to this
  // folder.
  auto copy = std::make_shared<FolderNode>(m_name);
  copy->m_flags = m_flags;
  if (m_link) copy->m_link = std::make_unique<DynamicFileLink>(*m_link);
  for (const Ref<ContentNode>& child : m_children) copy->AddChild(child->Clone());
  return copy;
}

int FolderNode::FindChild(const CQvsStringW& name) const {
  for (size_t i = 0; i < m_children.size(); ++i) {
    if (m_children[i]->GetName() == name) return static_cast<int>(i);
  }
  return -1;
}

void FolderNode::AddChild(const Ref<ContentNode>& child) {
  if (!child) return;
  // The back pointer does not keep the folder alive; ownership runs only from folder to child.
  child->m_parent = this;
  m_children.push_back(child);
}

void FolderNode::RemoveChild(const ContentNode* child) {
  // The match is by address, so a sibling with the same name is not removed by mistake. The parent
  // is cleared before the erase because the erase may release the last reference to the child.
  auto it = std::find_if(m_children.begin(), m_children.end(), [&](const Ref<ContentNode>& c) { return c.get() == child; });
  if (it != m_children.end()) {
    (*it)->m_parent = nullptr;
    m_children.erase(it);
  }
}

Ref<ContentNode> FolderNode::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) throw std::out_of_range("content node: child index");
  return m_children[static_cast<size_t>(index)];
}

void FolderNode::Sort() {
  std::stable_sort(m_children.begin(), m_children.end(), [](const Ref<ContentNode>& a, const Ref<ContentNode>& b) {
    // IsFile gives 0 or 1, so the smaller value puts folders first. Names that differ only in case
    // compare equal and keep their present order, because the sort is stable.
    if (a->IsFile() != b->IsFile()) return a->IsFile() < b->IsFile();
    CQvsStringW la(a->GetName()), lb(b->GetName());
    la.MakeLower();
    lb.MakeLower();
    return la.Compare(lb.c_str()) < 0;
  });
  for (const Ref<ContentNode>& child : m_children) {
    if (!child->IsFile()) child->Sort();
  }
}

DynamicFileLink* FolderNode::GetDynamicFileLink(bool create) {
  if (!create) {
    // Calling with false is not a plain lookup: it destroys the link, and pointers handed out
    // earlier become invalid.
    m_link.reset();
    return nullptr;
  }
  if (!m_link) m_link = std::make_unique<DynamicFileLink>();
  return m_link.get();
}

void FolderNode::SplitPath(CQvsStringW* top, CQvsStringW* rest) const {
  rest->Empty();
  if (!m_parent) {
    *top = u"<TARGETDIR>";
    return;
  }
  const ContentNode* node = this;
  CQvsStringW path;
  // The climb stops at the node whose parent has no parent. For x in bin in <TARGETDIR> below the
  // root, the path grows from "x" to "bin/x" and <TARGETDIR> is left as the top.
  while (node->GetParent() && node->GetParent()->GetParent()) {
    path = path.IsEmpty() ? node->GetName() : node->GetName() + u"/" + path;
    node = node->GetParent();
  }
  *top = node->GetName();
  *rest = path;
}

Ref<ContentNode> FileNode::Clone() const {
  auto copy = std::make_shared<FileNode>(m_name);
  copy->m_flags = m_flags;
  copy->m_origPath = m_origPath;
  return copy;
}

bool AddPathToContent(ContentItem& item, const CQvsStringW& path, const CQvsStringW& fileName, Ref<FileNode>* file) {
  CQvsStringW text(path);
  text.Replace(u'\\', u'/');
  const CQvsStringW folder = instpath::GetFolder(text);
  // The old content goes before the checks below, so a refused path leaves the item without it.
  item.ClearContent();
  if (file) file->reset();
  if (folder.IsEmpty()) return false;
  CQvsStringArray parts;
  SplitText(folder, u"/", &parts);
  // Every part is checked before the first folder is made, so a refused path leaves no half-built
  // chain.
  for (const CQvsStringW& part : parts) {
    if (!IsSafePathComponent(part)) return false;
  }
  if (!fileName.IsEmpty() && !IsSafePathComponent(fileName)) return false;
  Ref<ContentNode> current;
  for (const CQvsStringW& part : parts) {
    if (!current) {
      const int index = item.FindRootFolder(part);
      if (index >= 0) {
        current = item.GetRootFolder(index);
      } else {
        current = std::make_shared<FolderNode>(part);
        item.AddRootFolder(std::static_pointer_cast<FolderNode>(current));
      }
      continue;
    }
    const int index = current->FindChild(part);
    if (index >= 0 && !current->GetChild(index)->IsFile()) {
      current = current->GetChild(index);
    } else {
      auto next = std::make_shared<FolderNode>(part);
      current->AddChild(next);
      current = next;
    }
  }
  if (!current) return false;
  if (!fileName.IsEmpty()) {
    auto node = std::make_shared<FileNode>(fileName);
    current->AddChild(node);
    if (file) *file = node;
  }
  return true;
}

void SplitItemPath(const CQvsStringW& path, CQvsStringW* root, CQvsStringW* folder, CQvsStringW* last) {
  folder->Empty();
  last->Empty();
  if (path.IsEmpty()) {
    *root = u"<TARGETDIR>";
    return;
  }
  int first = 0;
  while (first < path.GetLength() && !instpath::IsPathSeparator(path.GetAt(first))) ++first;
  *root = path.Left(first);
  // With "<TARGETDIR>/bin/x.dll" the root is "<TARGETDIR>" and the rest "bin/x.dll", which splits
  // into "bin" and "x.dll". A path without a separator is all root.
  const CQvsStringW rest = first < path.GetLength() ? path.Mid(first + 1) : CQvsStringW();
  const int sep = instpath::FindLastPathSeparator(rest);
  if (sep < 0) {
    *last = rest;
  } else {
    *folder = rest.Left(sep);
    *last = rest.Mid(sep + 1);
  }
}
