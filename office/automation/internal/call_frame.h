// The frame that every automation method runs in: the transaction scope of the call, the active
// survey document and its job, the view check, and records copied in and written back.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "db_transaction.h"
#include "internal/text_field.h"
#include "kdrx_proxy.h"
#include "variant.h"

namespace kdx {
class USurveyDoc;
}
namespace office {
class KdrxDoc;
}

namespace office::automation {

// Whether a call may change the job. A call that only reads runs without a transaction of its own.
enum class Access { kRead, kWrite };

class CallFrame {
 public:
  // Finds the active survey document and, for a call that writes, opens the call's transaction
  // scope on it.
  explicit CallFrame(UKdrxProxy& proxy, Access access = Access::kWrite);
  // A call that read a text it refuses (ClientTextRefused) keeps nothing it stored.
  ~CallFrame();
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  // The active survey document, or null (no active job, or the job has no survey database).
  kdx::USurveyDoc* Doc() const { return doc_; }
  office::KdrxDoc* Job() const { return job_; }
  // No interactive command runs in the active view.
  bool ViewIdle() const;
  // The call changed the job: the job document is marked modified.
  void Changed();
  // Everything the call stored is undone when it returns.
  void Abandon() { scope_.Abandon(); }
  UKdrxProxy& Proxy() { return proxy_; }

 private:
  UKdrxProxy& proxy_;
  kdx::UDBSQLiteTransaction scope_;
  office::KdrxDoc* job_ = nullptr;
  kdx::USurveyDoc* doc_ = nullptr;
};

// True when the string is present and holds at least `bytes` bytes; the sizes are compared in
// 64 bits, so a count times a size never wraps.
bool HoldsBytes(const AutoString& s, long long bytes);
template <typename R>
bool HoldsRecord(const AutoString& s) {
  return HoldsBytes(s, static_cast<long long>(sizeof(R)));
}

// A record built with its defaults (all zero unless given) and then the caller's first bytes.
template <typename R>
R RecordIn(const AutoString& s, R record = R{}) {
  std::memcpy(&record, s.Bytes(), sizeof(R));
  return record;
}
// Copies the record over the start of the caller's string; the rest of it keeps its content.
// A call that refuses a text it read leaves the caller's string as it was.
template <typename R>
void WriteBack(AutoString& s, const R& record) {
  if (ClientTextRefused()) return;
  std::memcpy(s.Bytes(), &record, sizeof(R));
}

// False when the text holds a character that object names may not hold, or an unpaired
// surrogate.
bool IsValidObjectName(std::u16string_view text);

// Runs the call's storing steps: when they answer false, everything the call stored is undone.
template <typename F>
bool AllOrNothing(CallFrame& frame, F&& steps) {
  const bool ok = steps();
  if (!ok) frame.Abandon();
  return ok;
}

// Runs `steps` in a scope of its own inside the call's (one record of several): when it answers
// false, everything it stored is undone and the call's other work stays.
template <typename F>
bool AllOrNothing(kdx::USurveyDoc* doc, F&& steps) {
  kdx::UDBSQLiteTransaction unit(doc);
  const bool ok = steps();
  if (!ok) unit.Abandon();
  return ok;
}

// The text of a string argument, up to its first NUL: a null string gives an empty text.
inline std::u16string TextOf(const AutoString& s) {
  std::u16string text = s.text.substr(0, s.text.find(u'\0'));
  NoteClientText(text);
  return text;
}

}  // namespace office::automation
