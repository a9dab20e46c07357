// The hooks through which the library shows messages, translates its own texts and shows a wait
// cursor. The program's dialog kit installs its own objects at start-up; while none is installed,
// default objects serve that show nothing.
#pragma once

#include "qvs_string.h"

// Shows messages to the user.
class IQvsMessageReporter {
 public:
  virtual ~IQvsMessageReporter() = default;
  // Default: shows nothing, returns 1 (IDOK).
  virtual int ShowWarning(const char16_t* text);
  // `options` carries message-box flags (bits 16-17 choose the default button). Default: 6 (IDYES).
  virtual int AskYesNo(const char16_t* text, unsigned int options);
  // Default: shows nothing, returns 1 (IDOK).
  virtual int ShowInfo(const char16_t* text);
  // Default: ShowWarning.
  virtual int ShowError(const char16_t* text);
  // Default: a copy of the text.
  virtual qvs_text::CQvsStringW PassText(const char16_t* text);
};

// Translates the library's own texts.
class IQvsTextTranslator {
 public:
  virtual ~IQvsTextTranslator() = default;
  // Default: the text unchanged ("" for null).
  virtual qvs_text::CQvsStringW Translate(const char16_t* text);
};

// Starts and ends a wait cursor.
class IQvsWaitCursorHook {
 public:
  virtual ~IQvsWaitCursorHook() = default;
  virtual void Begin(const char16_t* text) = 0;
  virtual void End() = 0;
};

// Install a hook (null brings the default back). The caller keeps ownership; the object must
// outlive its installation. Not synchronised: called from start-up and shutdown code.
void SetQvsMessageReporter(IQvsMessageReporter* reporter);
void SetQvsTextTranslator(IQvsTextTranslator* translator);
void SetQvsWaitCursorHook(IQvsWaitCursorHook* hook);

// The installed object, else the default one (never null). The wait-cursor hook has no default:
// null when none is installed.
IQvsMessageReporter* GetQvsMessageReporter();
IQvsTextTranslator* GetQvsTextTranslator();
IQvsWaitCursorHook* GetQvsWaitCursorHook();
