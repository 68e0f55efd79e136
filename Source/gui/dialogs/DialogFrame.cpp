/*
 * Shared pieces of every dialog's frame: setUp fills launch options before launch, paintCard is
 * called from a content component's paint(), styleButton colours the foot buttons and
 * closeEnclosingDialog ends a dialog from inside its content.
 */
#include "dialogs/DialogFrame.h"

#include "look/AppTheme.h"

namespace velmarr::dialogFrame
{

void setUp (juce::DialogWindow::LaunchOptions& options, const juce::String& title, juce::Component* content, bool resizable)
{
    options.dialogTitle = title;
    options.dialogBackgroundColour = colours::windowBackground;
    // The launched window owns and deletes the content.
    options.content.setOwned (content);
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false; // as the main window, which draws its own
    options.resizable = resizable;
}

void paintCard (juce::Graphics& g, int width, int height)
{
    constexpr auto inset = (float) cardInset;
    g.fillAll (colours::windowBackground);

    g.setColour (colours::panelFill);
    // Clamped at 0 so a dialog narrower or shorter than 28 pixels draws an empty card, not a
    // negative size; a 430-pixel-wide dialog gets a card 402 wide at x 14.
    g.fillRoundedRectangle (inset, inset, (float) juce::jmax (0, width - 2 * cardInset),
                            (float) juce::jmax (0, height - 2 * cardInset), 6.0f);

    g.setColour (colours::controlOutline);
    // Half a pixel in and one pixel smaller, so the 1-pixel line lies on whole pixels just inside
    // the fill's edge.
    g.drawRoundedRectangle (inset + 0.5f, inset + 0.5f, (float) juce::jmax (0, width - 2 * cardInset - 1),
                            (float) juce::jmax (0, height - 2 * cardInset - 1), 6.0f, 1.0f);
}

void styleButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, colours::controlFill);
    button.setColour (juce::TextButton::buttonOnColourId, colours::accent.withAlpha (0.36f));
    button.setColour (juce::TextButton::textColourOffId, colours::text);
    button.setColour (juce::TextButton::textColourOnId, colours::text);
}

void closeEnclosingDialog (juce::Component& component)
{
    if (auto* dialog = component.findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (0);
}

} // namespace velmarr::dialogFrame
