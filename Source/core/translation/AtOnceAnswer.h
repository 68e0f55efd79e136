#pragma once

namespace velmarr
{

/** What a MIDI thread did with an incoming event that an At once row may take. */
struct AtOnceAnswer
{
    enum class Kind
    {
        none,     // no At once row takes it: the message thread handles it as ever
        answered, // translated and sent by `row`
        keepOrder // it must be translated on the message thread (a row is being
                  // learned), and so must whatever follows it from its input
    };

    Kind kind = Kind::none;
    int row = -1;
};

} // namespace velmarr
