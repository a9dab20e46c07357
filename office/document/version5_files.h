// Readers of the former product's version-4 and version-5 files as the job documents call them:
// the version-5 road, drainage and sewer files, the title blocks of version-5 plot windows and
// the version-4 job file. Stand-ins of the engineering libraries (their formats are theirs):
// each call is recorded (engineering/recorder) and answers what a test scripted or the default
// named here.
#pragma once

#include <string>

namespace kdx {
class USurveyDoc;
}

namespace office {

// Each opens from the job's configuration path; default: opened when that file exists.
class V5RoadFile {
 public:
  // The path as 8-bit text (the ANSI code page); a path that does not convert is not found.
  int Open(const std::string& path, unsigned mode);
  void Close();
};

class V5DrainFile {
 public:
  int Open(const std::u16string& path);
  void Close();
};

class V5SewerFile {
 public:
  int Open(const std::u16string& path);
  void Close();
};

// The title block of a plot window, a ".BTK" or ".tbk" file.
class UTitleBlockDoc {
 public:
  explicit UTitleBlockDoc(std::u16string file) : file_(std::move(file)) {}
  void SetDocument(kdx::USurveyDoc* survey) { survey_ = survey; }
  void SetFileName(const std::u16string& file) { file_ = file; }
  // Nonzero when the title block was read into the plot window; default: the file exists.
  int ParseTitleBlock(void* plotWindow);

 private:
  std::u16string file_;
  kdx::USurveyDoc* survey_ = nullptr;
};

// A version-5 rotation (degrees counter-clockwise from east) as a current one (degrees
// clockwise from north, the sense of bearings), in [0, 360). Computed.
double V5RotationToV6Rotation(double rotation);

// A version-4 job file.
class V4File {
 public:
  int Open(const std::u16string& path);  // default: the file exists
  void Close();
};

// The survey document's load from a version-4 file (default true) and its property bar.
bool LoadSurveyFromV4File(kdx::USurveyDoc& survey, V4File& file);
void UpdatePropertyBar(kdx::USurveyDoc& survey, int what);

}  // namespace office
