// Windows implements every name in platform.h itself (kernel32 and winmm); this
// file only holds the layer's compile-time checks in a build of its own.
#include "platform.h"
