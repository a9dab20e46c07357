#include "qvs_log.h"

// The application-data folder is not known to this part of the library yet; the log then uses
// the per-user temporary folder unless the program names a folder with QvsSetLogFolder.
qvs_text::CQvsStringW QvsDefaultLogFolder() { return {}; }
