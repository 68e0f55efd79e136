/*
 * Runs the overlay that announces a newer version: a dimmed full-size panel with a fixed-size card
 * centred in it. showUpdate fills in the version texts, shows the panel in front and takes the
 * focus. paint and resized both place the card from getCardOrigin, so the card and its children
 * stay centred when the panel is resized. Both buttons hide the panel, and only Download then
 * calls onDownload.
 */
#include "VelmarrUpdateAvailablePanel.h"

#include "look/AppTheme.h"

namespace velmarr
{

namespace
{
    const auto& dimming = colours::noticeDimming;
    const auto& cardOutline = colours::noticeOutline;

    void styleVersionLabel (juce::Label& label)
    {
        label.setFont (velmarr::makeAppFont (juce::Font::plain));
        label.setColour (juce::Label::textColourId, velmarr::colours::secondaryText);
        label.setJustificationType (juce::Justification::centredLeft);
    }
} // namespace

VelmarrUpdateAvailablePanel::VelmarrUpdateAvailablePanel()
{
    titleLabel.setText ("Update Available", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (juce::FontOptions (26.0f, juce::Font::bold)));
    titleLabel.setColour (juce::Label::textColourId, velmarr::colours::text);
    titleLabel.setJustificationType (juce::Justification::centredLeft);

    styleVersionLabel (newVersionLabel);
    styleVersionLabel (currentVersionLabel);

    for (auto* button : { &closeButton, &downloadButton })
        button->setColour (juce::TextButton::textColourOffId, velmarr::colours::text);

    closeButton.onClick = [this] { setVisible (false); };
    downloadButton.onClick = [this] {
        setVisible (false);

        if (onDownload != nullptr)
            onDownload();
    };

    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &newVersionLabel, &currentVersionLabel,
                                                                 &closeButton, &downloadButton })
        addAndMakeVisible (child);

    setOpaque (false);
    // Needed so that grabKeyboardFocus in showUpdate can give the panel the focus.
    setWantsKeyboardFocus (true);
    setVisible (false);
}

void VelmarrUpdateAvailablePanel::showUpdate (const juce::String& currentVersion, const juce::String& latestVersion)
{
    newVersionLabel.setText ("Version " + latestVersion + " is ready.", juce::dontSendNotification);
    currentVersionLabel.setText ("You are currently using " + currentVersion + ".", juce::dontSendNotification);

    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
}

juce::Point<int> VelmarrUpdateAvailablePanel::getCardOrigin() const noexcept
{
    // Integer division centres the card: a 1253 × 834 panel gives (396, 302). A panel smaller than
    // the card gives a negative origin.
    return { (getWidth() - cardWidth) / 2, (getHeight() - cardHeight) / 2 };
}

void VelmarrUpdateAvailablePanel::paint (juce::Graphics& g)
{
    // The dimming covers the whole panel, not only the card.
    g.fillAll (dimming);

    const auto origin = getCardOrigin().toFloat();

    g.setColour (velmarr::colours::panelFill);
    g.fillRoundedRectangle (origin.x, origin.y, (float) cardWidth, (float) cardHeight, 6.0f);

    g.setColour (cardOutline);
    // Inset by 0.5 and shrunk by 1, the 1-pixel outline lies inside the card's fill.
    g.drawRoundedRectangle (origin.x + 0.5f, origin.y + 0.5f, (float) cardWidth - 1.0f, (float) cardHeight - 1.0f, 6.0f, 1.0f);
}

void VelmarrUpdateAvailablePanel::resized()
{
    const auto origin = getCardOrigin();
    const auto cx = origin.x, cy = origin.y;

    // Labels are 404 wide, the card's 460 less a 28-pixel margin on each side.
    titleLabel.setBounds (cx + 28, cy + 28, 404, 34);
    newVersionLabel.setBounds (cx + 28, cy + 76, 404, 24);
    currentVersionLabel.setBounds (cx + 28, cy + 106, 404, 24);
    // The two 132-wide buttons with a 12 gap span 92 to 368, leaving 92 on each side; they end at
    // 202, 28 above the card's bottom.
    closeButton.setBounds (cx + 92, cy + 166, 132, 36);
    downloadButton.setBounds (cx + 236, cy + 166, 132, 36);
}

} // namespace velmarr
