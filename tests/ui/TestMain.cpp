#include "look/EmbeddedFonts.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

// The tests run on the thread that owns JUCE's message manager, so they can
// post calls, start timers and run the dispatch loop like the application does.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

#if JUCE_LINUX
    // JUCE loads the X libraries at run time and unloads them at shutdown. Keeping
    // them mapped lets the sanitizer builds name them in leak reports, so that the
    // suppressions for the libraries' own allocations apply.
    for (auto* library : { "libX11.so.6", "libXext.so.6", "libXrandr.so.2", "libXinerama.so.1",
                           "libXcursor.so.1", "libXrender.so.1" })
        dlopen (library, RTLD_LAZY | RTLD_NODELETE);
#endif

    juce::ScopedJuceInitialiser_GUI juce;
    velmarr::EmbeddedFonts fonts;

    return RUN_ALL_TESTS();
}
