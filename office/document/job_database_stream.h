// The job database inside a compound job file. A job archive carries "HXO.db" as an entry of its
// own; a compound job file (".kdx11", ".kdxd", ".kdxx") has only its storage, so its job database
// travels as the root stream "$SQLITE$HXO.db". Readers that do not know the stream pass it by.
#pragma once

#include <string>
#include <string_view>

#include "storage.h"

namespace kdx {
class UDBSQLite;
}

namespace office {

inline constexpr std::u16string_view kJobDatabaseStream = u"$SQLITE$HXO.db";

// Writes a consistent copy of the open job database into the stream of the compound file at
// `compoundFile` (a file nobody holds, such as a snapshot of the working copy) and commits it.
// True without change when there is no open database.
bool EmbedJobDatabase(std::u16string_view compoundFile, kdx::UDBSQLite* db);

// When the root storage holds the stream: writes it to `dbPath` (unless `keepExisting` and a file
// is there already) and removes the stream from the storage, so that the working copy never
// carries a stale database. True when there was none or it was taken out; false when it could
// not be written.
bool TakeOutJobDatabase(platform::storage::Storage& root, std::u16string_view dbPath, bool keepExisting);

}  // namespace office
