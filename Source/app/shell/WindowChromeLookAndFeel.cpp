#include "WindowChromeLookAndFeel.h"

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

    /** Owns the shared chrome look. Being deleted at shutdown means it goes
        before the message manager and the desktop, while both still work.
    */
    class SharedChromeHolder final : private juce::DeletedAtShutdown
    {
    public:
        static SharedChromeHolder& getInstance()
        {
            if (instance == nullptr)
            {
                // Make sure the desktop exists first: shutdown deletes in reverse
                // order of creation, so it is still there when this goes.
                juce::Desktop::getInstance();
                instance = new SharedChromeHolder();
            }

            return *instance;
        }

        VelmarrWindowChromeLookAndFeel lookAndFeel;

    private:
        SharedChromeHolder() = default;

        ~SharedChromeHolder() override
        {
            releaseLookAndFeelFromDesktop (lookAndFeel);

            if (instance == this)
                instance = nullptr;
        }

        static inline SharedChromeHolder* instance = nullptr;

        JUCE_DECLARE_NON_COPYABLE (SharedChromeHolder)
    };
}

VelmarrWindowChromeLookAndFeel::VelmarrWindowChromeLookAndFeel()
{
    auto scheme = getDarkColourScheme();
    scheme.setUIColour (ColourScheme::windowBackground, juce::Colour (0xFF242424u));
    scheme.setUIColour (ColourScheme::widgetBackground, juce::Colour (0xFF242424u));
    setColourScheme (scheme);
}

VelmarrWindowChromeLookAndFeel& windowChromeLookAndFeel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    return SharedChromeHolder::getInstance().lookAndFeel;
}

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
