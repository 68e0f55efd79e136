#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Like the core's tests, without a display: JUCE's message manager, owned by
// this thread, runs the sessions the tests start.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
