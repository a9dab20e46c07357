// File associations as the desktop knows them. Each extension record of an association gets a
// MIME type of its own, "application/x-<ProgId>-<extension>" (lower case), described in a
// shared-mime-info package with the glob "*.<extension>", and a desktop entry that opens files
// of that type with the record's program (the verb "open"; the other verbs become actions).
// An administrator's associations go below the system root ("mime/packages", "applications"),
// anyone else's into the user's XDG data folder. The MIME and desktop databases are rebuilt
// afterwards with update-mime-database and update-desktop-database when they are installed.
#pragma once

#include <functional>
#include <string>

#include "InstallJournal.h"
#include "PackageItem.h"

namespace instlogic {

using ItemPathResolver = std::function<bool(const CQvsStringW& text, CQvsStringW* path)>;

// The data folder the association files of this user go to: the system root for an
// administrator, else the user's XDG data folder.
std::string AssociationDataFolder(bool machine);
// ".ext" for "ext" or ".ext".
CQvsStringW DottedExtension(const CQvsStringW& name);
// The MIME type and the file stem ("halcyra-<progid>-<ext>") of an extension record; empty when
// the ProgId or the extension holds characters other than letters, digits, "_", "-", "+", ".".
std::string AssociationMimeType(const CQvsStringW& progId, const CQvsStringW& extension);
std::string AssociationFileStem(const CQvsStringW& progId, const CQvsStringW& extension);

// The desktop entry for one extension record, with the program and icon already resolved.
// "%1" (or "%L") among the arguments becomes the file ("%f"); without it the file is appended.
std::string DesktopEntryForExtension(const FileAssociation& association, const FileExtension& extension,
                                     const std::string& program, const std::string& icon);
// The shared-mime-info package for one extension record.
std::vector<uint8_t> MimePackageForExtension(const FileAssociation& association, const CQvsStringW& extension);

// Writes the files of every extension record; false when none was written. With a journal,
// each file it replaces or creates is recorded first.
bool WriteFileAssociation(const FileAssociation& association, bool machine, const ItemPathResolver& resolve,
                          InstallJournal* journal = nullptr);
// Deletes the files of every extension record (moved aside until the commit with a journal).
void RemoveFileAssociation(const FileAssociation& association, bool machine, InstallJournal* journal = nullptr);
// Rebuilds the MIME and desktop databases of the data folder.
void RefreshAssociationDatabases(bool machine);

}  // namespace instlogic
