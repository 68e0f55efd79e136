#include "DeviceToggleMenuItem.h"

#include "look/AppTheme.h"

namespace velmarr
{

namespace
{
    constexpr float lightDiameter = 7.0f;
    constexpr int lightRoom = 22;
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
    if (! enabled || state.toggle == nullptr)
        return;

    state.toggle();
    repaint();
}

void DeviceToggleMenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    getLookAndFeel().getIdealPopupMenuItemSize (text, false, itemHeight, idealWidth, idealHeight);
    idealWidth += lightRoom;
}

void DeviceToggleMenuItem::paint (juce::Graphics& g)
{
    const auto ticked = state.isTicked != nullptr && state.isTicked();
    // The ideal width leaves the light room of its own at the right.
    getLookAndFeel().drawPopupMenuItem (g, getLocalBounds(), false, enabled, isItemHighlighted() && enabled, ticked,
                                        false, text, {}, nullptr, nullptr);

    const auto level = state.trafficLevel != nullptr ? state.trafficLevel() : 0.0f;
    const auto light = juce::Rectangle<float> (lightDiameter, lightDiameter)
                           .withCentre ({ (float) getWidth() - (float) lightRoom * 0.5f - 2.0f, (float) getHeight() * 0.5f });
    g.setColour (colours::trafficDark.interpolatedWith (colours::trafficLit, level));
    g.fillEllipse (light);
    g.setColour (colours::controlOutline);
    g.drawEllipse (light, 1.0f);
}

void DeviceToggleMenuItem::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasClicked() && getLocalBounds().contains (e.getPosition()))
        toggle();
}

} // namespace velmarr
