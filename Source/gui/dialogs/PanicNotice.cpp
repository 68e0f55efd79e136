#include "dialogs/PanicNotice.h"

#include "look/AppTheme.h"

namespace velmarr
{

PanicNotice::PanicNotice()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

void PanicNotice::show (const juce::String& newText)
{
    text = newText;
    setVisible (true);
    toFront (false);
    repaint();
    startTimer (shownMilliseconds);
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
