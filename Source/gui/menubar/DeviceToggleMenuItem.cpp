/*
 * A popup menu row that toggles something through its State callbacks without the menu closing,
 * with an optional traffic light at its right whose brightness follows a level. It is sized and
 * painted through the look's getIdealPopupMenuItemSize and drawPopupMenuItem, plus room for the
 * light. When the item joins a window, one shared key listener is installed on that window; its
 * handleMenuKey toggles the highlighted item on Return or Space and moves the highlight with the
 * arrow keys across these rows and the menu's ordinary items, remembering the position in a window
 * property.
 */
#include "DeviceToggleMenuItem.h"

#include "look/AppTheme.h"

#include <vector>

namespace velmarr
{

namespace
{
    constexpr float lightDiameter = 7.0f;
    constexpr int lightRoom = 22;

    // Returning true consumes the key, so the menu window does not act on it as well.
    struct TickKeys final : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component* window) override
        {
            return window != nullptr && DeviceToggleMenuItem::handleMenuKey (*window, key);
        }
    };

    // One listener shared by every item and window; as a function-local static it lives until the
    // program ends, and its single address lets each item remove and re-add it.
    TickKeys& tickKeys()
    {
        static TickKeys instance;
        return instance;
    }

    // Depth-first: an item sits inside a menu row rather than directly in the window, so the
    // search descends; the first highlighted item found wins.
    DeviceToggleMenuItem* findHighlighted (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* item = dynamic_cast<DeviceToggleMenuItem*> (child); item != nullptr && item->isItemHighlighted())
                return item;

            if (auto* found = findHighlighted (*child))
                return found;
        }

        return nullptr;
    }
}

DeviceToggleMenuItem::DeviceToggleMenuItem (juce::String textToShow, bool isEnabled, State stateToUse)
    : juce::PopupMenu::CustomComponent (false),
      text (std::move (textToShow)),
      enabled (isEnabled),
      state (std::move (stateToUse))
{
}

void DeviceToggleMenuItem::toggle()
{
    // A disabled item or one without a toggle callback ignores clicks and keys alike.
    if (! enabled || state.toggle == nullptr)
        return;

    state.toggle();
    // The repaint shows the new tick and light state while the menu stays open.
    repaint();
}

void DeviceToggleMenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    getLookAndFeel().getIdealPopupMenuItemSize (text, false, itemHeight, idealWidth, idealHeight);

    if (state.trafficLevel != nullptr)
        idealWidth += lightRoom;
}

void DeviceToggleMenuItem::paint (juce::Graphics& g)
{
    const auto ticked = state.isTicked != nullptr && state.isTicked();
    // The ideal width leaves the light room of its own at the right.
    getLookAndFeel().drawPopupMenuItem (g, getLocalBounds(), false, enabled, isItemHighlighted() && enabled, ticked,
                                        false, text, {}, nullptr, nullptr);

    if (state.trafficLevel == nullptr)
        return;

    const auto level = state.trafficLevel();
    // The light is centred 2 pixels left of the middle of its reserved room: in a 200-pixel row,
    // at x 187.
    const auto light = juce::Rectangle<float> (lightDiameter, lightDiameter)
                           .withCentre ({ (float) getWidth() - (float) lightRoom * 0.5f - 2.0f, (float) getHeight() * 0.5f });
    // A level of 0 draws the dark colour, 1 the lit one, values between a blend.
    g.setColour (colours::trafficDark.interpolatedWith (colours::trafficLit, level));
    g.fillEllipse (light);
    g.setColour (colours::controlOutline);
    g.drawEllipse (light, 1.0f);
}

void DeviceToggleMenuItem::mouseUp (const juce::MouseEvent& e)
{
    // Only a click released inside the item toggles; dragging out before release cancels it.
    if (e.mouseWasClicked() && getLocalBounds().contains (e.getPosition()))
        toggle();
}

void DeviceToggleMenuItem::parentHierarchyChanged()
{
    auto* window = getTopLevelComponent();

    if (window != nullptr && window != this)
    {
        // Removing before adding keeps a single registration per window however many items it
        // holds; the window != this test skips an item not yet in any parent.
        window->removeKeyListener (&tickKeys()); // once only
        window->addKeyListener (&tickKeys());
    }
}

bool DeviceToggleMenuItem::handleMenuKey (juce::Component& menuWindow, const juce::KeyPress& key)
{
    // A key with any modifier is left to the menu.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
    {
        if (auto* item = findHighlighted (menuWindow))
        {
            item->toggle();
            return true;
        }

        // With no item of ours highlighted, Return or Space goes on to the menu, which can then
        // choose its own item.
        return false;
    }

    const auto down = key.isKeyCode (juce::KeyPress::downKey);

    if (! down && ! key.isKeyCode (juce::KeyPress::upKey))
        return false;

    // The menu's rows, in order, that the highlight may rest on: an enabled item
    // of ours, or one the menu itself could choose (which its accessibility
    // handler tells, and through which the highlight moves).
    std::vector<juce::Component*> rows;
    int current = -1;

    for (auto* row : menuWindow.getChildren())
    {
        // Invisible rows and rows without an accessibility handler can never hold the highlight.
        auto* handler = row->isVisible() ? row->getAccessibilityHandler() : nullptr;

        if (handler == nullptr)
            continue;

        // Our item, when present, is the first child of the menu's row.
        auto* ours = row->getNumChildComponents() > 0 ? dynamic_cast<DeviceToggleMenuItem*> (row->getChildComponent (0)) : nullptr;

        if (ours != nullptr ? ours->enabled : handler->getRole() == juce::AccessibilityRole::menuItem)
        {
            if (ours != nullptr && ours->isItemHighlighted())
                current = (int) rows.size();

            rows.push_back (row);
        }
    }

    if (rows.empty())
        return false;

    // The menu does not tell which of its own items is highlighted: the one the
    // keys last moved to, unless one of ours is.
    static const juce::Identifier keyRow ("velmarrKeyRow");

    if (current < 0 && menuWindow.getProperties().contains (keyRow))
        current = juce::jlimit (-1, (int) rows.size() - 1, (int) menuWindow.getProperties()[keyRow]);

    const auto count = (int) rows.size();
    // The highlight wraps: with 5 rows, down from 4 goes to 0 and up from 0 goes to 4; with no
    // current row, down starts at 0 and up at 4.
    const auto next = current < 0 ? (down ? 0 : count - 1) : (current + (down ? 1 : count - 1)) % count;
    menuWindow.getProperties().set (keyRow, next);

    if (auto* handler = rows[(size_t) next]->getAccessibilityHandler())
        return handler->getActions().invoke (juce::AccessibilityActionType::focus);

    return false;
}

} // namespace velmarr
