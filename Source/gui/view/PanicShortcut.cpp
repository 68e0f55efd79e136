/*
 * Routes the Panic shortcut, and a click on a Panic button that a modal window blocks, to one
 * stored handler. handleKey checks a key press and runs the handler. attachTo adds one shared key
 * listener to each top-level window, so that listener gets the keys nothing inside the window
 * took. attachTo also gives the window to one shared watcher, which tracks the attached windows
 * that are shown. The watcher holds a global desktop mouse listener only while that list is
 * non-empty and a button is set, and it tests each press with pressReachesPanicBehind.
 */
#include "view/PanicShortcut.h"

#include <algorithm>
#include <vector>

namespace velmarr::panicShortcut
{

namespace
{
    std::function<void()>& handler()
    {
        // A function-local static, so the handler is created on first use and every function in
        // this namespace shares the same one.
        static std::function<void()> current;
        return current;
    }

    void runHandler()
    {
        // An empty handler, whether never set or cleared with nullptr, makes a Panic key or press
        // do nothing.
        if (handler() != nullptr)
            handler()();
    }

    struct Listener final : juce::KeyListener
    {
        // The key is consumed only when handleKey says it was Panic; any other key returns false
        // and goes on to other listeners.
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return handleKey (key); }
    };

    Listener& listener()
    {
        static Listener instance;
        return instance;
    }

    /** A modal window keeps the mouse from the windows behind it; JUCE still
        tells the desktop's mouse listeners of a press there. The desktop polls
        the mouse while it has such a listener, so it has one only while a window
        given to attachTo is shown.
    */
    struct ButtonBehindWindows final : juce::MouseListener,
                                       juce::ComponentListener
    {
        juce::Component::SafePointer<juce::Component> button;
        std::vector<juce::Component*> windows; // attached and shown
        bool listening = false;

        void mouseDown (const juce::MouseEvent& e) override
        {
            // eventComponent is the component under the press, so only a press that lands on the
            // button itself counts.
            if (pressReachesPanicBehind (e.eventComponent, button.getComponent()))
                runHandler();
        }

        void watch (juce::Component& window)
        {
            window.removeComponentListener (this); // once only
            window.addComponentListener (this);
            update (window, window.isVisible());
        }

        void componentVisibilityChanged (juce::Component& window) override { update (window, window.isVisible()); }

        void componentBeingDeleted (juce::Component& window) override
        {
            window.removeComponentListener (this);
            update (window, false);
        }

        void update (juce::Component& window, bool shown)
        {
            // Each window is in the list at most once: it is added only if absent and erased only
            // if present, so repeated visibility calls change nothing.
            const auto found = std::find (windows.begin(), windows.end(), &window);

            if (shown && found == windows.end())
                windows.push_back (&window);
            else if (! shown && found != windows.end())
                windows.erase (found);

            // Listening needs at least one shown window and a live button; the SafePointer reads
            // as null once the button has been deleted.
            const auto wanted = ! windows.empty() && button != nullptr;

            if (wanted != listening)
            {
                listening = wanted;

                if (wanted)
                    juce::Desktop::getInstance().addGlobalMouseListener (this);
                else
                    juce::Desktop::getInstance().removeGlobalMouseListener (this);
            }
        }
    };

    ButtonBehindWindows& behind()
    {
        static ButtonBehindWindows instance;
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

void setButton (juce::Component* button)
{
    auto& b = behind();
    b.button = button;

    // Only stopping happens here: clearing the button removes the global listener at once, while
    // setting one starts listening only at the next watch or visibility change of an attached
    // window.
    if (button == nullptr && b.listening)
    {
        b.listening = false;
        juce::Desktop::getInstance().removeGlobalMouseListener (&b);
    }
}

void attachTo (juce::Component& topLevel)
{
    topLevel.removeKeyListener (&listener()); // once only
    topLevel.addKeyListener (&listener());
    behind().watch (topLevel);
}

bool handleKey (const juce::KeyPress& key)
{
    const auto& mods = key.getModifiers();

    // Needs Command with neither Shift nor Alt, and lowers the key code so that 'p' and 'P' both
    // match; Cmd+Shift+P, for example, returns false.
    if (! mods.isCommandDown() || mods.isShiftDown() || mods.isAltDown()
        || juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode()) != 'p')
        return false;

    runHandler();
    return true;
}

bool pressReachesPanicBehind (const juce::Component* pressed, const juce::Component* button)
{
    // Unblocked, the button hears the press itself.
    return pressed != nullptr && pressed == button && button->isEnabled() && button->isShowing()
           && button->isCurrentlyBlockedByAnotherModalComponent();
}

} // namespace velmarr::panicShortcut
