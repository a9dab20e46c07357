// Run-time classes: objects that know their class, test their kind and can be created from
// their class record (the templates create documents, frames and views this way).
//
//   class MyDoc : public CDocument { DECLARE_DYNCREATE(MyDoc) ... };      (header)
//   IMPLEMENT_DYNCREATE(MyDoc, CDocument)                                  (source, same namespace)
//   RUNTIME_CLASS(MyDoc)->CreateObject();  doc->IsKindOf(RUNTIME_CLASS(CDocument));
#pragma once

#include <cstdint>

namespace platform::framework {

class CObject;

// One class: its name, schema, factory (null when the class cannot be created by record) and base.
struct CRuntimeClass {
  const char* m_lpszClassName;
  std::uint32_t m_wSchema;
  CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;

  // A new object of the class, or null when the class is not creatable.
  CObject* CreateObject() const;
  // True when this class is `base` or derives from it.
  bool IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  bool IsKindOf(const CRuntimeClass* cls) const;

  static const CRuntimeClass classCObject;

 protected:
  CObject() = default;
};

// The object cast to T when it is of T's run-time class (or derived from it), else null.
template <typename T>
T* DynamicDowncast(CObject* object) {
  return object && object->IsKindOf(&T::class_info()) ? static_cast<T*>(object) : nullptr;
}

}  // namespace platform::framework

#define RUNTIME_CLASS(cls) (&cls::class##cls)

#define DECLARE_DYNAMIC(cls)                                                   \
 public:                                                                       \
  static const ::platform::framework::CRuntimeClass class##cls;                \
  static const ::platform::framework::CRuntimeClass& class_info() { return class##cls; } \
  const ::platform::framework::CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(cls) \
  DECLARE_DYNAMIC(cls)         \
  static ::platform::framework::CObject* CreateObject();

#define IMPLEMENT_RUNTIMECLASS_HAL(cls, base, factory)                                          \
  const ::platform::framework::CRuntimeClass cls::class##cls = {#cls, 0xFFFF, factory,          \
                                                               RUNTIME_CLASS(base)};            \
  const ::platform::framework::CRuntimeClass* cls::GetRuntimeClass() const { return RUNTIME_CLASS(cls); }

#define IMPLEMENT_DYNAMIC(cls, base) IMPLEMENT_RUNTIMECLASS_HAL(cls, base, nullptr)

#define IMPLEMENT_DYNCREATE(cls, base)                                              \
  ::platform::framework::CObject* cls::CreateObject() { return new cls; }          \
  IMPLEMENT_RUNTIMECLASS_HAL(cls, base, cls::CreateObject)
