#include "VelmarrApplication.h"
#include "platform/QuitSignals.h"

namespace
{
// Before main() and before JUCE starts: from the first moment on, SIGINT,
// SIGTERM and SIGHUP end Velmarr cleanly instead of killing it.
[[maybe_unused]] const bool quitSignalsCaught = (velmarr::catchQuitSignalsEarly(), true);
}

START_JUCE_APPLICATION (velmarr::VelmarrApplication)
