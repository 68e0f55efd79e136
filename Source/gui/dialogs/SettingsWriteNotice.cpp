/*
 * Builds, lays out and paints a card that reports a settings folder that cannot be written.
 * showProblem stores the folder and reason, and updateWhereText fits "folder: reason" to the where
 * label's current width while the label's tooltip keeps the full text. resized calls
 * updateWhereText again, so the shortened text follows the label's width. The card starts hidden;
 * its dismiss button hides it and then calls onDismiss.
 */
#include "dialogs/SettingsWriteNotice.h"

#include "look/AppTheme.h"

namespace velmarr
{

namespace
{
    /** An "×" of two strokes, as a shape to fill. */
    juce::Path makeCross()
    {
        // ShapeButton fills its shape, so the two strokes are turned into a fillable outline 1.5
        // units wide with rounded ends.
        juce::Path lines;
        lines.startNewSubPath (0.0f, 0.0f);
        lines.lineTo (10.0f, 10.0f);
        lines.startNewSubPath (10.0f, 0.0f);
        lines.lineTo (0.0f, 10.0f);

        juce::Path cross;
        juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded).createStrokedPath (cross, lines);
        return cross;
    }

    void styleLabel (juce::Label& label, juce::Colour colour, int style)
    {
        // Bold labels get 14 pixels and plain ones 13, so the title stands above the two text
        // lines.
        label.setFont (makeAppFont (style).withHeight (style == juce::Font::bold ? 14.0f : 13.0f));
        label.setColour (juce::Label::textColourId, colour);
        label.setJustificationType (juce::Justification::centredLeft);
        // A scale of 1 stops the label from squeezing its text; fitWhereText shortens the where
        // text instead.
        label.setMinimumHorizontalScale (1.0f);
        label.setBorderSize ({});
        label.setInterceptsMouseClicks (false, false);
    }
} // namespace

SettingsWriteNotice::SettingsWriteNotice()
    : dismissButton ("Dismiss", colours::secondaryText, colours::text, colours::accent)
{
    titleLabel.setText ("Settings cannot be saved", juce::dontSendNotification);
    adviceLabel.setText ("Changes last only until Velmarr quits. It tries again with each change.",
                         juce::dontSendNotification);

    styleLabel (titleLabel, colours::text, juce::Font::bold);
    styleLabel (whereLabel, colours::secondaryText, juce::Font::plain);
    styleLabel (adviceLabel, colours::secondaryText, juce::Font::plain);

    // The cross is not resized into the button's bounds, keeps its proportions and has no drop
    // shadow.
    dismissButton.setShape (makeCross(), false, true, false);
    dismissButton.setBorderSize (juce::BorderSize<int> (7));
    dismissButton.setTooltip ("Dismiss");
    dismissButton.onClick = [this] {
        setVisible (false);

        if (onDismiss != nullptr)
            onDismiss();
    };

    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &whereLabel, &adviceLabel, &dismissButton })
        addAndMakeVisible (child);

    setOpaque (false);
    // Stays hidden until showProblem.
    setVisible (false);
}

juce::String SettingsWriteNotice::fitWhereText (const juce::String& folder, const juce::String& reason,
                                                const juce::Font& font, float width)
{
    const auto tail = ": " + reason;
    auto text = folder + tail;

    // Each pass drops one more leading character of the folder and prefixes "...", while the text
    // is still too wide. With folder "abcdef" it tries "abcdef: r", then "...bcdef: r", and so on
    // up to "...f: r". It stops there even if that still does not fit. The reason is never
    // shortened. A folder of zero or one character is returned whole.
    for (int dropped = 1; dropped < folder.length() && juce::GlyphArrangement::getStringWidth (font, text) > width; ++dropped)
        text = "..." + folder.substring (dropped) + tail;

    return text;
}

void SettingsWriteNotice::showProblem (const juce::File& folderToShow, const juce::String& reasonToShow)
{
    folder = folderToShow;
    reason = reasonToShow;
    updateWhereText();
    setVisible (true);
    // Brings the card forward without taking the keyboard focus.
    toFront (false);
}

void SettingsWriteNotice::updateWhereText()
{
    const auto full = folder.getFullPathName() + ": " + reason;
    // Fitting depends on the label's current width, so at a width of zero the text is shortened as
    // far as the loop allows.
    whereLabel.setText (fitWhereText (folder.getFullPathName(), reason, whereLabel.getFont(), (float) whereLabel.getWidth()),
                        juce::dontSendNotification);
    whereLabel.setTooltip (full);
}

void SettingsWriteNotice::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (colours::popupShadow);
    // The shadow is the card's shape moved down 2 pixels and inset by 1, so it shows only below
    // the card.
    g.fillRoundedRectangle (bounds.translated (0.0f, 2.0f).reduced (1.0f), 6.0f);

    g.setColour (colours::raisedFill);
    // The 0.5 inset puts the 1-pixel outline on pixel centres inside the bounds.
    g.fillRoundedRectangle (bounds.reduced (0.5f), 6.0f);

    g.setColour (colours::noticeOutline);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);

    // A bar in the accent colour down the left edge marks it as a notice.
    g.setColour (colours::accent);
    // The bar is inset 12 pixels at the top and at the bottom, hence the height minus 24.
    g.fillRoundedRectangle ({ 8.0f, 12.0f, 3.0f, bounds.getHeight() - 24.0f }, 1.5f);
}

void SettingsWriteNotice::resized()
{
    // The extra 12 on the left keeps the labels clear of the accent bar painted at x 8 to 11.
    auto area = getLocalBounds().reduced (12, 10).withTrimmedLeft (12);
    dismissButton.setBounds (area.removeFromRight (24).withSizeKeepingCentre (24, 24).withY (area.getY()));
    area.removeFromRight (8);

    titleLabel.setBounds (area.removeFromTop (18));
    area.removeFromTop (2);
    // Margins and rows add up to 10 + 18 + 2 + 17 + 17 + 10 = 74, the card's noticeHeight.
    whereLabel.setBounds (area.removeFromTop (17));
    adviceLabel.setBounds (area.removeFromTop (17));
    // Runs after the labels have their bounds, because the fitted text depends on the where
    // label's width.
    updateWhereText();
}

} // namespace velmarr
