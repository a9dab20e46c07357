// A job file of any content opened as the program opens one: the first byte picks the form (a job
// archive or a compound job file), the rest is the file. The open refuses it with a message or
// gives a job whose survey data can be walked; either way nothing is read outside the file and
// the working folder goes when the job closes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "fuzz_folder.h"
#include "kdrx_doc.h"
#include "message_box.h"
#include "survey_doc.h"
#include "utf.h"

namespace {

// Every question is answered with its default; nothing waits for a user.
class Answers : public platform::ui::MessageBoxService {
 public:
  platform::ui::MessageBoxAnswer Show(const platform::ui::MessageBoxRequest&) override { return {}; }
  std::optional<std::u16string> Prompt(const platform::ui::PromptRequest&) override { return std::nullopt; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const platform::ui::ScopedMessageBoxService answers(std::make_shared<Answers>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string path = fuzzsupport::FuzzFolder("job-open-fuzz") + ((data[0] & 1) ? "/Site.kdx11" : "/Site.rvp");
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  auto* doc = new office::KdrxDoc;
  if (!doc->OnOpenDocument(platform::text::U16(path))) {
    delete doc;
    return 0;
  }
  if (kdx::USurveyDoc* survey = doc->GetSurveyDocument()) {
    volatile kdx::ObjectId id = survey->GetPoint(u"1");
    (void)id;
  }
  doc->OnCloseDocument();
  return 0;
}
