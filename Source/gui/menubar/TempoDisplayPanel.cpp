/*
 * Draws a tempo as three zero-padded digits, or as dashes when there is none, in a monospaced
 * typeface over a rounded panel. setTempo repaints only when the value actually changes.
 */
#include "TempoDisplayPanel.h"

#include "look/AppTheme.h"

namespace velmarr
{

juce::String makeTempoDisplayText (std::optional<int> bpm)
{
    if (! bpm.has_value())
        return "---";

    // 95 shows as "095" and 120 as "120"; padding only adds digits, so a four-digit tempo keeps
    // all four.
    return juce::String (*bpm).paddedLeft ('0', 3);
}

// The named typeface is used when it is installed, otherwise the default monospaced font; the
// choice is made on the first call and kept afterwards.
juce::String getTempoDisplayTypefaceName()
{
    // Listing the system's typefaces is slow, so it is done once.
    static const juce::String name = juce::Font::findAllTypefaceNames().contains ("Monaco")
                                         ? juce::String ("Monaco")
                                         : juce::Font::getDefaultMonospacedFontName();
    return name;
}

juce::Font makeTempoDisplayFont()
{
    return juce::Font (juce::FontOptions (getTempoDisplayTypefaceName(), 24.0f, juce::Font::plain));
}

void TempoDisplayPanel::setTempo (std::optional<int> bpm)
{
    if (bpm == tempo)
        return;

    tempo = bpm;
    repaint();
}

void TempoDisplayPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (colours::tempoDisplay::background);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 4.0f);

    g.setColour (colours::tempoDisplay::outline);
    // The half-pixel offsets put the 1-pixel stroke on whole pixels, and jmax keeps the size from
    // going negative on an empty panel.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), 4.0f, 1.0f);

    const auto text = makeTempoDisplayText (tempo);
    g.setFont (makeTempoDisplayFont());

    // The glow is drawn one pixel right and down, and the digits are drawn over it, so the glow
    // shows as an offset shadow.
    g.setColour (colours::tempoDisplay::glow);
    g.drawText (text, juce::Rectangle<int> (1, 1, w, h), juce::Justification::centred, true);

    g.setColour (colours::tempoDisplay::digits);
    g.drawText (text, juce::Rectangle<int> (0, 0, w, h), juce::Justification::centred, true);
}

} // namespace velmarr
