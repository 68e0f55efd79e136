#pragma once

namespace velmarr
{

/** The tempo window that the tempo controller spans: minimumTempo is sent as
    value 0 and maximumTempo as 127.
*/
struct TempoToCcSettings
{
    int minimumTempo = 53;
    int maximumTempo = 180;
};

} // namespace velmarr
