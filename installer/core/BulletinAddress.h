// Download addresses named by an update bulletin. Only http and https addresses are ever
// produced: a relative address is resolved against the bulletin's own address as a URL
// reference, and anything naming another scheme or a local path is refused.
#pragma once

#include "InstTypes.h"

// True for an absolute "http://host..." or "https://host..." address (scheme without regard to
// case) with a non-empty host and no control characters, blanks or quotes.
bool IsWebAddress(const CQvsStringW& address);

// Resolves `address` from a bulletin found at `base`. "\" counts as "/". An absolute http(s)
// address is kept; "//host/x" takes the base's scheme; "/x" the base's scheme and host; any other
// relative text is resolved against the base's folder ("." and ".." segments removed, never above
// the root). Empty text gives empty text and true. False (and empty text) for another scheme, a
// drive letter, control characters, or a relative address when the base is no web address.
bool ResolveBulletinAddress(const CQvsStringW& base, const CQvsStringW& address, CQvsStringW* resolved);
