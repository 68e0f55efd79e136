#include "ui/EmbeddedFonts.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The tests run on the thread that owns JUCE's message manager, so they can
// post calls, start timers and run the dispatch loop like the application does.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;
    velmarr::EmbeddedFonts fonts;

    return RUN_ALL_TESTS();
}
