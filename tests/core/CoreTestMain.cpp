#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The core's tests need no display: only JUCE's message manager, owned by
// this thread, so that they can post calls, start timers and run the dispatch
// loop like the application does.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
