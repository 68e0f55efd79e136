/*
 * Decodes endless-encoder controller bytes into signed steps for three relative encodings and
 * applies those steps to a value held within a row's range. It also guesses the encoding from a
 * learned stroke and names each mode for display.
 */
#include "translation/RelativeInput.h"

namespace velmarr
{

int relativeSteps (InputMode mode, int dataValue) noexcept
{
    const auto data = dataValue & 0x7F;

    switch (mode)
    {
        case InputMode::relativeTwosComplement:
            // Two's complement: 1 is +1 and 127 is -1.
            return data < 64 ? data : data - 128;

        case InputMode::relativeSignMagnitude:
            // Sign and magnitude: bit 6 is the sign, so 65 is -1 and 64 means no move.
            return data < 64 ? data : -(data - 64);

        case InputMode::relativeBinaryOffset:
            // Binary offset: 65 is +1, 63 is -1 and 64 is 0.
            return data - 64;

        case InputMode::absolute:
            break;
    }

    return 0;
}

int applyRelativeSteps (int current, int steps, int speed, int low, int high) noexcept
{
    // Example: current 200, range 0..127, 2 steps at speed 3. 200 is held to 127, adding 6 gives
    // 133, and that is held to 127.
    const auto bottom = juce::jmin (low, high);
    const auto top = juce::jmax (low, high);
    const auto delta = steps * speed * (low <= high ? 1 : -1);

    // A value from outside the range (the output's, before the range was set) starts at its nearer end.
    return juce::jlimit (bottom, top, juce::jlimit (bottom, top, current) + delta);
}

InputMode guessRelativeEncoding (const std::vector<MidiMessageEvent>& stroke, const MidiMessageKey& control)
{
    struct Pattern
    {
        InputMode mode;
        int up, down;
    };

    // Sign and magnitude before binary offset: both step back with 65, and
    // only sign and magnitude steps forward with 1.
    static constexpr Pattern patterns[] = { { InputMode::relativeTwosComplement, 1, 127 },
                                            { InputMode::relativeSignMagnitude, 1, 65 },
                                            { InputMode::relativeBinaryOffset, 65, 63 } };

    // Patterns are tried in order, and the first whose two values both occur with nothing else
    // present wins. {1, 127, 1} gives two's complement and {65, 63} gives binary offset.
    for (const auto& pattern : patterns)
    {
        bool up = false, down = false, other = false;

        for (const auto& event : stroke)
        {
            // Only controller messages of the learned control that carry a data value count, so an
            // empty stroke gives absolute.
            if (event.type != MidiMessageType::CC || ! sameKey (control, event) || ! event.hasDataValue)
                continue;

            up = up || event.dataValue == pattern.up;
            down = down || event.dataValue == pattern.down;
            other = other || (event.dataValue != pattern.up && event.dataValue != pattern.down);
        }

        if (up && down && ! other)
            return pattern.mode;
    }

    return InputMode::absolute;
}

const char* inputModeName (InputMode mode) noexcept
{
    switch (mode)
    {
        case InputMode::relativeTwosComplement:
            return "Relative \xe2\x80\x93 two's complement";
        case InputMode::relativeSignMagnitude:
            return "Relative \xe2\x80\x93 sign and magnitude";
        case InputMode::relativeBinaryOffset:
            return "Relative \xe2\x80\x93 binary offset";
        case InputMode::absolute:
            break;
    }

    return "Absolute";
}

} // namespace velmarr
