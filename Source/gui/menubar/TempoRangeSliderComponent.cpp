/*
 * Builds the content of the tempo pop-up: a slider that picks the lowest tempo of the
 * tempo-to-controller window, the window drawn as bold text above it, a Test button, and
 * optionally a "Send to" button that picks the output. Moving the slider rewrites the whole
 * settings value, reports it through the settings callback and repaints only the text strip. Test
 * only forwards to its callback. Calling showDestination adds the destination row and enlarges the
 * component, and the menu that row opens reports back through handleDestinationMenuResult.
 */
#include "TempoRangeSliderComponent.h"

#include "look/AppTheme.h"

#include <cmath>

namespace velmarr
{

juce::String makeTempoRangeText (TempoToCcSettings settings)
{
    // Both ends come straight from the settings, so the text always matches what the slider last
    // reported.
    return juce::String (settings.minimumTempo) + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x93 "))
           + juce::String (settings.maximumTempo) + " BPM";
}

// The initial settings pass through limitTempoToCcSettings before anything reads them, so the
// slider position below starts from a limited value.
TempoRangeSliderComponent::TempoRangeSliderComponent (TempoToCcSettings initial,
                                                      std::optional<int> detectedTempo,
                                                      std::function<void (TempoToCcSettings)> settingsCallback,
                                                      std::function<void()> testCallback)
    : settings (limitTempoToCcSettings (initial)),
      onSettingsChanged (std::move (settingsCallback)),
      onTest (std::move (testCallback))
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The slider moves only the minimum tempo, in whole steps; the maximum is derived from it in
    // onValueChange.
    slider.setRange (TempoToCcSettings::lowestMinimumTempo, TempoToCcSettings::highestMinimumTempo, 1.0);
    slider.setValue (settings.minimumTempo, juce::dontSendNotification);
    // A Ctrl double-click resets to defaultMinimumTempo; a plain double-click is left to the
    // slider's normal handling.
    slider.setDoubleClickReturnValue (true, defaultMinimumTempo, juce::ModifierKeys::ctrlModifier);
    slider.setColour (juce::Slider::backgroundColourId, colours::windowBackground);
    slider.setColour (juce::Slider::trackColourId, colours::accent.withAlpha (0.82f));
    slider.setColour (juce::Slider::thumbColourId, colours::accent);
    slider.onValueChange = [this] {
        // Ties go to the even number, as nearbyint does in the default rounding mode.
        const auto minimum = (int) std::nearbyint (slider.getValue());
        // Both ends are rebuilt from the rounded minimum, so the window width stays fixed whatever
        // the slider reports.
        settings = { minimum, minimum + TempoToCcSettings::windowWidth };

        if (onSettingsChanged)
            onSettingsChanged (settings);

        // Only the range text changes; the slider repaints itself.
        repaint (getTextArea (getWidth(), getHeight()));
    };
    addAndMakeVisible (slider);

    // The Test button is enabled or disabled only here, from the tempo passed at construction.
    testButton.setEnabled (detectedTempo.has_value());
    testButton.setTooltip ("Send the currently detected tempo as CC 127 on MIDI channel 10");
    testButton.onClick = [this] {
        if (onTest)
            onTest();
    };
    addAndMakeVisible (testButton);

    setSize (320, 82);
}

// Stores the outputs, the current choice and the callback, then rewires the button, so a repeated
// call replaces the earlier wiring.
void TempoRangeSliderComponent::showDestination (std::vector<OutputDestination> outputs, juce::String current,
                                                 std::function<void (juce::String)> callback)
{
    destinations = std::move (outputs);
    destination = std::move (current);
    onDestinationChanged = std::move (callback);

    destinationButton.setButtonText ("Send to: " + destinationMenu::describe (destination));
    destinationButton.onClick = [this] {
        makeDestinationMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&destinationButton),
                                             [safeThis = juce::Component::SafePointer<TempoRangeSliderComponent> (this)] (int id) {
                                                 if (safeThis != nullptr)
                                                     safeThis->handleDestinationMenuResult (id);
                                             });
    };
    addAndMakeVisible (destinationButton);
    // The 36 extra pixels hold the destination row placed at y 80 in resized.
    setSize (320, 118);
}

juce::PopupMenu TempoRangeSliderComponent::makeDestinationMenu() const
{
    // The menu gets this component's look and feel, so it matches the pop-up rather than the
    // default.
    auto menu = destinationMenu::make (destinations, destination, firstDestinationItemId);
    menu.setLookAndFeel (&getLookAndFeel());
    return menu;
}

void TempoRangeSliderComponent::handleDestinationMenuResult (int itemId)
{
    const auto chosen = destinationMenu::choiceFor (itemId, destinations, destination, firstDestinationItemId);

    // A dismissed menu or an unrecognised id gives no choice, and picking the current output again
    // changes nothing, so the callback runs only on a real change.
    if (! chosen.has_value() || *chosen == destination)
        return;

    destination = *chosen;
    destinationButton.setButtonText ("Send to: " + destinationMenu::describe (destination));

    if (onDestinationChanged)
        onDestinationChanged (destination);
}

// The text spans the width minus 16 on the left, with 62 kept free on the right for the Test
// button. For 320 by 82: d = 288, giving {16, 10, 226, 24}, ending at x 242, before the button at
// x 254.
juce::Rectangle<int> TempoRangeSliderComponent::getTextArea (int width, int height)
{
    const auto d = juce::jmax (width - 32, 0);
    // Every term is clamped at zero, so a very small component gives an empty rectangle, never a
    // negative one.
    return { 16, 10, d - juce::jmin (d, 62), juce::jmin (juce::jmax (height - 20, 0), 24) };
}

void TempoRangeSliderComponent::paint (juce::Graphics& g)
{
    // No background: the call-out box draws its own.
    g.setColour (colours::text);
    g.setFont (makeAppFont (juce::Font::bold).withHeight (16.0f));
    g.drawText (makeTempoRangeText (settings), getTextArea (getWidth(), getHeight()),
                juce::Justification::centred, true);
}

void TempoRangeSliderComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The destination, when shown, takes a row of its own at the bottom.
    const auto sliderHeight = destinationButton.isVisible() ? 36 : juce::jmax (h - 46, 0);
    slider.setBounds (20, 38, juce::jmax (w - 40, 0), sliderHeight);

    if (destinationButton.isVisible())
        destinationButton.setBounds (12, 80, juce::jmax (w - 24, 0), 28);

    // Test is right-aligned inside a 12-pixel margin: at width 320 it sits at x 254, 54 wide, and
    // narrows only when the inner width drops below 54.
    const auto innerWidth = juce::jmax (w - 24, 0);
    const auto buttonWidth = juce::jmin (54, innerWidth);
    testButton.setBounds (12 + innerWidth - buttonWidth, 8, buttonWidth, juce::jmin (24, juce::jmax (h - 16, 0)));
}

} // namespace velmarr
