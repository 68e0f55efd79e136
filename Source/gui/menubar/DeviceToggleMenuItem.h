#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmarr
{

/** A device of the MIDI In or MIDI Out menu that ticks and unticks on a click,
    or on Return or space while it is highlighted, while the menu stays open, so
    that several devices are chosen in one trip. An input shows its own traffic
    light at its right.

    It reads its tick and its light from the owner each time it paints, so a
    repaint is all it needs after either changed.
*/
class DeviceToggleMenuItem final : public juce::PopupMenu::CustomComponent
{
public:
    struct State
    {
        std::function<bool()> isTicked;
        std::function<float()> trafficLevel; ///< none: no light
        std::function<void()> toggle;
    };

    DeviceToggleMenuItem (juce::String text, bool enabled, State);

    const juce::String& getText() const noexcept { return text; }

    /** What a click does: flips the device and repaints; the menu stays open. */
    void toggle();

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Once inside its menu's window, that window hears the keys that tick. */
    void parentHierarchyChanged() override;

    /** What the menu's window does with a key before the menu itself: Return or
        space flips the highlighted item; Up and Down move the highlight over
        every item, these included (the menu's own keys pass over items that
        keep it open). Returns whether it used the key.
    */
    static bool handleMenuKey (juce::Component& menuWindow, const juce::KeyPress&);

    /** The height of the menu's items. */
    static constexpr int itemHeight = 30;

private:
    juce::String text;
    bool enabled;
    State state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceToggleMenuItem)
};

} // namespace velmarr
