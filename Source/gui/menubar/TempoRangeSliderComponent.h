#pragma once

#include "table/OutputDestinationMenu.h"
#include "translation/TempoToCcSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace velmarr
{

/** The content of the tempo pop-up: a slider for the lowest tempo of the
    127 BPM window that the tempo controller spans, the window as text, and a
    "Test" button that sends the detected tempo at once.

    Whether "Test" is enabled is decided when the pop-up opens, from the tempo
    detected then; it does not follow later changes.
*/
class TempoRangeSliderComponent : public juce::Component
{
public:
    static constexpr int defaultMinimumTempo = 53;

    TempoRangeSliderComponent (TempoToCcSettings initial,
                               std::optional<int> detectedTempo,
                               std::function<void (TempoToCcSettings)> onSettingsChanged,
                               std::function<void()> onTest);

    const TempoToCcSettings& getSettings() const noexcept { return settings; }
    juce::Slider& getSlider() noexcept { return slider; }
    juce::TextButton& getTestButton() noexcept { return testButton; }

    /** Adds "Send to: …" below the slider, which chooses the one output the
        tempo controller goes to (or every chosen output); the pop-up grows to
        make room. Without it the pop-up is as it always was.
    */
    void showDestination (std::vector<OutputDestination> outputs, juce::String current,
                          std::function<void (juce::String)> onDestinationChanged);

    static constexpr int firstDestinationItemId = 1;
    juce::PopupMenu makeDestinationMenu() const;
    void handleDestinationMenuResult (int itemId);
    juce::TextButton& getDestinationButton() noexcept { return destinationButton; }
    const juce::String& getDestination() const noexcept { return destination; }

    /** Where the range text is drawn, for a component of the given size. */
    static juce::Rectangle<int> getTextArea (int width, int height);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    TempoToCcSettings settings;
    std::function<void (TempoToCcSettings)> onSettingsChanged;
    std::function<void()> onTest;
    juce::Slider slider;
    juce::TextButton testButton { "Test" };

    std::vector<OutputDestination> destinations;
    juce::String destination;
    std::function<void (juce::String)> onDestinationChanged;
    juce::TextButton destinationButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoRangeSliderComponent)
};

/** The tempo window as the pop-up shows it, for example "53 – 180 BPM". */
juce::String makeTempoRangeText (TempoToCcSettings settings);

} // namespace velmarr
