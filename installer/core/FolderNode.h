// The content tree of a feature or custom action: folders and files below top-level folder
// variables such as "<TARGETDIR>".
#pragma once

#include <memory>
#include <stdexcept>

#include "InstTypes.h"

class FolderNode;
class FileNode;

class FolderTreeVisitor {
 public:
  virtual ~FolderTreeVisitor() = default;
  virtual void VisitFile(FileNode& file) = 0;
  virtual void VisitFolder(FolderNode& folder) = 0;
};

// Base of both node kinds. The folder-only operations throw std::logic_error on a file.
class ContentNode {
 public:
  virtual ~ContentNode() = default;
  // 0 for a folder, 1 for a file.
  virtual int IsFile() const = 0;
  virtual void Accept(FolderTreeVisitor& visitor) = 0;
  virtual Ref<ContentNode> Clone() const = 0;
  // Index of the child whose Name equals `name` exactly; -1 when none.
  virtual int FindChild(const CQvsStringW& name) const;
  // Appends the child and makes this folder its parent.
  virtual void AddChild(const Ref<ContentNode>& child);
  virtual void RemoveChild(const ContentNode* child);
  virtual void RemoveAllChildren();
  virtual int GetChildCount() const { return 0; }
  // Throws std::out_of_range for a bad index.
  virtual Ref<ContentNode> GetChild(int index) const;
  // Folders first, then by Name without regard to case; recursively.
  virtual void Sort();

  FolderNode* GetParent() const { return m_parent; }
  const CQvsStringW& GetName() const { return m_name; }
  void SetName(const CQvsStringW& name) { m_name = name; }
  int GetFlags() const { return m_flags; }
  void SetFlags(int flags) { m_flags = flags; }

 protected:
  friend class FolderNode;
  FolderNode* m_parent = nullptr;
  CQvsStringW m_name;
  int m_flags = 0;
};

// A folder that takes its files from a folder of the package builder.
struct DynamicFileLink {
  CQvsStringW sourceFolder;
  bool includeSubFolders = true;
  bool selfRegister = false;
  bool includeAllFiles = true;
  CQvsStringW filterInclude;
  CQvsStringW filterExclude;
};

class FolderNode : public ContentNode {
 public:
  FolderNode() = default;
  explicit FolderNode(const CQvsStringW& name) { m_name = name; }
  int IsFile() const override { return 0; }
  void Accept(FolderTreeVisitor& visitor) override { visitor.VisitFolder(*this); }
  Ref<ContentNode> Clone() const override;
  int FindChild(const CQvsStringW& name) const override;
  void AddChild(const Ref<ContentNode>& child) override;
  void RemoveChild(const ContentNode* child) override;
  void RemoveAllChildren() override { m_children.clear(); }
  int GetChildCount() const override { return static_cast<int>(m_children.size()); }
  Ref<ContentNode> GetChild(int index) const override;
  void Sort() override;

  // With `create`, the existing link or a new one with the defaults; without it, removes the
  // link and returns null.
  DynamicFileLink* GetDynamicFileLink(bool create);
  const DynamicFileLink* FindDynamicFileLink() const { return m_link.get(); }
  // The top-level folder name and the path below it ("<TARGETDIR>" and "" for the root).
  void SplitPath(CQvsStringW* top, CQvsStringW* rest) const;

 private:
  std::vector<Ref<ContentNode>> m_children;
  std::unique_ptr<DynamicFileLink> m_link;
};

class FileNode : public ContentNode {
 public:
  FileNode() = default;
  explicit FileNode(const CQvsStringW& name) { m_name = name; }
  int IsFile() const override { return 1; }
  void Accept(FolderTreeVisitor& visitor) override { visitor.VisitFile(*this); }
  Ref<ContentNode> Clone() const override;
  const CQvsStringW& GetOrigPath() const { return m_origPath; }
  void SetOrigPath(const CQvsStringW& path) { m_origPath = path; }

 private:
  CQvsStringW m_origPath;
};

class ContentItem;

// Replaces the item's content tree with the folders of one file path ("\" or "/"); adds a file
// node named `fileName` (when not empty) to the last folder and hands it out. False for an empty
// path and for a path with an unsafe component ("..", ":" or a control character).
bool AddPathToContent(ContentItem& item, const CQvsStringW& path, const CQvsStringW& fileName, Ref<FileNode>* file);
// Splits an item path into its root (first component; "<TARGETDIR>" for an empty path), the
// folder part and the last component.
void SplitItemPath(const CQvsStringW& path, CQvsStringW* root, CQvsStringW* folder, CQvsStringW* last);
