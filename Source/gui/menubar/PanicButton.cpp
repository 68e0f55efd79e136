/*
 * Paints the Panic button itself: a rounded fill in a fixed colour, darker while pressed and
 * brighter under the pointer, with a lighter outline and bold white text centred on it.
 */
#include "menubar/PanicButton.h"

#include "look/AppTheme.h"

namespace velmarr
{

PanicButton::PanicButton() : juce::Button ("Panic")
{
    setButtonText ("Panic");
}

void PanicButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The half-pixel inset keeps the 1-pixel outline stroke inside the component.
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
    auto fill = juce::Colour (0xffa8322b);

    if (down)
        fill = fill.darker (0.25f);
    else if (highlighted)
        fill = fill.brighter (0.15f);

    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (fill.brighter (0.35f));
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (makeAppFont (juce::Font::bold).withHeight (14.0f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

} // namespace velmarr
