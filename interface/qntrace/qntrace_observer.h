// A facility of this stand-in only, for tests: an observer that sees every
// formatted Trace text while the traced call is still in progress (for
// instance while the bases check holds its index locked). quarmel.dll never
// calls it.
#pragma once

#include "qntrace.h"

namespace QNSTD {

typedef void (*TraceObserver)(const wchar_t* text);

// Replaces the observer; null removes it. Called on the tracing thread.
QNTRACE_API void SetTraceObserver(TraceObserver observer);

}  // namespace QNSTD
