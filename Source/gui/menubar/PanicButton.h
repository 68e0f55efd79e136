#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarr
{

/** The menu bar's Panic button: red, so that it is found at once on a dark stage. */
class PanicButton final : public juce::Button
{
public:
    PanicButton();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

} // namespace velmarr
