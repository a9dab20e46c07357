// A feature's registry entries: four roots, each a tree of keys and values.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "InstTypes.h"

class RegistryKeyNode;

class RegistryNode {
 public:
  virtual ~RegistryNode() = default;
  virtual bool IsValue() const = 0;
  RegistryKeyNode* GetParent() const { return m_parent; }
  const CQvsStringW& GetName() const { return m_name; }
  void SetName(const CQvsStringW& name) { m_name = name; }

 protected:
  friend class RegistryKeyNode;
  RegistryKeyNode* m_parent = nullptr;
  CQvsStringW m_name;
};

enum RegistryValueFormat { kRegFormatString = 0, kRegFormatDword = 1, kRegFormatExpand = 2 };

class RegistryValueNode : public RegistryNode {
 public:
  RegistryValueNode() = default;
  RegistryValueNode(const CQvsStringW& name, int format, const CQvsStringW& data)
      : m_format(format), m_data(data) {
    m_name = name;
  }
  bool IsValue() const override { return true; }
  int GetFormat() const { return m_format; }
  void SetFormat(int format) { m_format = format; }
  const CQvsStringW& GetData() const { return m_data; }
  void SetData(const CQvsStringW& data) { m_data = data; }
  // The data as an unsigned 32-bit decimal (a leading minus gives the two's complement); throws
  // boost::bad_lexical_cast for anything else.
  uint32_t GetNumericData() const;
  // GetNumericData without the exception: a bad number is reported to the log and gives false.
  bool TryGetNumericData(uint32_t* value) const;
  Ref<RegistryValueNode> Clone() const { return std::make_shared<RegistryValueNode>(m_name, m_format, m_data); }

 private:
  int m_format = kRegFormatString;
  CQvsStringW m_data;
};

enum RegistryKeyFlag { kRegKeyAutomatic = 0, kRegKeyPersistent = 1, kRegKeySystemReadOnly = 2 };

class RegistryKeyNode : public RegistryNode {
 public:
  RegistryKeyNode() = default;
  explicit RegistryKeyNode(const CQvsStringW& name, int flag = kRegKeyAutomatic) : m_flag(flag) { m_name = name; }
  bool IsValue() const override { return false; }

  // kind: 0 key, 1 value, 2 either; names compared exactly.
  Ref<RegistryNode> FindChild(const CQvsStringW& name, int kind) const;
  // Refused (false) for a value when this key is SystemReadOnly.
  bool AddChild(const Ref<RegistryNode>& child);
  void RemoveChild(const RegistryNode* child);
  void RemoveAllChildren() { m_children.clear(); }
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  // Throws std::out_of_range for a bad index.
  Ref<RegistryNode> GetChild(int index) const;
  Ref<RegistryKeyNode> Clone(bool deep) const;

  int GetFlag() const { return m_flag; }
  void SetFlag(int flag) { m_flag = flag; }
  // The key names below the root down to this key joined with "\"; empty for a root.
  CQvsStringW GetFullPath() const;
  Ref<RegistryValueNode> GetDefaultValue() const { return m_default; }
  bool IsDefaultValue(const RegistryNode* node) const { return node && node == m_default.get(); }
  void SetDefaultValue(const CQvsStringW& data);
  void ClearDefaultValue() { m_default.reset(); }

 private:
  int m_flag = kRegKeyAutomatic;
  std::vector<Ref<RegistryNode>> m_children;
  Ref<RegistryValueNode> m_default;
};

class RegistryModel {
 public:
  // Roots 0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE, 3 HKEY_USER_DEP.
  RegistryModel();
  static const char* RootName(int index);
  Ref<RegistryKeyNode> GetRoot(int index) const { return m_roots.at(static_cast<size_t>(index)); }
  bool RootHasEntries(int index) const { return GetRoot(index)->GetChildCount() > 0; }
  bool HasEntries() const;
  void Clear();
  // A deep copy of the other model's keys and values, root by root.
  void CopyFrom(const RegistryModel& other);
  // Descends from the root along a "\"-separated path; null as soon as a part is missing and for
  // an empty path.
  Ref<RegistryKeyNode> FindKey(int rootIndex, const CQvsStringW& path) const;
  // Empties the roots and reads the registry XML; false for an empty buffer or a parse failure.
  bool LoadXml(const std::vector<uint8_t>& bytes);

 private:
  std::vector<Ref<RegistryKeyNode>> m_roots;
};

// Predefined key of a root; root 3 is the machine for all users, else the current user.
uint32_t RegistryRootToHkey(int rootIndex, bool forAllUsers);
// 0, 1 or 2 for the classes root, the current user and the machine; 5 otherwise.
int HkeyToRegistryRoot(uint32_t hkey);
