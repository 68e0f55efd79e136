#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmarr
{

/** Registers the Montserrat typefaces compiled into the program, so that any
    juce::Font whose typeface name is "Montserrat" finds them, whatever fonts the
    machine has, and makes them the default sans-serif, so that a font that names
    no typeface finds them too. They stay registered while this object lives: the
    application (and the test runner) keeps one for its whole run.
*/
class EmbeddedFonts
{
public:
    EmbeddedFonts();
    ~EmbeddedFonts();

    static constexpr const char* typefaceName = "Montserrat";

    const juce::Typeface::Ptr& getRegular() const noexcept { return regular; }
    const juce::Typeface::Ptr& getBold() const noexcept { return bold; }

private:
    juce::Typeface::Ptr regular, bold;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedFonts)
};

} // namespace velmarr
