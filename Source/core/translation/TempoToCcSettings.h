#pragma once

namespace velmarr
{

/** The tempo window that the tempo controller spans: minimumTempo is sent as
    value 0 and maximumTempo as 127.
*/
struct TempoToCcSettings
{
    static constexpr int lowestMinimumTempo = 40;
    static constexpr int highestMinimumTempo = 173;
    static constexpr int windowWidth = 127;

    int minimumTempo = 53;
    int maximumTempo = 180;
};

/** The settings as they are applied: the minimum limited to 40..173 and the
    maximum always 127 BPM above it, one controller step per BPM.
*/
inline TempoToCcSettings limitTempoToCcSettings (TempoToCcSettings settings)
{
    const auto minimum = settings.minimumTempo < TempoToCcSettings::lowestMinimumTempo    ? TempoToCcSettings::lowestMinimumTempo
                         : settings.minimumTempo > TempoToCcSettings::highestMinimumTempo ? TempoToCcSettings::highestMinimumTempo
                                                                                          : settings.minimumTempo;

    return { minimum, minimum + TempoToCcSettings::windowWidth };
}

inline bool operator== (const TempoToCcSettings& a, const TempoToCcSettings& b)
{
    return a.minimumTempo == b.minimumTempo && a.maximumTempo == b.maximumTempo;
}

inline bool operator!= (const TempoToCcSettings& a, const TempoToCcSettings& b)
{
    return ! (a == b);
}

} // namespace velmarr
