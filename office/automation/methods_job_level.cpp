// Calls on whole jobs: the list of open jobs, the survey codes as XML, opening and creating jobs,
// and the imports of field jobs and exchange files into the active job.
#include <algorithm>
#include <exception>

#include "internal/call_frame.h"
#include "internal/methods.h"
#include "kdrx_doc.h"
#include "qvs_fs_path.h"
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

// A path received from the caller, made absolute and normalised before any component reads it.
std::u16string PathArgument(const AutoString& s) { return qvs_fs::MakeAbsolutePath(TextOf(s)); }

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
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  kdx::USvyCodeLib* library = frame.Job()->GetSurveyCodeLibrary();
  if (!library) return kStatusFailed;
  std::vector<kdx::USvyXmlLayer> layers;
  const int read = library->ImportXML(PathArgument(path), true, false, true, layers);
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
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  kdx::USvyCodeLib* library = frame.Job()->GetSurveyCodeLibrary();
  if (!library) return kStatusFailed;
  try {
    return library->ExportXML(frame.Doc(), PathArgument(path), true, false, nullptr) == 0 ? kStatusFailed : kStatusOk;
  } catch (const std::exception&) {
    return kStatusFailed;
  }
}

I2 OpenCAD_ProjectFile(P& proxy, Io path) {
  return proxy.Host().OpenJobFile(PathArgument(path)) ? kStatusOk : kStatusInvalid;
}

I2 ImportHalcyraFieldJob(P& proxy, Io path) {
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  // The importer answers nothing: an import that ran counts as a change.
  kdx::ImportTervikJob(PathArgument(path), frame.Doc()->GetActiveOrFirstSurveyView(), 0);
  frame.Changed();
  return kStatusOk;
}

I2 ImportHalcyraOfficeExchangeFiles(P& proxy, Io path) {
  const std::u16string file = PathArgument(path);
  return ImportExchange(proxy, [&](kdx::USurveyDoc* doc, kdx::USurveyView* view) {
    return kdx::ImportFromHXOExchangeFormat(doc, view, file, u"Halcyra", true);
  });
}

I2 ImportHcXML(P& proxy, Io path) {
  const std::u16string file = PathArgument(path);
  return ImportExchange(proxy, [&](kdx::USurveyDoc* doc, kdx::USurveyView* view) {
    return kdx::ImportHcXMLFileAsExchange(file, doc, view, 1);
  });
}

bool CreateNewJob(P& proxy) { return proxy.Host().NewJob(); }

}  // namespace methods
}  // namespace office::automation
