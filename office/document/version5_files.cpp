/*
 * Passes the calls on old-format files to the one shared CallRecorder, each under its own name
 * with its arguments and a default result. The opening calls and the title block derive that
 * default from whether the file exists, and the file objects remember nothing about being open, so
 * a Close is recorded whether or not an Open came before. V5RotationToV6Rotation stands apart: it
 * computes its answer and records nothing.
 */
#include "version5_files.h"

#include <cmath>

#include "ansi_codepage.h"
#include "kdx_files.h"
#include "recorder.h"

namespace office {

namespace {

kdx::CallRecorder& Rec() { return kdx::CallRecorder::Instance(); }

// The existence check is an argument of Call, so the disk is consulted before the recorder decides
// on the answer.
int OpenRecorded(std::string_view function, const std::u16string& path) {
  return static_cast<int>(Rec().Call(function, {kdx::RecArg(path)}, kdx::IsFileExisting(path) ? 1 : 0));
}

}  // namespace

int V5RoadFile::Open(const std::string& path, unsigned mode) {
  // The 8-bit path is taken as the program's own encoding; a character that the ANSI code page
  // could not hold arrives as '?' and names no file.
  const std::u16string wide = path.find('?') == std::string::npos ? jobfile::AnsiToUtf16(path) : std::u16string();
  // The converted path is recorded even when it holds a '?', so the record shows what was asked
  // for, while the empty `wide` forces the default to 0.
  return static_cast<int>(Rec().Call("V5RoadFile::Open", {kdx::RecArg(jobfile::AnsiToUtf16(path)), kdx::RecArg(mode)},
                                     !wide.empty() && kdx::IsFileExisting(wide) ? 1 : 0));
}
void V5RoadFile::Close() { Rec().Call("V5RoadFile::Close", {}, 0); }

int V5DrainFile::Open(const std::u16string& path) { return OpenRecorded("V5DrainFile::Open", path); }
void V5DrainFile::Close() { Rec().Call("V5DrainFile::Close", {}, 0); }

int V5SewerFile::Open(const std::u16string& path) { return OpenRecorded("V5SewerFile::Open", path); }
void V5SewerFile::Close() { Rec().Call("V5SewerFile::Close", {}, 0); }

// The plot window and the survey serve only as recorded addresses; neither is read or changed
// here.
int UTitleBlockDoc::ParseTitleBlock(void* plotWindow) {
  return static_cast<int>(Rec().Call("UTitleBlockDoc::ParseTitleBlock",
                                     {kdx::RecArg(file_), kdx::RecArg(static_cast<const void*>(survey_)),
                                      kdx::RecArg(static_cast<const void*>(plotWindow))},
                                     kdx::IsFileExisting(file_) ? 1 : 0));
}

double V5RotationToV6Rotation(double rotation) {
  // Turning the sense and moving the zero from east to north gives 90 - rotation: 0 becomes 90 and
  // 90 becomes 0. fmod keeps the sign of its first argument, so 180 gives -90, which the next step
  // lifts to 270.
  double bearing = std::fmod(90.0 - rotation, 360.0);
  if (bearing < 0) bearing += 360.0;
  return bearing;
}

int V4File::Open(const std::u16string& path) { return OpenRecorded("V4File::Open", path); }
void V4File::Close() { Rec().Call("V4File::Close", {}, 0); }

// Only the addresses of both objects are recorded, and the default of 1 makes the load succeed
// without touching the survey.
bool LoadSurveyFromV4File(kdx::USurveyDoc& survey, V4File& file) {
  return Rec().Call("USurveyDoc::Load(V4File)",
                    {kdx::RecArg(static_cast<const void*>(&survey)), kdx::RecArg(static_cast<const void*>(&file))},
                    1) != 0;
}

void UpdatePropertyBar(kdx::USurveyDoc& survey, int what) {
  Rec().Call("USurveyDoc::UpdatePropertyBar", {kdx::RecArg(static_cast<const void*>(&survey)), kdx::RecArg(what)}, 0);
}

}  // namespace office
