#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarr
{

/** A short line that says what a Panic released ("Panic: 3 notes released,
    all channels reset") where it hides no row, and goes away by itself once it
    could be read. Its timer runs only while it shows.
*/
class PanicNotice final : public juce::Component,
                          private juce::Timer
{
public:
    static constexpr int noticeWidth = 420;
    static constexpr int noticeHeight = 34;
    PanicNotice();

    /** How long a text stays: time to look, then to read it at an unhurried
        pace; never less than five seconds.
    */
    static int shownMillisecondsFor (const juce::String& text);

    /** Shows the text, for shownMillisecondsFor it from now. */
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
