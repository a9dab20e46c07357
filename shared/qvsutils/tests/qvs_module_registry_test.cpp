/*
 * Checks the counted registry of shared libraries behind CQvsModule. Acquire gives the same entry
 * for the same path, the first GetProcAddress loads the library, and the last Release unloads it.
 * A failed load stays with its entry, so each Acquire needs its Release before the path is tried
 * afresh.
 */
#include "qvs_module_registry.h"

#include <gtest/gtest.h>
#include <dlfcn.h>

#include "qvs_test_text.h"
#include "testsupport.h"
#include "utf.h"

namespace {

using qvs_text::CQvsStringW;

using testsupport::W;

// Whether the test library is mapped into the process now.
bool IsMapped() {
  // RTLD_NOLOAD loads nothing, but it does raise the library's count when it is present. The
  // dlclose gives that reference back, so the question does not keep the library mapped.
  void* handle = dlopen(QVS_REGISTRY_TEST_MODULE, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

TEST(ModuleRegistry, SharedEntryLoadsOnceAndUnloadsAfterLastRelease) {
  CQvsModule* first = CQvsModule::Acquire(W(QVS_REGISTRY_TEST_MODULE));
  CQvsModule* second = CQvsModule::Acquire(W(QVS_REGISTRY_TEST_MODULE));
  ASSERT_EQ(first, second);
  EXPECT_FALSE(first->IsLoaded()) << "created, not loaded";
  EXPECT_FALSE(IsMapped());
  auto* answer = reinterpret_cast<int (*)()>(first->GetProcAddress(u"qvs_fs_test_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(first->GetProcAddress(u"no_such_function"), nullptr);
  EXPECT_EQ(first->GetProcAddress(u"no_such_function"), nullptr) << "cached";
  EXPECT_EQ(first->GetLastError(), 0);
  EXPECT_EQ(CQvsModule::Release(first), 1);
  EXPECT_TRUE(IsMapped()) << "one user left";
  EXPECT_EQ(CQvsModule::Release(second), 0);
  EXPECT_FALSE(IsMapped());
}

TEST(ModuleRegistry, FailedLoadIsRemembered) {
  testsupport::TempDir dir;
  CQvsModule* missing = CQvsModule::Acquire(W((dir / "missing.so").string()));
  EXPECT_EQ(missing->GetProcAddress(u"f"), nullptr);
  EXPECT_EQ(missing->GetLastError(), 126);
  testsupport::WriteFile(dir / "missing.so", "not a library");
  // Another name than before, so the null cannot come from a remembered lookup of f.
  EXPECT_EQ(missing->GetProcAddress(u"g"), nullptr) << "no second attempt";
  EXPECT_EQ(CQvsModule::Release(missing), 0);

  // The old entry is gone after its last Release, so this one makes a new attempt and finds a file
  // that is not a library.
  CQvsModule* garbage = CQvsModule::Acquire(W((dir / "missing.so").string()));
  EXPECT_EQ(garbage->GetProcAddress(u"f"), nullptr);
  EXPECT_EQ(garbage->GetLastError(), 193);
  CQvsModule::Release(garbage);
}

}  // namespace
