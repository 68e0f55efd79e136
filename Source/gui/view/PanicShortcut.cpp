#include "view/PanicShortcut.h"

namespace velmarr::panicShortcut
{

namespace
{
    std::function<void()>& handler()
    {
        static std::function<void()> current;
        return current;
    }

    struct Listener final : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return handleKey (key); }
    };

    Listener& listener()
    {
        static Listener instance;
        return instance;
    }
}

juce::KeyPress getKey()
{
    return juce::KeyPress ('p', juce::ModifierKeys::commandModifier, 0);
}

void setHandler (std::function<void()> newHandler)
{
    handler() = std::move (newHandler);
}

void attachTo (juce::Component& topLevel)
{
    topLevel.removeKeyListener (&listener()); // once only
    topLevel.addKeyListener (&listener());
}

bool handleKey (const juce::KeyPress& key)
{
    const auto& mods = key.getModifiers();

    if (! mods.isCommandDown() || mods.isShiftDown() || mods.isAltDown()
        || juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode()) != 'p')
        return false;

    if (handler() != nullptr)
        handler()();

    return true;
}

} // namespace velmarr::panicShortcut
