// A reference-counted registry of dynamically loaded libraries, keyed by full path. An entry is
// created without loading; the first procedure look-up loads the library, and every look-up is
// cached (a missing procedure too). The library is unloaded when the last user releases it.
#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "qvs_ini.h"
#include "qvs_module.h"
#include "qvs_string.h"

class CQvsModule {
 public:
  using CQvsStringW = qvs_text::CQvsStringW;

  // The entry of the path: created (not loaded) with one reference when missing, otherwise the
  // existing entry with one more reference.
  static CQvsModule* Acquire(const CQvsStringW& path);
  // Drops one reference and returns the count left; at 0 the entry leaves the registry, the
  // library is unloaded when it was loaded, and the entry is destroyed.
  static int Release(CQvsModule* module);

  // The address of the procedure, or null. The first look-up loads the library; when that load
  // failed, later look-ups of new names give null without trying again.
  void* GetProcAddress(const CQvsStringW& name);

  // The error of a failed load (126: the file is missing, 193: not a loadable library), 0 while
  // none failed.
  int GetLastError() const { return m_lastError; }
  bool IsLoaded() const { return m_module != nullptr; }
  const CQvsStringW& GetPath() const { return m_path; }

 private:
  explicit CQvsModule(const CQvsStringW& path) : m_path(path) {}
  ~CQvsModule();

  std::atomic<int> m_references{1};
  QvsModuleHandle m_module = nullptr;
  int m_lastError = 0;
  CQvsStringW m_path;
  std::mutex m_lock;  // guards the module, the error and the procedures
  std::map<CQvsStringW, void*, QvsOrdinalLess> m_procedures;
};
