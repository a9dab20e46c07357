/*
 * Each call's view of the active job: the constructor finds the job and its survey document,
 * treats a document without a database as none, and sets up the write scope only for write access.
 */
#include "internal/call_frame.h"

#include "kdrx_doc.h"
#include "survey_doc.h"

namespace office::automation {

CallFrame::CallFrame(UKdrxProxy& proxy, Access access) : proxy_(proxy) {
  job_ = proxy.Host().ActiveJob();
  doc_ = job_ ? job_->GetSurveyDocument() : nullptr;
  if (doc_ && !doc_->GetDatabase()) doc_ = nullptr;
  if (doc_ && access == Access::kWrite) scope_.setSurveyDoc(doc_);
}

CallFrame::~CallFrame() {
  // The destructor body runs before the members are destroyed, so scope_ still exists here and
  // learns that it is abandoned before it ends itself.
  if (ClientTextRefused()) scope_.Abandon();
}

bool CallFrame::ViewIdle() const { return proxy_.Host().IsViewIdle(); }

void CallFrame::Changed() {
  if (job_) job_->SetModifiedFlag(true);
}

bool HoldsBytes(const AutoString& s, long long bytes) {
  return s.present && bytes >= 0 && static_cast<long long>(s.ByteLength()) >= bytes;
}

bool IsValidObjectName(std::u16string_view text) {
  static constexpr std::u16string_view kForbidden = u"!,?%*@$%^&'\"\\/|~;[]{}()<>`\t\r\n+=";
  return text.find_first_of(kForbidden) == std::u16string_view::npos && !HasUnpairedSurrogate(text);
}

}  // namespace office::automation
