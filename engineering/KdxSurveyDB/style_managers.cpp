/*
 * Looks a style up in the survey document's list picked by list_ and falls back on recorded
 * library calls, named after the concrete manager's class, when the job has no answer.
 */
#include "style_managers.h"

#include "recorder.h"

namespace kdx {

int UStyleMgr::GetSymbolId(const std::u16string& name) const {
  return survey_ ? survey_->GetStyleNumber(list_, name) : -1;
}

bool UStyleMgr::GetSymbol(const std::u16string& name, int& id) const {
  if (const int number = GetSymbolId(name); number >= 0) {
    id = number;
    return true;
  }
  // Reached without a survey too, since GetSymbolId then gives -1. On false, id keeps the caller's
  // value.
  if (CallRecorder::Instance().Call(Function("GetLibSymbol"), {RecArg(std::u16string_view(name))}, 0) == 0) return false;
  id = -1;
  return true;
}

int UStyleMgr::AddLibSymbolToJob(const std::u16string& name) {
  if (!survey_ || CallRecorder::Instance().Call(Function("AddLibSymbolToJob"), {RecArg(std::u16string_view(name))}, 0) == 0)
    return 0;
  return survey_->AddStyle(list_, name);
}

std::u16string UStyleMgr::GetSymbolName(int number) const {
  return survey_ ? survey_->GetStyleName(list_, number) : std::u16string();
}

bool UStyleMgr::Initialize(const std::u16string& path, int flags) {
  return CallRecorder::Instance().Call(Function("Initialize"), {RecArg(std::u16string_view(path)), RecArg(flags)}, 1) != 0;
}

}  // namespace kdx
