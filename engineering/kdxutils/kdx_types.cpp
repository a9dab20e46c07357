#include "kdx_types.h"
