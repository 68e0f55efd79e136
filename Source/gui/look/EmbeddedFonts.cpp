#include "EmbeddedFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <velmarr/BinaryResources.h>

namespace velmarr
{

EmbeddedFonts::EmbeddedFonts()
    : regular (juce::Typeface::createSystemTypefaceFor (resources::MontserratRegular,
                                                        (size_t) resources::MontserratRegularSize)),
      bold (juce::Typeface::createSystemTypefaceFor (resources::MontserratBold,
                                                     (size_t) resources::MontserratBoldSize))
{
    jassert (regular != nullptr && bold != nullptr);

    // Every text that names no typeface (JUCE's own dialogs, file choosers, tooltips,
    // a component's default font) is drawn in Montserrat too, not in whichever
    // sans-serif the machine happens to prefer: the look stays one, and the same
    // on every machine. Fonts are looked up through the default look and feel.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (typefaceName);
}

EmbeddedFonts::~EmbeddedFonts()
{
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ({});
}

} // namespace velmarr
