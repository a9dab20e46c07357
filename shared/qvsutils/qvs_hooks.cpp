/*
 * Keeps one process-wide pointer for each hook and chooses between it and a built-in default when
 * a getter is called. The setters store the pointer and nothing else, so a change shows at the
 * next getter call, while a pointer fetched earlier still leads to the old object.
 */
#include "qvs_hooks.h"

namespace {
IQvsMessageReporter* g_reporter = nullptr;
IQvsTextTranslator* g_translator = nullptr;
IQvsWaitCursorHook* g_waitCursor = nullptr;
}  // namespace

int IQvsMessageReporter::ShowWarning(const char16_t*) { return 1; }
int IQvsMessageReporter::AskYesNo(const char16_t*, unsigned int) { return 6; }
int IQvsMessageReporter::ShowInfo(const char16_t*) { return 1; }
// Calls the virtual ShowWarning, so a reporter that overrides just that method receives errors
// too.
int IQvsMessageReporter::ShowError(const char16_t* text) { return ShowWarning(text); }
qvs_text::CQvsStringW IQvsMessageReporter::PassText(const char16_t* text) {
  return qvs_text::CQvsStringW(text);
}

qvs_text::CQvsStringW IQvsTextTranslator::Translate(const char16_t* text) {
  return qvs_text::CQvsStringW(text);
}

void SetQvsMessageReporter(IQvsMessageReporter* reporter) { g_reporter = reporter; }
void SetQvsTextTranslator(IQvsTextTranslator* translator) { g_translator = translator; }
void SetQvsWaitCursorHook(IQvsWaitCursorHook* hook) { g_waitCursor = hook; }

IQvsMessageReporter* GetQvsMessageReporter() {
  static IQvsMessageReporter defaultReporter;
  return g_reporter != nullptr ? g_reporter : &defaultReporter;
}

IQvsTextTranslator* GetQvsTextTranslator() {
  static IQvsTextTranslator defaultTranslator;
  return g_translator != nullptr ? g_translator : &defaultTranslator;
}

IQvsWaitCursorHook* GetQvsWaitCursorHook() { return g_waitCursor; }
