#include "EmbeddedFonts.h"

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
}

} // namespace velmarr
