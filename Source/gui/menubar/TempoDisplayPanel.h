#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace velmarr
{

/** A small digital readout of the tempo detected from incoming MIDI clock:
    green digits with a faint glow on a dark green face, "---" without a tempo.
*/
class TempoDisplayPanel : public juce::Component,
                          public juce::SettableTooltipClient
{
public:
    TempoDisplayPanel() = default;

    /** Shows a tempo in BPM, or none. Repaints only when the value changes. */
    void setTempo (std::optional<int> bpm);

    std::optional<int> getTempo() const noexcept { return tempo; }

    void paint (juce::Graphics&) override;

private:
    std::optional<int> tempo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoDisplayPanel)
};

/** The readout's text: at least three digits, zero-padded (095, 120, 1234),
    or "---" without a tempo.
*/
juce::String makeTempoDisplayText (std::optional<int> bpm);

/** The readout's typeface: "Monaco" where the system has it, otherwise the
    platform's default monospaced typeface, so every digit has the same width.
*/
juce::String getTempoDisplayTypefaceName();

/** The readout's font: the typeface above at height 24, plain. */
juce::Font makeTempoDisplayFont();

} // namespace velmarr
