// A compound job file and its pictures file beside it (".kdxi") are replaced by two renames, so a
// crash between them could pair a job with pictures of another save. Each save therefore marks
// both files with one generation (the root stream "PicturesGeneration"), writes the new pictures
// first under a pending name beside the old ones ("<pictures>.new"), replaces the job, and only
// then renames the pending pictures into place. The open takes whichever of the two pictures
// files carries the job's own mark, so it always sees one whole generation.
#pragma once

#include <string>
#include <string_view>

namespace office {

inline constexpr std::u16string_view kPicturesGenerationStream = u"PicturesGeneration";

// A new generation mark: 16 hexadecimal digits from the system's random source.
std::string NewPicturesGeneration();

// Writes the mark into the compound file at `path` (a file nobody holds) and commits it.
bool WritePicturesGeneration(std::u16string_view path, std::string_view generation);

// The mark the compound file carries; empty when it has none (files written before marks
// existed). False when the file cannot be read as a compound file.
bool ReadPicturesGeneration(std::u16string_view path, std::string& generation);

// Where a save puts the new pictures until its job file is in place.
std::u16string PendingPicturesPath(std::u16string_view pictures);

// The pictures file that belongs to the job whose mark is read from `job`: `pictures` or its
// pending file, the first that carries the same mark (no mark matches no mark); empty when
// neither does.
std::u16string PicturesOfJob(std::u16string_view job, std::u16string_view pictures);

}  // namespace office
