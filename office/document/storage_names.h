// The fixed storage names of a job's tables and containers, their parents and the container
// index that the engineering libraries read with GetContainer.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace office {

// Where an entry of the job storage tree lives.
enum class StorageParent { kJob, kTables, kMiscellaneous };

struct StorageEntry {
  int number;  // 1 to 54, the order of creation
  std::u16string_view name;
  StorageParent parent;
};

// Entries 1 to 54 in creation order. "Tables" (1) is the parent of 2 to 39, "MiscellaneousData"
// (42) the parent of "TempKerbData" (48).
extern const std::array<StorageEntry, 54> kJobStorageEntries;

inline constexpr std::u16string_view kTablesStorage = u"Tables";
inline constexpr std::u16string_view kMiscellaneousStorage = u"MiscellaneousData";
inline constexpr std::u16string_view kFontsStream = u"Fonts";
inline constexpr std::u16string_view kColoursStream = u"Colours";
inline constexpr std::u16string_view kSettingsName = u"Settings";
inline constexpr std::u16string_view kVersionStream = u"Version";
inline constexpr std::u16string_view kRootDocName = u"RootDoc";
inline constexpr std::u16string_view kDefaultEntryName = u"$$DEFAULT";
inline constexpr std::u16string_view kLayerTransTable = u"LayerTransLookUpTable";

// The container index: 38 slots. Slot 16 is always empty and slot 37 is the job document.
inline constexpr std::size_t kContainerIndexSize = 38;
inline constexpr std::size_t kEmptyContainerSlot = 16;
inline constexpr std::size_t kJobContainerSlot = 37;
// The storage name held in each slot (empty for slots 16 and 37).
extern const std::array<std::u16string_view, kContainerIndexSize> kContainerIndexNames;

}  // namespace office
