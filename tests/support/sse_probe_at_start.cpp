// Linked as an object into Windows programs that use the verification
// library directly: the DLL installs the probe when it makes a context, these
// programs at start.
#include "sse_probe.h"
#include "system_sse.h"

namespace {

const bool kSseProbeInstalled = (SetSseProbe(ProbeSseUnderGuard), true);

}  // namespace
