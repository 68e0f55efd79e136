#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace velmarr
{

/** The "Listening channels" strip: one toggle button per MIDI channel.

    A click flips its button and is reported through onChannelToggled; the owner
    keeps the authoritative flags and pushes them back with setListeningChannels,
    which never calls back.
*/
class MidiChannelFilterPanel final : public juce::Component
{
public:
    /** Where the title and the sixteen buttons go in a panel of the given size. */
    struct Layout
    {
        int titleWidth = 0;
        int innerHeight = 0;
        std::array<juce::Rectangle<int>, 16> buttonBounds;
    };

    static Layout computeLayout (int width, int height);

    MidiChannelFilterPanel();

    /** Called with the channel (1..16) and its new state after the user toggles it. */
    std::function<void (int, bool)> onChannelToggled;

    /** Shows these flags (element 0 is channel 1) without reporting anything. */
    void setListeningChannels (const std::array<bool, 16>& channels);

    const std::array<bool, 16>& getListeningChannels() const noexcept { return listeningChannels; }

    /** The button of a channel 1..16, or nullptr for any other number. */
    juce::ToggleButton* getChannelButton (int channel) const noexcept;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void handleButtonClick (int index);

    std::array<bool, 16> listeningChannels;
    std::array<std::unique_ptr<juce::ToggleButton>, 16> channelButtons;
    bool updatingButtons = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiChannelFilterPanel)
};

} // namespace velmarr
