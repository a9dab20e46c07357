// Calls on whole jobs: the list of open jobs, the survey codes as XML, opening and creating jobs,
// and the imports of field jobs and exchange files into the active job.
#include <algorithm>
#include <exception>

#include "internal/call_frame.h"
#include "internal/client_files.h"
#include "internal/methods.h"
#include "kdrx_doc.h"
#include "qvs_fs_path.h"
#include "qvs_log.h"
#include "status_codes.h"
#include "survey1_options.h"
#include "survey_calls.h"
#include "survey_doc.h"

namespace office::automation {

std::vector<std::u16string> AutomationHost::OpenJobPaths() {
  std::vector<std::u16string> paths;
  if (KdrxDoc* job = ActiveJob()) paths.push_back(job->GetPathName());
  return paths;
}

namespace methods {

namespace {

// A path received from the caller, normalised before any component reads it; false (and logged)
// when it is not absolute: the caller's current folder is not the program's.
bool PathArgument(const AutoString& s, std::u16string& path, const char16_t* method) {
  if (ClientPath(s, path)) return true;
  QvsLogPrintf(u"Automation: %s refused the path \"%s\": a client must name files by absolute paths", method,
               TextOf(s).c_str());
  return false;
}

// The steps the two exchange imports share: the main window to the front, then the import; a
// failed import is -1000.
template <typename Import>
I2 ImportExchange(P& proxy, Import import) {
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  proxy.Host().ShowMainWindow();
  if (import(frame.Doc(), frame.Doc()->GetActiveOrFirstSurveyView()) == 0) return kStatusFailed;
  frame.Changed();
  return kStatusOk;
}

}  // namespace

I2 GetListOfAllOpenSurveyDocuments(P& proxy, Io list, I4& size) {
  size = 0;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  const std::u16string active = frame.Job()->GetPathName();
  std::u16string text = active;
  for (const std::u16string& path : proxy.Host().OpenJobPaths()) {
    if (qvs_fs::PathEqualsNoCase(path, active)) continue;  // the active job stands once, first
    text += u'|';
    text += path;
  }
  // The size in bytes, terminator included, counted in 64 bits before it is narrowed.
  const long long bytes = (static_cast<long long>(text.size()) + 1) * 2;
  if (bytes > 0x7fffffffLL) return kStatusOutOfRange;
  size = static_cast<I4>(bytes);
  if (HoldsBytes(list, bytes)) {
    text += u'\0';
    std::copy(text.begin(), text.end(), list.text.begin());
  }
  return kStatusOk;
}

I2 ImportSurveyCodesFromXMLFile(P& proxy, Io path, bool) {
  std::u16string file;
  if (!PathArgument(path, file, u"ImportSurveyCodesFromXMLFile")) return kStatusInvalid;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  kdx::USvyCodeLib* library = frame.Job()->GetSurveyCodeLibrary();
  if (!library) return kStatusFailed;
  std::vector<kdx::USvyXmlLayer> layers;
  // The library reads only a regular file, and no more of it than it held when it was opened.
  const int read = library->ImportXML(file, true, false, true, layers);
  if (read < 0) return kStatusFailed;
  if (read == 0) return kStatusOk;
  library->Save(true, false);
  library->SetModified(true);
  frame.Doc()->SetModified(true);
  frame.Changed();
  if (frame.Doc()->CreateLayerFromXMLData(layers) != 0) frame.Doc()->SetModified(true);
  return kStatusOk;
}

I2 ExportSurveyCodesToXMLFile(P& proxy, Io path) {
  std::u16string file;
  if (!PathArgument(path, file, u"ExportSurveyCodesToXMLFile")) return kStatusInvalid;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  kdx::USvyCodeLib* library = frame.Job()->GetSurveyCodeLibrary();
  if (!library) return kStatusFailed;
  try {
    return library->ExportXML(frame.Doc(), file, true, false, nullptr) == 0 ? kStatusFailed : kStatusOk;
  } catch (const std::exception&) {
    return kStatusFailed;
  }
}

// The file is looked at before the program opens it: a device, a pipe, a folder or a file that
// is no job is refused here, before anything is copied or waited on.
I2 OpenCAD_ProjectFile(P& proxy, Io path) {
  std::u16string file;
  if (!PathArgument(path, file, u"OpenCAD_ProjectFile")) return kStatusInvalid;
  if (const JobFileCheck check = CheckClientJobFile(file); !check) {
    QvsLogPrintf(u"Automation: OpenCAD_ProjectFile refused %s (%s)", file.c_str(), check.reason.c_str());
    return kStatusInvalid;
  }
  if (proxy.Host().OpenJobFile(file)) return kStatusOk;
  QvsLogPrintf(u"Automation: OpenCAD_ProjectFile did not open %s", file.c_str());
  return kStatusInvalid;
}

I2 ImportHalcyraFieldJob(P& proxy, Io path) {
  std::u16string file;
  if (!PathArgument(path, file, u"ImportHalcyraFieldJob")) return kStatusInvalid;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  // The importer answers nothing: an import that ran counts as a change.
  kdx::ImportTervikJob(file, frame.Doc()->GetActiveOrFirstSurveyView(), 0);
  frame.Changed();
  return kStatusOk;
}

I2 ImportHalcyraOfficeExchangeFiles(P& proxy, Io path) {
  std::u16string file;
  if (!PathArgument(path, file, u"ImportHalcyraOfficeExchangeFiles")) return kStatusInvalid;
  return ImportExchange(proxy, [&](kdx::USurveyDoc* doc, kdx::USurveyView* view) {
    return kdx::ImportFromHXOExchangeFormat(doc, view, file, u"Halcyra", true);
  });
}

I2 ImportHcXML(P& proxy, Io path) {
  std::u16string file;
  if (!PathArgument(path, file, u"ImportHcXML")) return kStatusInvalid;
  return ImportExchange(proxy, [&](kdx::USurveyDoc* doc, kdx::USurveyView* view) {
    return kdx::ImportHcXMLFileAsExchange(file, doc, view, 1);
  });
}

bool CreateNewJob(P& proxy) { return proxy.Host().NewJob(); }

}  // namespace methods
}  // namespace office::automation
