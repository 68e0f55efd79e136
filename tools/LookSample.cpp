// velmarr_look_sample [output.png] [scale]
//
// Lays out one of each control that VelmarrLookAndFeel draws, in the states that
// matter, and writes a snapshot of them to a PNG (default "look-sample.png",
// scale 1). It needs a display (or xvfb-run) because the focused combo box needs
// a real window to hold the keyboard focus. Exit status 0 when the file was written.

#include "look/AppTheme.h"
#include "look/EmbeddedFonts.h"
#include "look/VelmarrLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using namespace velmarr;

/** A popup menu as the look draws it: background, then each item at its ideal size. */
class PopupMenuSample final : public juce::Component
{
public:
    // One menu row; a separator row uses only the separator flag, and its text is left empty.
    struct Item
    {
        juce::String text, shortcut;
        bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
    };

    explicit PopupMenuSample (std::vector<Item> itemsToShow) : items (std::move (itemsToShow)) {}

    /** Sizes the menu as the framework would: the widest item, the items' heights, a 2-pixel border. */
    void fitToItems (juce::LookAndFeel& lf)
    {
        int width = 0, height = 0;

        for (const auto& item : items)
        {
            // The framework measures an item's text and shortcut together, three spaces apart.
            const auto measured = item.shortcut.isEmpty() ? item.text : item.text + "   " + item.shortcut;
            int w = 0, h = 0;
            // 30 is the standard item height that the look may base each row's ideal height on.
            lf.getIdealPopupMenuItemSize (measured, item.separator, 30, w, h);
            width = juce::jmax (width, w);
            height += h;
        }

        // The measured size is padded by the border on every side, e.g. widest item 150 and six
        // rows summing to 140 give 154 x 144.
        setSize (width + 2 * border, height + 2 * border);
    }

    void paint (juce::Graphics& g) override
    {
        auto& lf = getLookAndFeel();
        lf.drawPopupMenuBackground (g, getWidth(), getHeight());

        auto y = border;

        for (const auto& item : items)
        {
            int w = 0, h = 0;
            // The heights are measured again here rather than stored, so each row moves y down by
            // its own ideal height.
            lf.getIdealPopupMenuItemSize (item.text, item.separator, 30, w, h);
            lf.drawPopupMenuItem (g, { border, y, getWidth() - 2 * border, h }, item.separator, item.active,
                                  item.highlighted, item.ticked, item.subMenu, item.text, item.shortcut,
                                  nullptr, nullptr);
            y += h;
        }
    }

private:
    static constexpr int border = 2;
    std::vector<Item> items;
};

/** Scroll bars in each mouse state, drawn straight through the look. */
class ScrollBarSample final : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        auto& lf = getLookAndFeel();
        // Each pair is { mouse over, mouse down }, giving idle, hovered and pressed.
        const bool states[][2] = { { false, false }, { true, false }, { true, true } };

        for (int i = 0; i < 3; ++i)
            lf.drawScrollbar (g, scrollBar, i * 24, 0, 12, 120, true, 20 + i * 25, 40, states[i][0], states[i][1]);

        // One horizontal bar under them at y 132, 12 high, across the full width, with a 60-pixel
        // thumb at 30; 132 + 12 stays inside the 150-pixel height set by Sample.
        lf.drawScrollbar (g, scrollBar, 0, 132, getWidth(), 12, false, 30, 60, false, false);
    }

private:
    // Only passed to drawScrollbar as the bar being drawn; it is never added as a child.
    juce::ScrollBar scrollBar { true };
};

// One sheet with every control the look draws, each kept in the state the snapshot needs.
class Sample final : public juce::Component
{
public:
    Sample()
    {
        // Set before the children are added, so any child without its own look uses this one.
        setLookAndFeel (&lookAndFeel);
        setSize (820, 460);

        addHeading ("Text buttons", 34);
        placeButton (buttonOff, "Off", false, juce::Button::buttonNormal, 20);
        placeButton (buttonOffHover, "Off, hovered", false, juce::Button::buttonOver, 140);
        placeButton (buttonOn, "On", true, juce::Button::buttonNormal, 280);
        placeButton (buttonOnHover, "On, hovered", true, juce::Button::buttonOver, 400);
        placeButton (buttonOnDown, "On, pressed", true, juce::Button::buttonDown, 540);
        buttonOn.setColour (juce::TextButton::buttonOnColourId, juce::Colours::red); // ignored by the look

        addHeading ("Toggle buttons", 104);
        placeToggle (toggleOff, "Off", false, true, { 20, 104, 150, 30 });
        placeToggle (toggleOn, "On", true, true, { 180, 104, 150, 30 });
        placeToggle (toggleDisabled, "On, disabled", true, false, { 340, 104, 150, 30 });
        placeToggle (toggleSmall, "18 high", true, true, { 500, 110, 150, 18 });

        addHeading ("Combo boxes", 174);
        placeCombo (comboPlain, { 20, 174, 170, 30 });
        placeCombo (comboFocused, { 210, 174, 170, 30 });
        placeCombo (comboDisabled, { 400, 174, 170, 30 });
        comboDisabled.setEnabled (false);

        addHeading ("Popup menu", 254);
        // The menu gets the look directly, and it is cleared again in the destructor.
        popupMenu.setLookAndFeel (&lookAndFeel);
        popupMenu.fitToItems (lookAndFeel);
        popupMenu.setTopLeftPosition (20, 254);
        addAndMakeVisible (popupMenu);

        addHeading ("Scroll bars: idle, hovered, pressed", 254, 300);
        scrollBars.setBounds (300, 254, 200, 150);
        addAndMakeVisible (scrollBars);

        addHeading ("Call-out box", 254, 560);
        anchor.setBounds (640, 258, 60, 24);
        anchor.setButtonText ("Tempo");
        addAndMakeVisible (anchor);
        calloutContent.setText ("60 - 187 BPM", juce::dontSendNotification);
        calloutContent.setFont (makeAppFont (juce::Font::plain));
        calloutContent.setJustificationType (juce::Justification::centred);
        calloutContent.setSize (150, 40);
        // The call-out box opens inside this component, pointing at the anchor's bounds and
        // showing calloutContent.
        callout = std::make_unique<juce::CallOutBox> (calloutContent, anchor.getBounds(), this);
    }

    ~Sample() override
    {
        // The call-out box is destroyed first, while its content and the look it was drawn with
        // still exist.
        callout = nullptr;
        popupMenu.setLookAndFeel (nullptr);
        setLookAndFeel (nullptr);
    }

    /** Puts the sample on the desktop (hidden from nobody but a virtual display) so
        one combo box can hold the keyboard focus. Returns false if it could not.
    */
    bool focusComboBox()
    {
        // Without a desktop window no component can take the keyboard focus.
        addToDesktop (0);
        setVisible (true);
        comboFocused.grabKeyboardFocus();
        // Passing false checks the combo box itself, not one of its children.
        return comboFocused.hasKeyboardFocus (false);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (colours::windowBackground);
    }

private:
    void addHeading (const juce::String& text, int y, int x = 20)
    {
        // emplace_back returns the new element, so the label is set up in place; the vector owns
        // it.
        auto& label = headings.emplace_back (std::make_unique<juce::Label> (juce::String(), text));
        label->setFont (makeAppFont (juce::Font::bold));
        label->setColour (juce::Label::textColourId, colours::secondaryText);
        label->setBorderSize ({});
        // y is the top of the controls in that section: the heading sits 22 pixels higher, e.g.
        // "Text buttons" at 34 goes to y 12.
        label->setBounds (x, y - 22, 300, 16);
        addAndMakeVisible (*label);
    }

    void placeButton (juce::TextButton& button, const juce::String& text, bool on,
                      juce::Button::ButtonState state, int x)
    {
        button.setButtonText (text);
        button.setToggleState (on, juce::dontSendNotification);
        // Longer captions get a wider button: "Off" takes 100 pixels, "Off, hovered" takes 130.
        button.setBounds (x, 34, text.length() > 4 ? 130 : 100, 30);
        addAndMakeVisible (button);
        // The state is set directly, so hovered and pressed looks show without any mouse.
        button.setState (state);
    }

    void placeToggle (juce::ToggleButton& toggle, const juce::String& text, bool on, bool enabled,
                      juce::Rectangle<int> bounds)
    {
        toggle.setButtonText (text);
        toggle.setToggleState (on, juce::dontSendNotification);
        toggle.setEnabled (enabled);
        toggle.setBounds (bounds);
        addAndMakeVisible (toggle);
    }

    void placeCombo (juce::ComboBox& box, juce::Rectangle<int> bounds)
    {
        // Item IDs run 1 to 16 and match the number in each item's text.
        for (int channel = 1; channel <= 16; ++channel)
            box.addItem ("Channel " + juce::String (channel), channel);

        // The focused box shows "Channel 10" and the others "Channel 1".
        box.setSelectedId (&box == &comboFocused ? 10 : 1, juce::dontSendNotification);
        box.setBounds (bounds);
        addAndMakeVisible (box);
    }

    VelmarrLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<juce::Label>> headings;
    juce::TextButton buttonOff, buttonOffHover, buttonOn, buttonOnHover, buttonOnDown;
    juce::ToggleButton toggleOff, toggleOn, toggleDisabled, toggleSmall;
    juce::ComboBox comboPlain, comboFocused, comboDisabled;
    // Fields are filled in declaration order (text, shortcut, separator, active, highlighted,
    // ticked, subMenu): a highlighted row, a ticked row, an inactive ticked row, a separator, a
    // sub-menu row and a row with a shortcut.
    PopupMenuSample popupMenu { {
        { "Learn", {}, false, true, true },
        { "Listen on all channels", {}, false, true, false, true },
        { "Send clock as CC 127", {}, false, false, false, true },
        { {}, {}, true },
        { "Output channel", {}, false, true, false, false, true },
        { "Save", "Ctrl+S" },
    } };
    ScrollBarSample scrollBars;
    juce::TextButton anchor;
    juce::Label calloutContent;
    std::unique_ptr<juce::CallOutBox> callout;
};

class LookSampleApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "velmarr_look_sample"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto args = getCommandLineParameterArray();
        const auto output = juce::File::getCurrentWorkingDirectory()
                                .getChildFile (args.isEmpty() ? juce::String ("look-sample.png") : args[0]);
        // A second argument of "0" or text that is not a number parses as 0 and is clamped up to
        // 1; anything above 4 becomes 4.
        const auto scale = args.size() > 1 ? juce::jlimit (1.0f, 4.0f, args[1].getFloatValue()) : 1.0f;

        // The exit status is stored before quit() so that it is the one the process returns.
        setApplicationReturnValue (render (output, scale) ? 0 : 1);
        quit();
    }

    void shutdown() override {}

private:
    static bool render (const juce::File& output, float scale)
    {
        // The fonts object stays in scope for the whole render, through layout and snapshot.
        EmbeddedFonts fonts;
        Sample sample;

        // A failed focus is only reported; the picture is still written, without the focused look.
        if (! sample.focusComboBox())
            std::fprintf (stderr, "warning: the focused combo box could not take the keyboard focus\n");

        // The snapshot is taken while the sample is still on the desktop, so the focused combo box
        // is drawn focused; true includes the children.
        const auto image = sample.createComponentSnapshot (sample.getLocalBounds(), true, scale);
        sample.removeFromDesktop();

        // The old file is removed first, since a FileOutputStream on an existing file writes after
        // its current end.
        output.deleteFile();
        juce::FileOutputStream stream (output);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            std::fprintf (stderr, "could not write %s\n", output.getFullPathName().toRawUTF8());
            return false;
        }

        std::printf ("wrote %s (%d x %d)\n", output.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
        return true;
    }
};
} // namespace

// Creates the application object and runs initialise on startup.
START_JUCE_APPLICATION (LookSampleApplication)
