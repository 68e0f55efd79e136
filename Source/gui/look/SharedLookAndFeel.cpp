#include "look/SharedLookAndFeel.h"

namespace velmarr
{

namespace
{
    void releaseFromComponentTree (juce::Component& component, juce::LookAndFeel& lookAndFeel)
    {
        // Parents go first: once a parent lets go, a child that only inherited
        // the look no longer reports it, and only children that set it
        // themselves are changed.
        if (&component.getLookAndFeel() == &lookAndFeel)
            component.setLookAndFeel (nullptr);

        for (auto* child : component.getChildren())
            releaseFromComponentTree (*child, lookAndFeel);
    }
} // namespace

void releaseLookAndFeelFromDesktop (juce::LookAndFeel& lookAndFeel)
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* component = desktop.getComponent (i))
            releaseFromComponentTree (*component, lookAndFeel);
}

} // namespace velmarr
