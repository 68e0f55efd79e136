#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarr
{

/** A short line over the window that says what a Panic released ("Panic: 3
    notes released, all channels reset") and goes away by itself a few seconds
    later. Its timer runs only while it shows.
*/
class PanicNotice final : public juce::Component,
                          private juce::Timer
{
public:
    static constexpr int noticeWidth = 420;
    static constexpr int noticeHeight = 34;
    static constexpr int shownMilliseconds = 3000;

    PanicNotice();

    /** Shows the text, for shownMilliseconds from now. */
    void show (const juce::String& text);

    const juce::String& getText() const noexcept { return text; }

    /** Hides it: what the timer does when the time is over. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanicNotice)
};

} // namespace velmarr
