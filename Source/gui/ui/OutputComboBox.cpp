/*
 * Maps MIDI message types, values and channels to and from combo-box item ids, and fills the boxes
 * that choose a row's output type, value and channel. Type ids are 1 for Note, 2 for CC and 3 for
 * PC. A note value uses id value + 1, and a CC or PC value uses the value itself as its id, with
 * inputValueId marking the "Input value" item. OutputComboBox adds its own mouse and key handling,
 * and reads the channel and the value back through the same mappings the fill functions use.
 */
#include "OutputComboBox.h"

namespace velmarr
{
namespace outputItems
{
    namespace
    {
        const juce::StringArray& numberTexts()
        {
            // Built once, on first use. It has 129 entries, for 0 to 128, so index n holds the
            // text of n.
            static const juce::StringArray numbers = [] {
                juce::StringArray result;
                for (int n = 0; n <= 128; ++n)
                    result.add (juce::String (n));
                return result;
            }();
            return numbers;
        }
    }

    int typeId (MidiMessageType type)
    {
        // Any type other than CC or PC maps to id 1, the Note item.
        return type == MidiMessageType::CC ? 2 : type == MidiMessageType::PC ? 3
                                                                             : 1;
    }

    MidiMessageType typeFor (int itemId)
    {
        switch (itemId)
        {
            case 2: return MidiMessageType::CC;
            case 3: return MidiMessageType::PC;
            // Unknown ids, including 0 for no selection, fall back to Note.
            default: return MidiMessageType::Note;
        }
    }

    int valueId (MidiMessageType type, int value, OutputValueMode mode)
    {
        if (mode == OutputValueMode::InputValue)
            return inputValueId;

        // Note ids are shifted up by one, so note 60 gets id 61 and note 0 gets id 1. No item
        // needs id 0, which a ComboBox uses for "nothing selected".
        if (type == MidiMessageType::Note)
            return juce::jlimit (0, 127, value) + 1;

        return clampValue (type, value);
    }

    int valueFor (MidiMessageType type, int itemId)
    {
        // Choosing "Input value" yields the type's default value.
        if (itemId == inputValueId)
            return defaultValue (type);

        // This is the inverse of valueId: id 61 gives note 60. Id 0 (no selection) clamps to note
        // 0.
        if (type == MidiMessageType::Note)
            return juce::jlimit (0, 127, itemId - 1);

        return clampValue (type, itemId);
    }

    MidiMessageType valueListType (MidiMessageType type)
    {
        // Every type other than CC and PC shares the note list.
        return type == MidiMessageType::CC || type == MidiMessageType::PC ? type : MidiMessageType::Note;
    }

    int channelId (int channel)
    {
        // Out-of-range channels are clamped: 0 selects channel 1, and 20 selects 16.
        return juce::jlimit (1, 16, channel);
    }

    const juce::StringArray& noteNames()
    {
        static const juce::StringArray names = [] {
            juce::StringArray result;
            for (int n = 0; n < 128; ++n)
                result.add (noteName (n));
            return result;
        }();
        return names;
    }

    juce::String numberText (int n)
    {
        // Numbers from 0 to 128 come from the cache; any other number is formatted on each call.
        return juce::isPositiveAndBelow (n, numberTexts().size()) ? numberTexts()[n] : juce::String (n);
    }

    //==============================================================================
    void fillMessageTypeBox (juce::ComboBox& box, MidiMessageType type)
    {
        box.clear (juce::dontSendNotification);
        box.addItem ("Note", 1);
        box.addItem ("CC", 2);
        box.addItem ("PC", 3);
        // Every fill uses dontSendNotification, so refilling a box never triggers its change
        // callback.
        box.setSelectedId (typeId (type), juce::dontSendNotification);
    }

    void fillValueBox (juce::ComboBox& box, MidiMessageType type, int value, OutputValueMode valueMode)
    {
        box.clear (juce::dontSendNotification);
        box.addItem ("Input value", inputValueId);

        if (type == MidiMessageType::Note)
        {
            for (int n = 0; n < 128; ++n)
                box.addItem (noteNames()[n], n + 1);
        }
        else
        {
            // Zero is left out because a ComboBox item id can't be 0. Every other value is its own
            // id.
            for (int v = minimumValue (type); v <= maximumValue (type); ++v)
                if (v != 0)
                    box.addItem (numberText (v), v);
        }

        box.setSelectedId (valueId (type, value, valueMode), juce::dontSendNotification);
    }

    void fillChannelBox (juce::ComboBox& box, int channel)
    {
        box.clear (juce::dontSendNotification);

        for (int c = 1; c <= 16; ++c)
            box.addItem (numberText (c), c);

        box.setSelectedId (channelId (channel), juce::dontSendNotification);
    }
} // namespace outputItems

//==============================================================================
void OutputComboBox::mouseDown (const juce::MouseEvent& e)
{
    // onMouseDown can claim the click by returning true. That ends the handling before the
    // right-click check and the default popup.
    if (onMouseDown != nullptr && onMouseDown (e))
        return;

    // A right click never opens the list; only onRightClick runs.
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick != nullptr)
            onRightClick();

        return;
    }

    juce::ComboBox::mouseDown (e);
}

bool OutputComboBox::keyPressed (const juce::KeyPress& key)
{
    // Arrow keys are refused, so they travel up to the parent instead of stepping through the
    // items.
    for (const auto arrow : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey, juce::KeyPress::rightKey })
        if (key.isKeyCode (arrow))
            return false;

    return juce::ComboBox::keyPressed (key);
}

int OutputComboBox::getChannel() const
{
    const auto id = getSelectedId();

    // A selected id is the channel itself, capped at 16.
    if (id > 0)
        return juce::jmin (id, 16);

    // With no selection, the typed text is parsed: "5" gives 5, "" or "abc" gives 0 and so channel
    // 1, and "40" gives 16.
    const auto fromText = getText().getIntValue();
    return fromText <= 0 ? 1 : juce::jmin (fromText, 16);
}

int OutputComboBox::getValueForType (MidiMessageType type) const
{
    return outputItems::valueFor (type, getSelectedId());
}

} // namespace velmarr
