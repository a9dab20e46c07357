// The job benchmark's driver: makes, opens and saves jobs with the job document as a whole
// process, so that it is timed exactly as the outside tools are. Working folders go to TMPDIR.
// Usage: bench_job_driver make <job.rvp> <points> <attachment>
//        bench_job_driver open <job.rvp>             (open and close)
//        bench_job_driver resave <job.rvp> <new.rvp> (open, save under the new name, close)
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "db_objects.h"
#include "db_transaction.h"
#include "kdrx_doc.h"
#include "message_box.h"
#include "survey_doc.h"
#include "utf.h"

namespace {

using platform::text::U16;

int Make(const char* job, long points, const char* attachment) {
  auto* doc = new office::KdrxDoc;
  if (!doc->OnNewDocument()) return 1;
  kdx::USurveyDoc* survey = doc->GetSurveyDocument();
  std::mt19937 random(2026);
  {
    kdx::UDBSQLiteTransaction transaction(survey);
    for (long i = 0; i < points; ++i) {
      kdx::UDBPoint p(survey);
      p.SetName(U16(std::to_string(i + 1)));
      p.SetPosition(500000 + random() % 1000000 / 100.0, 6200000 + random() % 1000000 / 100.0);
      if (!p.Save(1)) return 1;
    }
  }
  doc->GetKdrxAttachments()->push_back({U16(attachment), U16(std::strrchr(attachment, '/') + 1)});
  doc->SetModified(1);
  const bool saved = doc->DoSave(U16(job).c_str(), true);
  doc->OnCloseDocument();
  return saved ? 0 : 1;
}

int Open(const char* job, const char* saveAs) {
  auto* doc = new office::KdrxDoc;
  if (!doc->OnOpenDocument(U16(job))) {
    delete doc;
    return 1;
  }
  const bool ok = !saveAs || doc->DoSave(U16(saveAs).c_str(), true);
  doc->OnCloseDocument();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Nobody is there to answer a message: it is answered at once.
  platform::ui::ScopedMessageBoxService boxes(std::make_shared<platform::ui::ScriptedMessageBoxService>());
  if (argc == 5 && std::strcmp(argv[1], "make") == 0 && std::strchr(argv[4], '/'))
    return Make(argv[2], std::atol(argv[3]), argv[4]);
  if (argc == 3 && std::strcmp(argv[1], "open") == 0) return Open(argv[2], nullptr);
  if (argc == 4 && std::strcmp(argv[1], "resave") == 0) return Open(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s make <job> <points> <attachment> | open <job> | resave <job> <new job>\n", argv[0]);
  return 2;
}
