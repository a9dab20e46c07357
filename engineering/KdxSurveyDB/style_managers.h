// The managers of a job's symbols and line styles, as the views, the annotation and the drawing
// ask for them: by name (the job's own first, then the program's library) and by number.
//
// Stand-in: the job's symbols and line styles are the survey data's style lists (survey_doc.h).
// The libraries are outside this program: looking a name up there, copying a library style into
// the job and reloading a library are recorded calls (engineering/recorder, "USymbolMgr::..." or
// "ULineStyleMgr::...") that answer what a test scripted, by default "not in the library".
#pragma once

#include <string>

#include "survey_doc.h"

namespace kdx {

class UStyleMgr {
 public:
  virtual ~UStyleMgr() = default;

  // The number of the job's style of that name, -1 when the job has none.
  int GetSymbolId(const std::u16string& name) const;
  // True with the job's number (0 or more) when the job has the style, true with -1 when only
  // the library has it, false when neither has it.
  bool GetSymbol(const std::u16string& name, int& id) const;
  // Copies the library's style of that name into the job; its number in the job, 0 when the
  // library has none (or the job could not take it).
  int AddLibSymbolToJob(const std::u16string& name);
  // The name of the job's style of that number, empty when none.
  std::u16string GetSymbolName(int number) const;
  // Reloads the library from `path` (empty: the program's own); true when it was read.
  bool Initialize(const std::u16string& path, int flags);

 protected:
  UStyleMgr(USurveyDoc* survey, StyleList list, const char* className)
      : survey_(survey), list_(list), className_(className) {}

 private:
  std::string Function(const char* method) const { return std::string(className_) + "::" + method; }

  USurveyDoc* survey_;
  StyleList list_;
  const char* className_;
};

class USymbolMgr : public UStyleMgr {
 public:
  explicit USymbolMgr(USurveyDoc* survey) : UStyleMgr(survey, StyleList::kSymbols, "USymbolMgr") {}
};

class ULineStyleMgr : public UStyleMgr {
 public:
  explicit ULineStyleMgr(USurveyDoc* survey) : UStyleMgr(survey, StyleList::kLineStyles, "ULineStyleMgr") {}
};

}  // namespace kdx
