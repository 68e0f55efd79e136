#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarr
{

/** Switches every component on the desktop, and every child of one, that uses
    the given look back to the default look, so the look can be deleted safely.
*/
void releaseLookAndFeelFromDesktop (juce::LookAndFeel& lookAndFeel);

/** What the deletion of a shared look does first with pop-up menus still open. */
enum class OpenMenusAtShutdown
{
    leave,
    dismiss // for a look that menus are drawn with
};

namespace detail
{
    /** Owns one shared look. Being deleted at shutdown means it goes before the
        message manager and the desktop, while both still work.
    */
    template <typename LookAndFeelType, OpenMenusAtShutdown openMenus>
    class SharedLookAndFeelHolder final : private juce::DeletedAtShutdown
    {
    public:
        static SharedLookAndFeelHolder& getInstance()
        {
            if (instance == nullptr)
            {
                // Make sure the desktop exists first: shutdown deletes in reverse
                // order of creation, so it is still there when this goes.
                juce::Desktop::getInstance();
                instance = new SharedLookAndFeelHolder();
            }

            return *instance;
        }

        LookAndFeelType lookAndFeel;

    private:
        SharedLookAndFeelHolder() = default;

        ~SharedLookAndFeelHolder() override
        {
            if constexpr (openMenus == OpenMenusAtShutdown::dismiss)
                juce::PopupMenu::dismissAllActiveMenus();

            releaseLookAndFeelFromDesktop (lookAndFeel);

            if (instance == this)
                instance = nullptr;
        }

        static inline SharedLookAndFeelHolder* instance = nullptr;

        JUCE_DECLARE_NON_COPYABLE (SharedLookAndFeelHolder)
    };
} // namespace detail

/** The one shared look of that type, created on first use (message thread only).

    It is deleted when JUCE shuts down, after the application's shutdown() and
    before the message manager goes. Any component on the desktop that still uses
    it at that point is switched back to the default look first, so nothing is
    left pointing at a deleted look.
*/
template <typename LookAndFeelType, OpenMenusAtShutdown openMenus = OpenMenusAtShutdown::leave>
LookAndFeelType& sharedLookAndFeel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    return detail::SharedLookAndFeelHolder<LookAndFeelType, openMenus>::getInstance().lookAndFeel;
}

} // namespace velmarr
