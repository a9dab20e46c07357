#include "resource_strings.h"

#include <mutex>
#include <set>

#include "qvs_log.h"
#include "qvs_resources.h"
#include "resources.h"
#include "utf.h"

namespace hvf_ui {

namespace {

std::u16string ProgramModuleName() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::u16string() : platform::text::U16(exe.stem().string());
}

// Looks strings up in one module of the global resource store, reading the module's file the
// first time it is needed. A string that is not there is logged once, so a missing text is
// never silently empty.
class ResourceStrings final : public IQvsStringResources {
 public:
  bool FindString(unsigned int id, std::u16string_view* text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    const std::u16string module = m_module.empty() ? ProgramModuleName() : m_module;
    platform::ui::ResourceStore& store = platform::ui::ResourceStore::Global();
    if (!store.HasModule(module) && m_tried.insert(module).second) {
      const platform::WinError error = platform::ui::LoadModuleResources(module);
      if (error != platform::kErrorSuccess) {
        QvsLogPrintf(u"String resources: the resource file of module %ls could not be read (error %u)",
                     module.c_str(), static_cast<unsigned int>(error));
      }
    }
    if (const std::u16string* found = store.FindString(module, id)) {
      *text = *found;
      return true;
    }
    if (m_missing.insert({module, id}).second) {
      QvsLogPrintf(u"String resources: no string %u in module %ls", id, module.c_str());
    }
    return false;
  }

  std::u16string Module() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_module.empty() ? ProgramModuleName() : m_module;
  }
  void SetModule(std::u16string_view module) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_module = module;
  }

 private:
  std::mutex m_lock;
  std::u16string m_module;                                 // empty: the program's own
  std::set<std::u16string> m_tried;                        // modules whose file was read once
  std::set<std::pair<std::u16string, unsigned int>> m_missing;  // logged already
};

ResourceStrings& Strings() {
  static ResourceStrings strings;
  return strings;
}

}  // namespace

std::u16string StringResourceModule() { return Strings().Module(); }

void SetStringResourceModule(std::u16string_view module) { Strings().SetModule(module); }

void InstallResourceStrings() { SetQvsStringResources(&Strings()); }

}  // namespace hvf_ui
