// What the open-file dialog shows of a job without opening it: the preview picture and the
// job's description. A job archive is read through the preview file it carries (".prv"), a
// compound job file through its own storage "MiscellaneousData".
#pragma once

#include <string>
#include <string_view>

#include "image_container.h"

namespace office {

struct JobPreview {
  bool hasPicture = false;
  kdx::UBitmap picture;
  std::u16string description;  // at most 4095 characters
};

// False when the file is neither a job archive with a preview nor a compound file with the
// storage "MiscellaneousData"; a damaged picture or description is left out, never read past
// its stream. Nothing is written but a temporary copy of an archive's preview, removed again.
bool ReadJobPreview(std::u16string_view path, JobPreview& preview);

}  // namespace office
