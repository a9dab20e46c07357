// The one recorder of the engineering stand-ins: calls that our code makes out to a library we do
// not have (upgraders, importers, exporters, views, the survey-code library, the geodetic
// calculator) are recorded here with their arguments as text, and answer what a test scripted
// for them, or their documented default.
//
// Scripted answers are queued per function name ("USurveyDoc::Regen") and used first in, first
// out; an unscripted call gets the default that its stand-in passes. Safe from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kdx {

struct RecordedCall {
  std::string function;              // "Class::Method" or a free function's name
  std::vector<std::u16string> args;  // the arguments as text, in order
};

class CallRecorder {
 public:
  static CallRecorder& Instance();

  // Records the call; answers the next answer scripted for `function`, else `fallback`.
  int64_t Call(std::string_view function, std::vector<std::u16string> args, int64_t fallback);
  // Queues an answer for the next unanswered call of `function`.
  void Script(std::string_view function, int64_t answer);
  // The same for calls that answer a text.
  std::u16string CallText(std::string_view function, std::vector<std::u16string> args, std::u16string fallback);
  void ScriptText(std::string_view function, std::u16string answer);

  std::vector<RecordedCall> Calls() const;
  std::vector<RecordedCall> CallsOf(std::string_view function) const;
  // Forgets the calls and the answers not used.
  void Reset();

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedCall> calls_;
  std::map<std::string, std::deque<int64_t>, std::less<>> answers_;
  std::map<std::string, std::deque<std::u16string>, std::less<>> textAnswers_;
};

// Argument text for the recorder.
std::u16string RecArg(std::u16string_view text);
std::u16string RecArg(int64_t value);
std::u16string RecArg(double value);
std::u16string RecArg(const void* pointer);  // "null" or "object"
template <typename T>
  requires std::is_integral_v<T>
std::u16string RecArg(T value) {
  return RecArg(static_cast<int64_t>(value));
}

}  // namespace kdx
