#include "qvs_module_registry.h"

#include <dlfcn.h>

#include "paths.h"
#include "qvs_fs.h"

namespace {

constexpr int kErrorModNotFound = 126;
constexpr int kErrorBadExeFormat = 193;

// The registry: full path -> entry. Guarded by its own lock, so that threads may acquire and
// release at the same time.
struct Registry {
  std::mutex lock;
  std::map<qvs_text::CQvsStringW, CQvsModule*, QvsOrdinalLess> entries;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

CQvsModule* CQvsModule::Acquire(const CQvsStringW& path) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto [it, created] = registry.entries.try_emplace(path, nullptr);
  if (created) {
    it->second = new CQvsModule(path);
  } else {
    it->second->m_references.fetch_add(1);
  }
  return it->second;
}

int CQvsModule::Release(CQvsModule* module) {
  if (module == nullptr) return 0;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  const int left = module->m_references.fetch_sub(1) - 1;
  if (left == 0) {
    registry.entries.erase(module->m_path);
    delete module;
  }
  return left;
}

CQvsModule::~CQvsModule() {
  if (m_module) QvsFreeLibrary(&m_module);
}

void* CQvsModule::GetProcAddress(const CQvsStringW& name) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto cached = m_procedures.find(name);
  if (cached != m_procedures.end()) return cached->second;
  if (m_lastError != 0) return nullptr;
  if (!m_module) {
    // Loaded once: the handle is kept until the entry goes, so each load is matched by one unload.
    const std::string posix = platform::paths::ToPosixPath(m_path.View());
    m_module = dlopen(posix.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_module) {
      m_lastError = qvs_fs::PathExists(m_path) ? kErrorBadExeFormat : kErrorModNotFound;
      return nullptr;
    }
  }
  void* address = QvsGetProcAddress(m_module, name.c_str());
  m_procedures.emplace(name, address);
  return address;
}
