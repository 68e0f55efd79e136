/*
 * Repaints the opener's window after a pop-up goes, and moves keyboard focus into file dialogs.
 * repaintWhenClosed creates a heap watcher that listens to the pop-up and deletes itself on its
 * first hide or deletion, after calling repaintAfterPopup. focusFileDialog searches the dialog's
 * tree for the first matching child, raises the dialog and focuses that child.
 */
#include "dialogs/PopupCleanup.h"

namespace velmarr
{

namespace
{
    /** Watches one pop-up and deletes itself once the pop-up has closed. */
    class ClosedPopupWatcher final : private juce::ComponentListener
    {
    public:
        // Must be created with new, because finish deletes it.
        ClosedPopupWatcher (juce::Component& popupToWatch, juce::Component& openerToRepaint)
            : popup (&popupToWatch), opener (&openerToRepaint)
        {
            popupToWatch.addComponentListener (this);
        }

    private:
        void componentVisibilityChanged (juce::Component& component) override
        {
            if (! component.isVisible())
                finish (component);
        }

        void componentBeingDeleted (juce::Component& component) override { finish (component); }

        void finish (juce::Component& component)
        {
            // The listener goes before the delete so the pop-up never calls a destroyed watcher;
            // opener is a SafePointer, so a deleted opener reaches repaintAfterPopup as nullptr
            // and nothing repaints.
            component.removeComponentListener (this);
            repaintAfterPopup (opener.getComponent());
            delete this;
        }

        juce::Component::SafePointer<juce::Component> popup, opener;
    };

    template <typename Wanted>
    Wanted* findChild (juce::Component& parent, const std::function<bool (Wanted&)>& accept)
    {
        // Depth first: a child is tested before its own children, and earlier children before
        // later ones; the first match in that order wins.
        for (auto* child : parent.getChildren())
        {
            if (auto* wanted = dynamic_cast<Wanted*> (child); wanted != nullptr && accept (*wanted))
                return wanted;

            if (auto* found = findChild<Wanted> (*child, accept))
                return found;
        }

        return nullptr;
    }
}

void repaintAfterPopup (juce::Component* opener)
{
    if (opener == nullptr)
        return;

    if (auto* window = opener->getTopLevelComponent())
        window->repaint();
}

void repaintWhenClosed (juce::Component& popup, juce::Component& opener)
{
    new ClosedPopupWatcher (popup, opener); // deletes itself when the pop-up closes
}

juce::Component* focusFileDialog (juce::Component& dialog, bool saving)
{
    juce::Component* target = nullptr;

    if (saving)
    {
        // The file name box is the browser's own text editor, not one inside its folder box.
        target = findChild<juce::TextEditor> (dialog, [] (juce::TextEditor& editor) {
            return dynamic_cast<juce::FileBrowserComponent*> (editor.getParentComponent()) != nullptr;
        });
    }
    else
    {
        // An open dialog shows files as a list or as a tree; the list is tried first.
        target = findChild<juce::FileListComponent> (dialog, [] (juce::FileListComponent&) { return true; });

        if (target == nullptr)
            target = findChild<juce::FileTreeComponent> (dialog, [] (juce::FileTreeComponent&) { return true; });
    }

    if (target == nullptr)
        return nullptr;

    // toFront (true) also brings the window to the foreground before the child takes the focus.
    if (dialog.isOnDesktop())
        dialog.toFront (true);

    if (! target->hasKeyboardFocus (false))
        target->grabKeyboardFocus();

    return target;
}

} // namespace velmarr
