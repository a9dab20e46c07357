// The installation log's lines, in the fixed words support staff read. Every text is written as
// it stands: a "%" in a path or name is never read as a format directive.
#pragma once

#include <cstdint>

#include "InstTypes.h"

namespace instlogic {

void WriteInstallLogLine(const CQvsStringW& text);
// "********** text **********", used for failures.
void WriteInstallLogBanner(const CQvsStringW& text);
void LogInvokeError(const CQvsStringW& name, uint32_t code);
void LogFeatureInstallStart(const CQvsStringW& feature);
void LogFeatureInstallEnd(const CQvsStringW& feature, bool succeeded);
void LogPostponedCopy(const CQvsStringW& path, bool succeeded);
void LogPostponedRemoval(const CQvsStringW& path, bool succeeded);
void LogCreateFolder(const CQvsStringW& path, bool succeeded);
void LogCreateFile(const CQvsStringW& path, bool succeeded);
void LogWriteFailure();
void LogCloseFailure();

}  // namespace instlogic
