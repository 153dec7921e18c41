// Compiled with the tool's include path, this must fail: the tool sees the
// public header and the layers it shares with the library, no private
// header of the library.
#include "config_set/check.h"
