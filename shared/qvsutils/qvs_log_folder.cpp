#include "qvs_dirs.h"
#include "qvs_log.h"

// The application-data folder ("qvs_dir.ini" may move it).
qvs_text::CQvsStringW QvsDefaultLogFolder() { return CQvsDirs::GetAppDataDir(); }
