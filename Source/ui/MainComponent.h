#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main window's content. Laid out at the design size 1253 × 834. */
class MainComponent final : public juce::Component
{
public:
    static constexpr int designWidth = 1253;
    static constexpr int designHeight = 834;

    MainComponent();

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
