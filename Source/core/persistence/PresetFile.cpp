/*
 * Converts a preset state to the "VelmarrPreset" XML layout and back, and writes and locates
 * preset files. createPresetXml writes the 16 listening channels and one "Mapping" per row through
 * createMappingXml, which writes the Input, Stroke, Output and Feedback children with attributes
 * only where they differ from a default. readPresetXml starts from a state with every channel on
 * and mappingRowCount empty rows, then overlays whatever valid Channel and Mapping elements it
 * finds by index. Each Mapping goes to readMapping, which reads the same children leniently. Both
 * directions run normalizeMapping on each row.
 */
#include "persistence/PresetFile.h"

#include "persistence/SafeFileWriter.h"
#include "persistence/XmlFileHelpers.h"

namespace velmarr
{

namespace
{
    // Pairs a message type with one of its names in the table below.
    struct TypeName
    {
        MidiMessageType type;
        const char* name;
    };

    // Written names first; the reader also knows the older aliases.
    constexpr TypeName typeNames[] = {
        { MidiMessageType::Note, "Note" },
        { MidiMessageType::CC, "CC" },
        { MidiMessageType::PC, "PC" },
        { MidiMessageType::SysEx, "SysEx" },
        { MidiMessageType::PitchBend, "PitchBend" },
        { MidiMessageType::PolyAftertouch, "PolyAftertouch" },
        { MidiMessageType::Aftertouch, "Aftertouch" },
        { MidiMessageType::ClockStart, "ClockStart" },
        { MidiMessageType::ClockStop, "ClockStop" },
        { MidiMessageType::PC, "ProgramChange" },
        { MidiMessageType::Aftertouch, "ChannelPressure" },
    };

    // Returns the first name listed for a type, so the written names win over the aliases after
    // them: PC is written as "PC", not "ProgramChange". A type not in the table is written as
    // "Note".
    const char* typeToText (MidiMessageType type) noexcept
    {
        for (const auto& entry : typeNames)
            if (entry.type == type)
                return entry.name;

        return "Note";
    }

    // Checks every entry ignoring case, aliases included, so "programchange" reads as PC. An
    // unknown or absent name reads as Note.
    MidiMessageType typeFromText (const juce::String& text) noexcept
    {
        for (const auto& entry : typeNames)
            if (text.equalsIgnoreCase (entry.name))
                return entry.type;

        return MidiMessageType::Note;
    }

    // The "response" attribute of a "Mapping"; the default is never written.
    const char* responseToText (ResponseMode mode) noexcept
    {
        switch (mode)
        {
            case ResponseMode::atOnce:
                return "immediate";
            case ResponseMode::follow:
                return "follow";
            case ResponseMode::afterStroke:
                break;
        }

        // Null tells createMappingXml to leave the attribute out.
        return nullptr;
    }

    // Any text other than the two keywords, including an absent attribute, reads as the default
    // afterStroke.
    ResponseMode responseFromText (const juce::String& text) noexcept
    {
        if (text.equalsIgnoreCase ("immediate"))
            return ResponseMode::atOnce;

        if (text.equalsIgnoreCase ("follow"))
            return ResponseMode::follow;

        return ResponseMode::afterStroke;
    }

    // The "inputMode" attribute of an "Input"; absolute is never written.
    const char* inputModeToText (InputMode mode) noexcept
    {
        switch (mode)
        {
            case InputMode::relativeTwosComplement:
                return "relative2c";
            case InputMode::relativeSignMagnitude:
                return "relativeSigned";
            case InputMode::relativeBinaryOffset:
                return "relativeOffset";
            case InputMode::absolute:
                break;
        }

        return nullptr;
    }

    InputMode inputModeFromText (const juce::String& text) noexcept
    {
        // Matches against the written names from inputModeToText, so the two stay in step.
        // Absolute is not in the list because its text is null; anything unmatched reads as
        // absolute.
        for (const auto mode : { InputMode::relativeTwosComplement, InputMode::relativeSignMagnitude, InputMode::relativeBinaryOffset })
            if (text.equalsIgnoreCase (inputModeToText (mode)))
                return mode;

        return InputMode::absolute;
    }

    // Keeps written and read channels within 1..16: 0 becomes 1, 17 becomes 16.
    int limitChannel (int channel) noexcept { return juce::jlimit (1, 16, channel); }
    // Limits data bytes to 0..127: 200 becomes 127, -3 becomes 0.
    int limitDataValue (int value) noexcept { return juce::jlimit (0, 127, value); }
    const char* flagText (bool on) noexcept { return on ? "1" : "0"; }

    // Writes the type, value and channel shared by Input, Output and Stroke messages. The value
    // goes through clampValue for its type, and a signature is written only for a SysEx key that
    // has one.
    void writeKeyAttributes (juce::XmlElement& element, MidiMessageType type, int value, int channel,
                             const juce::String& signature)
    {
        element.setAttribute ("type", typeToText (type));
        element.setAttribute ("value", clampValue (type, value));
        element.setAttribute ("channel", limitChannel (channel));

        if (type == MidiMessageType::SysEx && signature.isNotEmpty())
            element.setAttribute ("signature", signature);
    }

    void writeKeyAttributes (juce::XmlElement& element, const MidiMessageKey& key)
    {
        writeKeyAttributes (element, key.type, key.value, key.channel, key.signature);
    }

    // A longer signature than a row keeps is read one character past the cap
    // and then left out as that row's input or stroke message.
    MidiMessageKey readKey (const pugi::xml_node& element)
    {
        MidiMessageKey key;
        key.type = typeFromText (readKeywordAttribute (element, "type"));
        // A missing value takes defaultValue for the type rather than 0; a present one is clamped
        // for the type.
        key.value = hasXmlAttribute (element, "value") ? clampValue (key.type, readIntegerAttribute (element, "value", 0))
                                                       : defaultValue (key.type);
        key.channel = limitChannel (readIntegerAttribute (element, "channel", 1));
        key.signature = key.type == MidiMessageType::SysEx
                            ? readStringAttributeUpTo (element, "signature", maximumSysExSignatureLength + 1)
                            : juce::String();
        return key;
    }

    // Reads a stroke message's key like any other key, then its data byte and the flag saying
    // whether it has one.
    MidiMessageEvent readStrokeMessage (const pugi::xml_node& element)
    {
        const auto key = readKey (element);

        MidiMessageEvent event;
        event.type = key.type;
        event.value = key.value;
        event.channel = key.channel;
        event.signature = key.signature;
        event.message = juce::MidiMessage(); // built, not received: F0 F7 at time 0
        event.dataValue = limitDataValue (readIntegerAttribute (element, "dataValue", 0));
        event.hasDataValue = readBoolAttribute (element, "hasDataValue", false);
        return event;
    }

    /** The number an attribute's text starts with (after white space and a sign),
        limited to 0..127; nothing when the attribute is absent or its text does
        not start with a number.
    */
    std::optional<int> readDataByte (const pugi::xml_node& element, const char* name)
    {
        const auto attribute = element.attribute (name);

        if (attribute.empty())
            return std::nullopt;

        // Skips leading white space and one sign before checking for a digit, so " 64" and "-5"
        // count as numbers while "abc" or an empty text give nothing rather than 0. Whatever
        // parseIntegerText then yields is limited to 0..127.
        auto text = juce::CharPointer_UTF8 (attribute.value()).findEndOfWhitespace();

        if (*text == '+' || *text == '-')
            ++text;

        if (! juce::CharacterFunctions::isDigit (*text))
            return std::nullopt;

        return limitDataValue (parseIntegerText (attribute.value()));
    }

    // Only what differs from the default is written, so a row without shaping is
    // written exactly as before shaping existed.
    void writeShaping (juce::XmlElement& output, const OutputShaping& shaping)
    {
        // Pairs with readShaping: the defaults skipped here (no row number, no fixed data, range
        // 0..127, no toggle) are the values readShaping uses for absent attributes.
        if (shaping.numberFromRow)
            output.setAttribute ("numberFrom", "row");

        if (shaping.fixedData.has_value())
            output.setAttribute ("fixedData", limitDataValue (*shaping.fixedData));

        if (shaping.rangeLow != 0)
            output.setAttribute ("rangeLow", limitDataValue (shaping.rangeLow));

        if (shaping.rangeHigh != 127)
            output.setAttribute ("rangeHigh", limitDataValue (shaping.rangeHigh));

        if (shaping.toggle)
            output.setAttribute ("toggle", "1");
    }

    OutputShaping readShaping (const pugi::xml_node& output)
    {
        OutputShaping shaping;
        shaping.numberFromRow = hasKeywordAttribute (output, "numberFrom", "row");
        // An absent or non-numeric fixedData leaves the optional empty, meaning no fixed data
        // byte.
        shaping.fixedData = readDataByte (output, "fixedData");
        shaping.rangeLow = readDataByte (output, "rangeLow").value_or (0);
        shaping.rangeHigh = readDataByte (output, "rangeHigh").value_or (127);
        shaping.toggle = readBoolAttribute (output, "toggle", false);
        return shaping;
    }

    // The "Feedback" child of a "Mapping", written only when feedback is on,
    // with only the attributes that differ from the default.
    void writeFeedback (juce::XmlElement& element, const FeedbackSettings& feedback)
    {
        // Compared with a fresh FeedbackSettings, so only on and off values that differ from its
        // defaults are written; enabled itself is carried by the element's presence.
        const FeedbackSettings defaults;

        if (feedback.device.isNotEmpty())
            element.setAttribute ("device", feedback.device);

        if (feedback.onValue != defaults.onValue)
            element.setAttribute ("on", limitDataValue (feedback.onValue));

        if (feedback.offValue != defaults.offValue)
            element.setAttribute ("off", limitDataValue (feedback.offValue));

        if (feedback.sendAfterRelease)
            element.setAttribute ("afterRelease", "1");
    }

    /** A "Feedback" child is there only for a row whose feedback is on. */
    FeedbackSettings readFeedback (const pugi::xml_node& element)
    {
        FeedbackSettings feedback;
        feedback.enabled = true;
        // The device name is capped in length and trimmed of surrounding white space.
        feedback.device = readStringAttributeUpTo (element, "device", maximumOutputNameLength).trim();
        // Absent or non-numeric on and off values read as 127 and 0.
        feedback.onValue = readDataByte (element, "on").value_or (127);
        feedback.offValue = readDataByte (element, "off").value_or (0);
        feedback.sendAfterRelease = readBoolAttribute (element, "afterRelease", false);
        return feedback;
    }

    // Marks the Output as a setlist output by its type. Only an entry step carries a value: the
    // entry number.
    void writeSetlistAction (juce::XmlElement& output, const SetlistAction& action)
    {
        output.setAttribute ("type", "Setlist");

        switch (action.step)
        {
            case SetlistStep::next: output.setAttribute ("action", "next"); break;
            case SetlistStep::previous: output.setAttribute ("action", "previous"); break;
            case SetlistStep::entry:
                output.setAttribute ("action", "entry");
                output.setAttribute ("value", action.entry);
                break;
        }
    }

    std::optional<SetlistAction> readSetlistAction (const pugi::xml_node& output)
    {
        // Any other Output type means a MIDI output, so the row gets no setlist action.
        if (! hasKeywordAttribute (output, "type", "Setlist"))
            return std::nullopt;

        SetlistAction action;

        // Anything other than previous or entry, including a missing action, keeps the step
        // SetlistAction starts with.
        if (hasKeywordAttribute (output, "action", "previous"))
            action.step = SetlistStep::previous;
        else if (hasKeywordAttribute (output, "action", "entry"))
            action.step = SetlistStep::entry;

        // Read for every step, defaulting to 1 when absent.
        action.entry = readIntegerAttribute (output, "value", 1);
        return action;
    }

    // Takes the row by value, so normalizeMapping adjusts only this copy before writing.
    std::unique_ptr<juce::XmlElement> createMappingXml (int rowIndex, Mapping row)
    {
        normalizeMapping (row);

        auto mapping = std::make_unique<juce::XmlElement> ("Mapping");
        // The row index is written so the reader can put each row back in its place regardless of
        // element order or gaps.
        mapping->setAttribute ("row", rowIndex);

        if (const auto* response = responseToText (row.response))
            mapping->setAttribute ("response", response);

        if (row.input.has_value())
        {
            auto* input = mapping->createNewChildElement ("Input");
            writeKeyAttributes (*input, *row.input);

            // The device the input was learned from, by name; written only when known.
            if (row.inputDevice.isNotEmpty())
                input->setAttribute ("device", row.inputDevice);

            if (const auto* mode = inputModeToText (row.inputMode))
                input->setAttribute ("inputMode", mode);

            // Only a speed other than 1, the reader's default, is written.
            if (row.relativeSpeed != 1)
                input->setAttribute ("speed", row.relativeSpeed);
        }

        if (! row.stroke.empty())
        {
            auto* stroke = mapping->createNewChildElement ("Stroke");

            // Each message is written with both its data byte and the hasDataValue flag, matching
            // readStrokeMessage.
            for (const auto& event : row.stroke)
            {
                auto* message = stroke->createNewChildElement ("Message");
                writeKeyAttributes (*message, event.type, event.value, event.channel, event.signature);
                message->setAttribute ("dataValue", limitDataValue (event.dataValue));
                message->setAttribute ("hasDataValue", flagText (event.hasDataValue));
            }
        }

        // An Output child is written for every row, even one holding only the default key.
        auto* output = mapping->createNewChildElement ("Output");

        if (row.setlistAction.has_value())
        {
            // A reader that does not know the type reads the row as a Note row.
            writeSetlistAction (*output, *row.setlistAction);
        }
        else
        {
            writeKeyAttributes (*output, row.output);
            // Any valueMode text other than InputValue reads back as Fixed.
            output->setAttribute ("valueMode", row.valueMode == OutputValueMode::InputValue ? "InputValue" : "Fixed");
            writeShaping (*output, row.shaping);

            // By name, so that a preset travels to another machine; written only when set.
            if (row.outputDevice.isNotEmpty())
                output->setAttribute ("device", row.outputDevice);
            if (row.noteLength == NoteLength::held)
                output->setAttribute ("noteLength", "held");
            if (row.pickup)
                output->setAttribute ("pickup", "1");
        }

        // With feedback off no child is written; readMapping treats the child's presence as
        // feedback on.
        if (row.feedback.enabled)
            writeFeedback (*mapping->createNewChildElement ("Feedback"), row.feedback);

        return mapping;
    }

    Mapping readMapping (const pugi::xml_node& element)
    {
        // Starts from a default Mapping, so any absent child or attribute leaves that part at its
        // default.
        Mapping row;
        row.response = responseFromText (readKeywordAttribute (element, "response"));

        if (const auto input = findFirstChildIgnoringCase (element, "Input"))
        {
            // An Input whose SysEx signature is overlong is dropped entirely. The row then has no
            // input and none of the Input's other attributes.
            if (auto key = readKey (input); ! isOverlongSysEx (key))
            {
                row.input = std::move (key);
                row.inputDevice = readStringAttributeUpTo (input, "device", maximumOutputNameLength);
                row.inputMode = inputModeFromText (readKeywordAttribute (input, "inputMode"));
                row.relativeSpeed = readIntegerAttribute (input, "speed", 1);

                // The input data byte is kept only when the Input says it has one, and is limited
                // to 0..127.
                if (readBoolAttribute (input, "hasDataValue", false))
                    row.inputDataValue = limitDataValue (readIntegerAttribute (input, "dataValue", 0));
            }
        }

        // Reads at most maximumStrokeMessages messages. Non-Message children and overlong SysEx
        // messages are skipped without counting toward that cap.
        if (const auto stroke = findFirstChildIgnoringCase (element, "Stroke"))
            for (auto message = stroke.first_child(); message && row.stroke.size() < maximumStrokeMessages;
                 message = message.next_sibling())
                if (hasTagNameIgnoringCase (message, "Message"))
                    if (auto event = readStrokeMessage (message); ! isOverlongSysEx (event.key()))
                        row.stroke.push_back (std::move (event));

        if (const auto output = findFirstChildIgnoringCase (element, "Output"))
        {
            // The key and output attributes are read for a setlist row too; its type "Setlist"
            // reads as Note, and its entry value is clamped as that Note's value.
            row.setlistAction = readSetlistAction (output);
            row.output = readKey (output);
            row.valueMode = hasKeywordAttribute (output, "valueMode", "InputValue") ? OutputValueMode::InputValue
                                                                                    : OutputValueMode::Fixed;
            row.shaping = readShaping (output);
            row.outputDevice = readStringAttributeUpTo (output, "device", maximumOutputNameLength);
            row.noteLength = hasKeywordAttribute (output, "noteLength", "held") ? NoteLength::held : NoteLength::automatic;
            row.pickup = readBoolAttribute (output, "pickup", false);
        }

        if (const auto feedback = findFirstChildIgnoringCase (element, "Feedback"))
            row.feedback = readFeedback (feedback);

        // Normalised again after reading, so the returned row follows the same rules whatever the
        // file held.
        normalizeMapping (row);
        return row;
    }
} // namespace

std::unique_ptr<juce::XmlElement> createPresetXml (const PresetState& state)
{
    auto root = std::make_unique<juce::XmlElement> ("VelmarrPreset");
    // The version is written, but readPresetXml does not check it.
    root->setAttribute ("version", "1");

    auto* channels = root->createNewChildElement ("ListeningChannels");

    // Always writes all 16 channels, with index 1..16 taken from array slots 0..15.
    for (int index = 1; index <= 16; ++index)
    {
        auto* channel = channels->createNewChildElement ("Channel");
        channel->setAttribute ("index", index);
        channel->setAttribute ("enabled", flagText (state.listeningChannels[(size_t) (index - 1)]));
    }

    auto* mappings = root->createNewChildElement ("Mappings");
    // Rows beyond mappingRowCount are not written; a shorter state writes only the rows it has.
    const auto rowCount = juce::jmin ((int) state.rows.size(), mappingRowCount);

    for (int i = 0; i < rowCount; ++i)
        mappings->addChildElement (createMappingXml (i, state.rows[(size_t) i]).release());

    return root;
}

bool readPresetXml (const pugi::xml_node& element, PresetState& state)
{
    if (! hasTagNameIgnoringCase (element, "VelmarrPreset"))
        return false;

    // Built in a fresh state. Channels without a valid Channel element stay on, and rows without a
    // Mapping stay empty.
    PresetState result;
    result.listeningChannels.fill (true);
    result.rows.assign ((size_t) mappingRowCount, Mapping {});

    if (const auto channels = findFirstChildIgnoringCase (element, "ListeningChannels"))
    {
        for (auto channel = channels.first_child(); channel; channel = channel.next_sibling())
        {
            if (! hasTagNameIgnoringCase (channel, "Channel") || ! hasXmlAttribute (channel, "index"))
                continue;

            const auto index = readIntegerAttribute (channel, "index", 0);

            if (index >= 1 && index <= 16)
                result.listeningChannels[(size_t) (index - 1)] = readBoolAttribute (channel, "enabled", true);
        }
    }

    if (const auto mappings = findFirstChildIgnoringCase (element, "Mappings"))
    {
        for (auto mapping = mappings.first_child(); mapping; mapping = mapping.next_sibling())
        {
            if (! hasTagNameIgnoringCase (mapping, "Mapping") || ! hasXmlAttribute (mapping, "row"))
                continue;

            const auto row = readIntegerAttribute (mapping, "row", -1);

            // Rows outside 0..mappingRowCount-1 are ignored; when two elements give the same row,
            // the later one wins.
            if (row >= 0 && row < mappingRowCount)
                result.rows[(size_t) row] = readMapping (mapping);
        }
    }

    // Only listeningChannels and rows are assigned, and only after the whole element has been
    // read.
    state.listeningChannels = result.listeningChannels;
    state.rows = std::move (result.rows);
    return true;
}

bool readPresetXml (const juce::XmlElement& element, PresetState& state)
{
    // Serialised without the XML header and parsed again, so both overloads share the pugixml
    // reader. A parse failure returns false with the state untouched.
    const auto document = parseXmlText (element.toString (juce::XmlElement::TextFormat().withoutHeader()));
    return document != nullptr && readPresetXml (document->document_element(), state);
}

bool readPresetFile (const juce::File& file, PresetState& state)
{
    // A null document from parseXmlFile returns false before the state is touched.
    const auto document = parseXmlFile (file);
    return document != nullptr && readPresetXml (document->document_element(), state);
}

bool writePresetFile (const PresetState& state, const juce::File& file)
{
    // The extension is added first, so the folder check and the write both use the final path.
    const auto target = withPresetExtension (file);

    if (target.getFullPathName().isEmpty())
        return false;

    const auto folder = target.getParentDirectory();

    // A missing folder is created; if creating it fails, false is returned before anything is
    // written.
    if (! folder.isDirectory() && folder.createDirectory().failed())
        return false;

    // createPresetXml always returns an element, so the dereference is valid.
    return writeXmlFileSafely (*createPresetXml (state), target);
}

juce::File getDefaultPresetFolder()
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);

    if (desktop.isDirectory())
        return desktop;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File getDefaultPresetFile()
{
    return getDefaultPresetFolder().getChildFile ("Velmarr Preset").withFileExtension (presetFileExtension);
}

// With '/' as separator, "/a/song" and "/a/song.txt" both become "/a/song.velmarr.xml", and
// "/a/Song.XML" stays as it is. "/a.b/song" becomes "/a.b/song.velmarr.xml", since only the part
// after the last separator is examined.
juce::String withPresetExtension (const juce::String& path, juce::juce_wchar separator)
{
    if (path.isEmpty())
        return path;

    // With no separator, lastIndexOfChar gives -1, so the whole path is the name.
    const auto nameStart = path.lastIndexOfChar (separator) + 1;
    const auto name = path.substring (nameStart);

    if (name.endsWithIgnoreCase (presetFileExtension))
        return path;

    const auto dot = name.lastIndexOfChar ('.');

    if (dot >= 0 && name.substring (dot).equalsIgnoreCase (".xml"))
        return path;

    // Only the last extension is replaced: "x.tar.gz" becomes "x.tar.velmarr.xml".
    const auto stem = dot >= 0 ? name.substring (0, dot) : name;
    return path.substring (0, nameStart) + stem + presetFileExtension;
}

juce::File withPresetExtension (const juce::File& file)
{
    const auto path = file.getFullPathName();

    // An empty file is returned as it is.
    if (path.isEmpty())
        return file;

    return juce::File (withPresetExtension (path, juce::File::getSeparatorChar()));
}

} // namespace velmarr
