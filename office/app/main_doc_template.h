// The program's own document templates (eight, in registration order) and the file-dialog filter
// built over templates.
//
// Order 1 is the job archive (".rvp"), the only template with a file-new name, so File New makes
// a job archive without asking for a type. Orders 2 to 4 are compound job files; 5 and 8 open
// version-5 jobs (Kdrx5Doc, Kdrx5Z00Doc), 6 and 7 field jobs and drawings as new jobs
// (UTervikDoc, UAutoCADDoc). The templates have no frame and
// no view: a job's view comes from the survey view template.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "doc_template.h"
#include "document.h"
#include "file_dialog.h"
#include "udoc_template.h"

namespace office {

class UMainDocTemplate : public kdxutils::UDocTemplate {
  DECLARE_DYNAMIC(UMainDocTemplate)

 public:
  UMainDocTemplate(std::uint32_t resourceId, const platform::framework::CRuntimeClass* docClass);
  // Already open or a native extension as the framework decides (extensions are compared whole,
  // without case); any other file is a foreign attempt, so that a file no template claims goes to
  // the first template.
  Confidence MatchDocType(std::u16string_view path, platform::framework::CDocument*& match) override;

  // Makes the window a job of this template is shown in (the application's survey view pane);
  // null when the job is to have none. Without a maker, documents open without a window.
  using JobWindowMaker = std::function<platform::framework::CFrameWnd*(platform::framework::CDocument*)>;
  void SetJobWindowMaker(JobWindowMaker maker) { makeJobWindow_ = std::move(maker); }

  // With a window maker, a job's window is made before the job is opened, as for a template
  // with a frame of its own: the job gets it as its start-up window, so that its open brings
  // it to the front and arms the save timers. A failed open takes the window with it. The job
  // sets its own path (an upgraded job lives under a new one).
  platform::framework::CDocument* OpenDocumentFile(const char16_t* path, bool addToMRU = true,
                                                   bool makeVisible = true) override;

 private:
  JobWindowMaker makeJobWindow_;
};

struct OwnTemplateInfo {
  std::uint32_t resourceId;
  const char16_t* strings;  // the seven document strings, separated by '\n'
};
// The eight own templates' ids and strings, in registration order.
extern const std::array<OwnTemplateInfo, 8> kOwnTemplates;

// The eight templates, made (not yet added to an application): index 0 is order 1.
std::array<UMainDocTemplate*, 8> MakeOwnTemplates();

// Appends the template's filter to `filter` (name or `replacementName`, NUL, "*" + extension,
// NUL) when it has both a filter name and an extension, counting it in ofn.nMaxCustFilter. With
// `defaultExt`, the extension without its first character becomes the default extension and this
// filter the selected one (its 1-based number among the filters appended).
void AppendTemplateFilter(std::u16string& filter, platform::framework::OPENFILENAME& ofn,
                          const platform::framework::CDocTemplate* tmpl, std::u16string* defaultExt,
                          const char16_t* replacementName);
// Appends "name|pattern" as one filter (split at its first '|').
void AppendFilterText(std::u16string& filter, platform::framework::OPENFILENAME& ofn, std::u16string_view text);

}  // namespace office
