/*
 * Logs calls and plays back scripted answers through one shared instance. Each call is logged
 * first, then takes the oldest answer queued under its function name, or the caller's fallback.
 * One mutex covers the log and both answer maps, so logging a call and taking its answer are a
 * single step.
 */
#include "recorder.h"

#include <cstdio>

#include "utf.h"

namespace kdx {

CallRecorder& CallRecorder::Instance() {
  static CallRecorder recorder;
  return recorder;
}

int64_t CallRecorder::Call(std::string_view function, std::vector<std::u16string> args, int64_t fallback) {
  std::lock_guard lock(mutex_);
  calls_.push_back(RecordedCall{std::string(function), std::move(args)});
  auto it = answers_.find(function);
  // A used-up queue stays in the map, so it must be tested for empty before front(). With 1 and 2
  // scripted and a fallback of 0, three calls give 1, 2, 0.
  if (it == answers_.end() || it->second.empty()) return fallback;
  int64_t answer = it->second.front();
  it->second.pop_front();
  return answer;
}

void CallRecorder::Script(std::string_view function, int64_t answer) {
  std::lock_guard lock(mutex_);
  answers_[std::string(function)].push_back(answer);
}

std::u16string CallRecorder::CallText(std::string_view function, std::vector<std::u16string> args,
                                      std::u16string fallback) {
  std::lock_guard lock(mutex_);
  calls_.push_back(RecordedCall{std::string(function), std::move(args)});
  // Text answers have their own queues; a number scripted for the same name is not used up here.
  auto it = textAnswers_.find(function);
  if (it == textAnswers_.end() || it->second.empty()) return fallback;
  std::u16string answer = std::move(it->second.front());
  it->second.pop_front();
  return answer;
}

void CallRecorder::ScriptText(std::string_view function, std::u16string answer) {
  std::lock_guard lock(mutex_);
  textAnswers_[std::string(function)].push_back(std::move(answer));
}

std::vector<RecordedCall> CallRecorder::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<RecordedCall> CallRecorder::CallsOf(std::string_view function) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedCall> result;
  for (const RecordedCall& call : calls_)
    if (call.function == function) result.push_back(call);
  return result;
}

void CallRecorder::Reset() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  answers_.clear();
  textAnswers_.clear();
}

std::u16string RecArg(std::u16string_view text) { return std::u16string(text); }
std::u16string RecArg(int64_t value) { return platform::text::U16(std::to_string(value)); }
std::u16string RecArg(double value) {
  char buffer[64];
  // Seventeen significant digits identify a double exactly: 0.1 becomes 0.10000000000000001, and
  // 2.0 becomes plain 2.
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return platform::text::U16(buffer);
}
// The address is left out, so the text is the same in each run. A raw char16_t pointer also lands
// here; pass a string or view to record its text.
std::u16string RecArg(const void* pointer) { return pointer ? u"object" : u"null"; }

}  // namespace kdx
