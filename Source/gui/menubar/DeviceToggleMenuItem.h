#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmarr
{

/** A device of the MIDI In menu that ticks and unticks on a click while the
    menu stays open, so that several devices are chosen in one trip. It shows
    the device's own traffic light at its right.

    It reads its tick and its light from the owner each time it paints, so a
    repaint is all it needs after either changed.
*/
class DeviceToggleMenuItem final : public juce::PopupMenu::CustomComponent
{
public:
    struct State
    {
        std::function<bool()> isTicked;
        std::function<float()> trafficLevel;
        std::function<void()> toggle;
    };

    DeviceToggleMenuItem (juce::String text, bool enabled, State);

    const juce::String& getText() const noexcept { return text; }

    /** What a click does: flips the device and repaints; the menu stays open. */
    void toggle();

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The height of the menu's items. */
    static constexpr int itemHeight = 30;

private:
    juce::String text;
    bool enabled;
    State state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceToggleMenuItem)
};

} // namespace velmarr
