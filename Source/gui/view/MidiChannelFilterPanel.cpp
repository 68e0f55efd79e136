/*
 * Draws the listening channels strip and keeps its sixteen toggle buttons in step with a flag
 * array. A click goes through handleButtonClick, which records the button's new state and reports
 * it through onChannelToggled. setListeningChannels takes the flags from the owner and sets the
 * buttons under a guard, so nothing is reported back. computeLayout depends only on the size, and
 * both paint and resized use it, so the title and the buttons never disagree.
 */
#include "MidiChannelFilterPanel.h"

#include "look/AppTheme.h"

namespace velmarr
{

namespace
{
    const auto& titleColour = colours::panelTitle;
    constexpr float cornerSize = 6.0f;
}

MidiChannelFilterPanel::Layout MidiChannelFilterPanel::computeLayout (int width, int height)
{
    Layout layout;

    // Leaves a 10 px margin on each side; a panel too small for that clamps to 0.
    const auto innerWidth = juce::jmax (width - 20, 0);
    layout.innerHeight = juce::jmax (height - 20, 0);
    layout.titleWidth = juce::jmin (innerWidth, 150);

    // Integer division truncates towards zero, so a narrow panel still gets 1-pixel buttons.
    const auto buttonWidth = juce::jmax ((innerWidth - layout.titleWidth - 60) / 16, 1);
    const auto buttonHeight = juce::jmin (layout.innerHeight, 30);
    // Centres the buttons vertically. A 60 px panel gives an inner height of 40, button height 30,
    // top 20 - 15 = 5, so y = 15.
    const auto top = layout.innerHeight / 2 - buttonHeight / 2;

    // Lays the buttons out from the title, 4 px apart, which is the 60 px of the fifteen gaps. A
    // 500 px panel gives inner width 480 and (480 - 150 - 60) / 16 = 16 px buttons.
    for (int i = 0; i < 16; ++i)
        layout.buttonBounds[(size_t) i] = { 10 + layout.titleWidth + i * (buttonWidth + 4), 10 + top,
                                            buttonWidth, buttonHeight };

    return layout;
}

MidiChannelFilterPanel::MidiChannelFilterPanel()
{
    // Every channel listens until the owner says otherwise, and the buttons start on to match.
    listeningChannels.fill (true);

    for (int i = 0; i < 16; ++i)
    {
        auto button = std::make_unique<juce::ToggleButton> (juce::String (i + 1));
        button->setTooltip ("Translate and learn messages on channel " + juce::String (i + 1));
        button->setToggleState (true, juce::dontSendNotification);
        // i is zero-based; handleButtonClick reports channel i + 1.
        button->onClick = [this, i] { handleButtonClick (i); };
        addAndMakeVisible (*button);
        channelButtons[(size_t) i] = std::move (button);
    }
}

void MidiChannelFilterPanel::setListeningChannels (const std::array<bool, 16>& channels)
{
    listeningChannels = channels;

    // Each button repaints itself when its state changes; the panel's own drawing
    // does not depend on the flags, so an unchanged refresh costs sixteen compares.
    updatingButtons = true;

    for (size_t i = 0; i < channelButtons.size(); ++i)
        channelButtons[i]->setToggleState (listeningChannels[i], juce::dontSendNotification);

    updatingButtons = false;
}

juce::ToggleButton* MidiChannelFilterPanel::getChannelButton (int channel) const noexcept
{
    if (channel < 1 || channel > 16)
        return nullptr;

    // Channel 1 is element 0.
    return channelButtons[(size_t) channel - 1].get();
}

void MidiChannelFilterPanel::handleButtonClick (int index)
{
    // Ignores clicks that arrive while setListeningChannels is setting the buttons.
    if (updatingButtons)
        return;

    const auto on = channelButtons[(size_t) index]->getToggleState();
    listeningChannels[(size_t) index] = on;

    if (onChannelToggled)
        onChannelToggled (index + 1, on);
}

void MidiChannelFilterPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (colours::panelFill);
    g.fillRoundedRectangle (bounds, cornerSize);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerSize, 1.0f);

    // The title's width and height come from the same layout as the buttons.
    const auto layout = computeLayout (getWidth(), getHeight());
    g.setFont (makeAppFont (juce::Font::bold));
    g.setColour (titleColour);
    g.drawText ("Listening channels", 10, 10, layout.titleWidth, layout.innerHeight,
                juce::Justification::centredLeft, true);
}

void MidiChannelFilterPanel::resized()
{
    const auto layout = computeLayout (getWidth(), getHeight());

    for (size_t i = 0; i < channelButtons.size(); ++i)
        channelButtons[i]->setBounds (layout.buttonBounds[i]);
}

} // namespace velmarr
