/*
 * Shows one Panic message above the window's content for a time that grows with its length, then
 * hides itself. show starts the timer and timerCallback stops it, so the timer fires once per
 * show.
 */
#include "dialogs/PanicNotice.h"

#include "look/AppTheme.h"

#include <algorithm>

namespace velmarr
{

PanicNotice::PanicNotice()
{
    // Clicks pass through to what lies beneath; it stays hidden until show.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

// Example: 60 characters give 2000 + 5100 = 7100 ms; 20 characters give 3700, raised to the 5000
// floor.
int PanicNotice::shownMillisecondsFor (const juce::String& text)
{
    // About 12 characters a second, after two seconds to find it.
    return std::max (5000, 2000 + 85 * text.length());
}

void PanicNotice::show (const juce::String& newText)
{
    text = newText;
    setVisible (true);
    toFront (false);
    repaint();
    // startTimer restarts the countdown, so a second Panic while one shows gets its full time.
    startTimer (shownMillisecondsFor (text));
}

void PanicNotice::timerCallback()
{
    stopTimer();
    setVisible (false);
}

void PanicNotice::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (colours::windowBackground.brighter (0.12f));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (colours::accent);
    g.drawRoundedRectangle (bounds, 6.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (makeAppFont (juce::Font::bold).withHeight (15.0f));
    g.drawText (text, getLocalBounds().reduced (12, 0), juce::Justification::centred, true);
}

} // namespace velmarr
