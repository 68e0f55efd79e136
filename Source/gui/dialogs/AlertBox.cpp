/*
 * Draws Velmarr's message boxes with the icon whole inside a left column. AlertBoxLookAndFeel lets
 * the framework build the alert window and its text layout, sets itself as that window's look, and
 * then paints the border, background, icon and text itself; alertBoxIconArea() gives the icon's
 * rectangle. showAlertBox() builds such a window from MessageBoxOptions through the shared look,
 * attaches the panic shortcut and runs it modally without blocking.
 */
#include "dialogs/AlertBox.h"

#include "view/PanicShortcut.h"

#include "look/AppTheme.h"
#include "look/SharedLookAndFeel.h"

namespace velmarr
{

namespace
{
    // The framework lays the text out 80 pixels from the left edge of a box
    // with an icon, 30 from its top: the icon fits in the column to its left.
    constexpr int iconColumnWidth = 80;
    constexpr int iconSize = 52;
    constexpr int iconTop = 26;

    class AlertBoxLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                              const juce::String& button1, const juce::String& button2,
                                              const juce::String& button3, juce::MessageBoxIconType iconType,
                                              int numButtons, juce::Component* associatedComponent) override
        {
            auto* box = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                           numButtons, associatedComponent);
            // Set on the window itself, so these overrides apply to it whatever look its parent
            // uses.
            box->setLookAndFeel (this);
            return box;
        }

        // The window's typeface, as in Velmarr's own dialogs.
        juce::Font getAlertWindowTitleFont() override { return makeAppFont (juce::Font::bold).withHeight (17.0f); }
        juce::Font getAlertWindowMessageFont() override { return makeAppFont (juce::Font::plain).withHeight (15.0f); }
        juce::Font getAlertWindowFont() override { return makeAppFont (juce::Font::plain); }

        // The framework's text rectangle argument is ignored; the layout is drawn at a place
        // worked out from the window's own bounds below.
        void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                           juce::TextLayout& textLayout) override
        {
            constexpr float cornerSize = 4.0f;

            g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
            // The 2-pixel stroke is centred on the window's edge, so only its inner pixel shows;
            // the fill starts one pixel in and leaves that ring as the border.
            g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

            const auto bounds = alert.getLocalBounds().reduced (1);
            // Clipping to the inner rectangle keeps the icon and text off the border.
            g.reduceClipRegion (bounds);
            g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
            g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

            auto textLeft = bounds.getX();

            if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
            {
                drawIcon (g, alert.getAlertType(), alertBoxIconArea().toFloat());
                textLeft += iconColumnWidth;
            }

            g.setColour (alert.findColour (juce::AlertWindow::textColourId));
            // The text box leaves room below it for the buttons plus 20 pixels.
            textLayout.draw (g, juce::Rectangle<int> (textLeft, 30, bounds.getWidth(),
                                                      bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                                    .toFloat());
        }

    private:
        // A rounded triangle with "!" for WarningIcon; any other type gets a translucent circle
        // with "i" for InfoIcon and "?" otherwise.
        static void drawIcon (juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> area)
        {
            juce::Path icon;
            juce::Colour colour;
            juce::juce_wchar character;

            if (type == juce::MessageBoxIconType::WarningIcon)
            {
                icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(),
                                  area.getBottom());
                icon = icon.createPathWithRoundedCorners (4.0f);
                colour = juce::Colour (0xCCFF5A1Fu);
                character = '!';
            }
            else
            {
                icon.addEllipse (area);
                colour = juce::Colour (0xff00b0b9).withAlpha (0.6f);
                character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            }

            g.setColour (colour);
            g.fillPath (icon);

            // The sign, cut out of the shape's lower part for a triangle.
            const auto signArea = type == juce::MessageBoxIconType::WarningIcon
                                      ? area.withTrimmedTop (area.getHeight() * 0.3f)
                                      : area;
            // For the 52-pixel icon the triangle's sign sits in the lower 36.4 pixels with a
            // 27.3-pixel font; the circle's uses all 52 pixels with a 39-pixel font.
            g.setColour (juce::Colour (0xFF141414));
            g.setFont (juce::FontOptions (signArea.getHeight() * 0.75f, juce::Font::bold));
            g.drawText (juce::String::charToString (character), signArea, juce::Justification::centred, false);
        }
    };
} // namespace

juce::LookAndFeel_V4& alertBoxLookAndFeel()
{
    return sharedLookAndFeel<AlertBoxLookAndFeel, OpenMenusAtShutdown::leave>();
}

juce::Rectangle<int> alertBoxIconArea()
{
    // (80 - 52) / 2 = 14, so the icon spans x 14 to 66 and y 26 to 78, centred in the 80-pixel
    // column.
    return { (iconColumnWidth - iconSize) / 2, iconTop, iconSize, iconSize };
}

void showAlertBox (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
{
    // The shared look's override returns a window already set to that look.
    auto* box = alertBoxLookAndFeel().createAlertWindow (options.getTitle(), options.getMessage(),
                                                         options.getButtonText (0), options.getButtonText (1),
                                                         options.getButtonText (2), options.getIconType(),
                                                         options.getNumButtons(), options.getAssociatedComponent());

    panicShortcut::attachTo (*box);
    // Modal without blocking; the final true makes the window delete itself when dismissed. The
    // wrapper lets onResult be empty.
    box->enterModalState (true, juce::ModalCallbackFunction::create ([onResult = std::move (onResult)] (int result) {
                              if (onResult != nullptr)
                                  onResult (result);
                          }),
                          true);
}

} // namespace velmarr
