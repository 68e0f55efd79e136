/*
 * Fills the opaque content with one solid colour at its design size.
 */
#include "MainComponent.h"

MainComponent::MainComponent()
{
    setOpaque (true);
    setSize (designWidth, designHeight);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF141414));
}
