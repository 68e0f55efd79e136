/*
 * Converts output message types, values, channels and setlist actions to and from combo-box item
 * ids, fills the table's combo boxes with those ids, and builds the short text that describes what
 * a row sends. typeId/typeFor, valueId/valueFor and setlistValueId/setlistActionFor are meant as
 * inverse pairs, and the fill functions add items under the same ids, so changing one side means
 * changing the other. OutputComboBox lets the table intercept mouse-downs, right-clicks and list
 * opening, and leaves arrow keys to the table.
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
            // Strings for 0 to 128 are built once on first use, so painting every row's number
            // does not build new strings.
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
        // Note maps to 1, CC to 2 and PC to 3. Every other type also maps to 1, and typeFor turns
        // unknown ids back into Note, so those types do not round-trip.
        return type == MidiMessageType::CC ? 2 : type == MidiMessageType::PC ? 3
                                                                             : 1;
    }

    MidiMessageType typeFor (int itemId)
    {
        switch (itemId)
        {
            case 2: return MidiMessageType::CC;
            case 3: return MidiMessageType::PC;
            default: return MidiMessageType::Note;
        }
    }

    int valueId (MidiMessageType type, int value, OutputValueMode mode)
    {
        if (mode == OutputValueMode::InputValue)
            return inputValueId;

        // Note ids are the note number plus one, because a ComboBox item id cannot be 0. For
        // example, note 60 is id 61.
        if (type == MidiMessageType::Note)
            return juce::jlimit (0, 127, value) + 1;

        // CC and PC values are their own ids after clamping, which is why fillValueBox leaves out
        // the value 0.
        return clampValue (type, value);
    }

    int valueFor (MidiMessageType type, int itemId)
    {
        // The input-value item has no value of its own, so it yields the type's default value.
        if (itemId == inputValueId)
            return defaultValue (type);

        if (type == MidiMessageType::Note)
            return juce::jlimit (0, 127, itemId - 1);

        return clampValue (type, itemId);
    }

    MidiMessageType valueListType (MidiMessageType type)
    {
        // Every type other than CC or PC uses the note list.
        return type == MidiMessageType::CC || type == MidiMessageType::PC ? type : MidiMessageType::Note;
    }

    int channelId (int channel)
    {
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
        // Numbers outside 0 to 128 are built on each call.
        return juce::isPositiveAndBelow (n, numberTexts().size()) ? numberTexts()[n] : juce::String (n);
    }

    juce::String describeSentValue (const Mapping& row)
    {
        const auto& shaping = row.shaping;
        const auto& output = row.output;
        const auto fromInput = row.valueMode == OutputValueMode::InputValue;
        const auto inputType = row.input.has_value() ? row.input->type : MidiMessageType::Note;
        static const juce::String velocityWord ("velocity"), inputWord ("input");
        // The source word is "velocity" only when the learned input is a Note; otherwise it is
        // "input".
        const auto& source = row.input.has_value() && inputType == MidiMessageType::Note ? velocityWord : inputWord;

        const auto rangeText = [&shaping]() -> juce::String {
            if (! shaping.hasRange())
                return {};

            // A range of 127 down to 0 is described as inverted rather than by its two numbers.
            if (shaping.rangeLow == 127 && shaping.rangeHigh == 0)
                return ", inverted";

            return ", " + numberText (shaping.rangeLow) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")) + numberText (shaping.rangeHigh);
        };

        static const juce::String arrow (juce::CharPointer_UTF8 (" \xe2\x86\x90 "));

        // A fixed value without shaping: the item's own text (and nothing made, as
        // this runs for every row the table shows).
        if (! fromInput && ! shaping.toggle && ! shaping.fixedData.has_value()
            && (output.type != MidiMessageType::Note || ! shaping.hasRange()))
            return {};

        switch (output.type)
        {
            case MidiMessageType::CC:
            {
                // The CC number follows the learned CC input when the value comes from the input
                // and numberFromRow is unset; otherwise it is the row's own. Either way it is
                // clamped to 1–127.
                const auto number = fromInput && ! shaping.numberFromRow && row.input.has_value() && inputType == MidiMessageType::CC
                                        ? juce::jlimit (1, 127, row.input->value)
                                        : juce::jlimit (1, 127, output.value);
                const auto prefix = "CC " + numberText (number);

                if (shaping.toggle)
                    return prefix + " toggle " + numberText (shaping.rangeLow) + "/" + numberText (shaping.fixedData.value_or (shaping.rangeHigh));

                if (shaping.fixedData.has_value())
                    return prefix + " at " + numberText (*shaping.fixedData);

                if (fromInput)
                    return prefix + arrow + source + rangeText();

                return {};
            }

            case MidiMessageType::Note:
            {
                const auto prefix = "Note " + noteNames()[juce::jlimit (0, 127, output.value)];

                if (shaping.toggle)
                    return prefix + " toggle" + (shaping.fixedData.has_value() ? " at " + numberText (*shaping.fixedData) : juce::String());

                if (shaping.fixedData.has_value())
                    return prefix + " at " + numberText (*shaping.fixedData);

                if (fromInput || shaping.hasRange())
                    return prefix + arrow + source + rangeText();

                return {};
            }

            case MidiMessageType::PC:
                // A PC is described only when its value comes from the input.
                return fromInput ? "PC" + arrow + "input" : juce::String();

            case MidiMessageType::SysEx:
            case MidiMessageType::PitchBend:
            case MidiMessageType::PolyAftertouch:
            case MidiMessageType::Aftertouch:
            case MidiMessageType::ClockStart:
            case MidiMessageType::ClockStop:
                // These types fall through to an empty description.
                break;
        }

        return {};
    }

    juce::String itemText (MidiMessageType type, int itemId)
    {
        if (itemId == inputValueId)
            return "Input value";

        if (valueListType (type) == MidiMessageType::Note)
            return juce::isPositiveAndBelow (itemId - 1, 128) ? noteNames()[itemId - 1] : juce::String();

        return numberText (itemId);
    }

    //==============================================================================
    void fillMessageTypeBox (juce::ComboBox& box, MidiMessageType type)
    {
        box.clear (juce::dontSendNotification);
        box.addItem ("Note", 1);
        box.addItem ("CC", 2);
        box.addItem ("PC", 3);
        box.addItem ("Setlist", setlistTypeId);
        // typeId never returns setlistTypeId, so this selects only Note, CC or PC. A setlist row
        // must be selected elsewhere.
        box.setSelectedId (typeId (type), juce::dontSendNotification);
    }

    int setlistValueId (const SetlistAction& action)
    {
        switch (action.step)
        {
            case SetlistStep::next: return 1;
            case SetlistStep::previous: return 2;
            case SetlistStep::entry: break;
        }

        // Next is 1 and previous is 2. An entry is 100 plus its number, clamped to 1 through
        // maximumEntry, for example entry 3 is id 103.
        return 100 + juce::jlimit (1, SetlistAction::maximumEntry, action.entry);
    }

    SetlistAction setlistActionFor (int itemId)
    {
        // Any id that is neither 2 nor above 100 reads as next, including 100 and 0.
        if (itemId == 2)
            return { SetlistStep::previous };

        if (itemId > 100)
            return { SetlistStep::entry, itemId - 100 };

        return { SetlistStep::next };
    }

    void fillSetlistValueBox (juce::ComboBox& box)
    {
        box.addItem ("Next preset", 1);
        box.addItem ("Previous preset", 2);
        box.addSeparator();

        for (int n = 1; n <= setlistEntryItems; ++n)
            box.addItem ("Preset " + juce::String (n) + " of the setlist", 100 + n);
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
    // onMouseDown can take the click entirely. A right click goes to onRightClick and never opens
    // the list.
    if (onMouseDown != nullptr && onMouseDown (e))
        return;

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
    // Arrow keys are refused so they reach the table rather than stepping the box's selection.
    for (const auto arrow : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey, juce::KeyPress::rightKey })
        if (key.isKeyCode (arrow))
            return false;

    return juce::ComboBox::keyPressed (key);
}

void OutputComboBox::showPopup()
{
    // Without onListRequested the normal list opens. With it set, the box's own list is closed and
    // the callback shows its own menu instead.
    if (onListRequested == nullptr)
    {
        juce::ComboBox::showPopup();
        return;
    }

    hidePopup(); // the box counts its own list as open from the key on: it is not
    onListRequested();
}

int OutputComboBox::getChannel() const
{
    const auto id = getSelectedId();

    // A selected id is used directly, capped at 16.
    if (id > 0)
        return juce::jmin (id, 16);

    // With no selection, the typed text is parsed: a result of zero or below gives 1, and anything
    // above 16 gives 16, so "20" gives 16.
    const auto fromText = getText().getIntValue();
    return fromText <= 0 ? 1 : juce::jmin (fromText, 16);
}

int OutputComboBox::getValueForType (MidiMessageType type) const
{
    // The value is decoded from the selected id by valueFor, so the input-value item gives the
    // type's default value.
    return outputItems::valueFor (type, getSelectedId());
}

} // namespace velmarr
