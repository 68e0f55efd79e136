/*
 * Carries out the Help menu's three actions: the user manual, the About dialog and the licence
 * agreement. showUserManual() picks the first candidate path that is a file, hands it to an opener
 * and, when no program took it, shows a box naming the path with a Copy Path button; the full
 * overload takes the opener and the box as functions, and the short one passes openDocument and
 * showAlertBox. The two dialogs are content components put into dialogFrame's shared frame by the
 * setUp functions, then launched asynchronously with the panic shortcut attached.
 */
#include "HelpDialogs.h"

#include "dialogs/AlertBox.h"
#include "dialogs/DialogFrame.h"
#include "look/AppTheme.h"
#include "platform/DocumentOpener.h"
#include "view/PanicShortcut.h"

namespace velmarr
{
namespace
{
    const auto& cardOutline = colours::controlOutline;

    /** Where the maker can be found; shown as text only. */
    constexpr const char* vendorWebAddress = "www.orvane.com";

    // Thin forwards to dialogFrame, used by both dialogs below.
    void styleDialogButton (juce::TextButton& button) { dialogFrame::styleButton (button); }
    void paintDialogCard (juce::Graphics& g, int width, int height) { dialogFrame::paintCard (g, width, height); }

    //==============================================================================
    class AboutDialogComponent final : public juce::Component
    {
    public:
        AboutDialogComponent()
        {
            styleDialogButton (okButton);
            // Closes the dialog that hosts this component, with result 0.
            okButton.onClick = [this] { closeEnclosingDialog (*this); };
            addAndMakeVisible (okButton);
            setSize (430, 260);
        }

        void paint (juce::Graphics& g) override
        {
            const auto width = getWidth();
            const auto height = getHeight();
            paintDialogCard (g, width, height);

            // A column of rows from the top; each row, and each gap, takes its
            // nominal height or whatever is left. The bottom 50 pixels are kept
            // for the button row.
            const auto columnWidth = juce::jmax (0, width - 60);
            // At the dialog's own 430 by 260: columnWidth is 370 and available (260 - 48) - 50 =
            // 162. The rows above the last take 30 + 24 + 8 + 24 + 24 + 10 + 24 = 144, so the
            // disclaimer gets 18 of its 36 pixels; a smaller dialog squeezes the lowest rows to 0
            // rather than into the button row.
            auto y = 24;
            auto available = juce::jmax (0, juce::jmax (0, height - 48) - 50);

            const auto takeRow = [&] (int nominalHeight) {
                // Never more than what is left, so available never goes below 0.
                const auto rowHeight = juce::jmin (nominalHeight, available);
                const juce::Rectangle<int> row (30, y, columnWidth, rowHeight);
                y += rowHeight;
                available -= rowHeight;
                return row;
            };

            const auto plain = makeAppFont (juce::Font::plain);
            const auto drawRow = [&g] (const juce::String& text, juce::Rectangle<int> row, juce::Colour colour, const juce::Font& font) {
                g.setColour (colour);
                g.setFont (font);
                // true: text too wide for the row ends in an ellipsis.
                g.drawText (text, row, juce::Justification::centredLeft, true);
            };

            drawRow ("Velmarr", takeRow (30), colours::text, makeAppFont (juce::Font::bold).withHeight (18.0f));
            drawRow (juce::String ("Version ") + JUCE_APPLICATION_VERSION_STRING, takeRow (24), colours::text, plain);
            takeRow (8);
            drawRow ("Made by Orvane.", takeRow (24), colours::text, plain);
            drawRow (vendorWebAddress, takeRow (24), colours::accent, plain);
            takeRow (10);
            drawRow ("Built with JUCE.", takeRow (24), colours::text, plain);

            g.setColour (colours::secondaryText);
            g.setFont (plain);
            // At most two lines, from the top left of what is left of the column.
            g.drawFittedText ("Velmarr is provided as is, without warranty of any kind.",
                              takeRow (36), juce::Justification::topLeft, 2, 0.0f);
        }

        void resized() override
        {
            // Same margins as paint(): 30 at the sides, 24 top and bottom. At 430 by 260 the 92 by
            // 32 button sits at (308, 204), its bottom 24 pixels above the dialog's, inside the 50
            // pixels paint() keeps free.
            const auto cw = juce::jmax (0, getWidth() - 60);
            const auto ch = juce::jmax (0, getHeight() - 48);
            const auto buttonWidth = juce::jmin (cw, 92);
            const auto buttonHeight = juce::jmin (ch, 32);
            okButton.setBounds (30 + cw - buttonWidth, 24 + ch - buttonHeight, buttonWidth, buttonHeight);
        }

    private:
        juce::TextButton okButton { "OK" };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutDialogComponent)
    };

    //==============================================================================
    class LicenseAgreementComponent final : public juce::Component
    {
    public:
        LicenseAgreementComponent()
        {
            agreementEditor.setColour (juce::TextEditor::backgroundColourId, colours::controlFill);
            agreementEditor.setColour (juce::TextEditor::outlineColourId, cardOutline);
            agreementEditor.setColour (juce::TextEditor::focusedOutlineColourId, colours::accent.withAlpha (0.72f));
            agreementEditor.setColour (juce::TextEditor::textColourId, colours::text);
            agreementEditor.setColour (juce::TextEditor::highlightColourId, colours::accent.withAlpha (0.34f));
            agreementEditor.setColour (juce::TextEditor::highlightedTextColourId, colours::text);
            agreementEditor.setFont (makeAppFont (juce::Font::plain));
            agreementEditor.setMultiLine (true, true);
            agreementEditor.setReadOnly (true);
            agreementEditor.setScrollbarsShown (true);
            agreementEditor.setCaretVisible (false);
            // Read-only but selectable; the popup menu lets the text be copied.
            agreementEditor.setPopupMenuEnabled (true);
            // false: no change message for the initial text.
            agreementEditor.setText (licenseAgreementText, false);
            addAndMakeVisible (agreementEditor);

            okButton.onClick = [this] { closeEnclosingDialog (*this); };
            styleDialogButton (okButton);
            addAndMakeVisible (okButton);

            setSize (620, 520);
        }

        void paint (juce::Graphics& g) override
        {
            paintDialogCard (g, getWidth(), getHeight());
        }

        void resized() override
        {
            // At 620 by 520: width 564, height 472; the button takes (500, 464, 92, 32) and the
            // editor (28, 24, 564, 430), with a 10-pixel gap. The clamps keep every size at 0 or
            // more when the window is shrunk.
            const auto width = juce::jmax (0, getWidth() - 56);
            const auto height = juce::jmax (0, getHeight() - 48);

            const auto buttonRowHeight = juce::jmin (height, 32);
            const auto buttonWidth = juce::jmin (width, 92);
            okButton.setBounds (28 + width - buttonWidth, 24 + height - buttonRowHeight, buttonWidth, buttonRowHeight);

            const auto remaining = height - buttonRowHeight;
            const auto gap = juce::jmin (remaining, 10);
            agreementEditor.setBounds (28, 24, width, remaining - gap);
        }

    private:
        juce::TextEditor agreementEditor;
        juce::TextButton okButton { "OK" };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LicenseAgreementComponent)
    };

} // namespace

//==============================================================================
juce::StringArray getUserManualCandidates()
{
    // The folder holding the running program file.
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    return { folder.getChildFile ("User Manual.pdf").getFullPathName() };
}

juce::File findUserManual()
{
    return findUserManual (getUserManualCandidates());
}

juce::File findUserManual (const juce::StringArray& candidates)
{
    // The list's order is its preference; existsAsFile skips folders and missing paths.
    for (const auto& path : candidates)
    {
        const juce::File candidate (path);

        if (candidate.existsAsFile())
            return candidate;
    }

    return {};
}

juce::MessageBoxOptions makeUserManualMissingMessage()
{
    return juce::MessageBoxOptions::makeOptionsOk (juce::MessageBoxIconType::WarningIcon,
                                                   "User Manual",
                                                   "User Manual.pdf could not be found.");
}

juce::MessageBoxOptions makeNoPdfViewerMessage (const juce::File& manual)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle ("User Manual")
        .withMessage ("No program for PDF files could open the user manual. It is here:\n\n"
                      + manual.getFullPathName())
        .withButton ("Copy Path")
        .withButton ("OK");
}

void handleNoPdfViewerResult (int result, const juce::File& manual)
{
    // With showAlertBox's two-button mapping, 1 is the first button, "Copy Path"; OK and Escape
    // give 0 and do nothing.
    if (result == 1)
        juce::SystemClipboard::copyTextToClipboard (manual.getFullPathName());
}

bool showUserManual (const juce::StringArray& candidates, const OpenFileFunction& openManual, ShowWarningFunction showWarning)
{
    const auto manual = findUserManual (candidates);

    // findUserManual returns the default File when nothing matched.
    if (manual == juce::File())
    {
        // No result handler: this box has only OK.
        showWarning (makeUserManualMissingMessage(), {});
        return false;
    }

    // manual and showWarning are captured by value because the opener may call back after this
    // function returns; a successful open shows nothing.
    openManual (manual, [manual, showWarning = std::move (showWarning)] (bool opened) {
        if (! opened)
            showWarning (makeNoPdfViewerMessage (manual), [manual] (int result) { handleNoPdfViewerResult (result, manual); });
    });
    return true;
}

void showUserManual()
{
    // The real opener and message box.
    showUserManual (
        getUserManualCandidates(),
        [] (const juce::File& manual, std::function<void (bool)> done) { openDocument (manual, std::move (done)); },
        [] (const juce::MessageBoxOptions& message, std::function<void (int)> onResult) {
            showAlertBox (message, std::move (onResult));
        });
}

void closeEnclosingDialog (juce::Component& component)
{
    dialogFrame::closeEnclosingDialog (component);
}

void setUpAboutDialog (juce::DialogWindow::LaunchOptions& options)
{
    // Fixed size; the licence dialog below can be resized.
    dialogFrame::setUp (options, "About Velmarr", new AboutDialogComponent(), false);
}

void setUpLicenseAgreementDialog (juce::DialogWindow::LaunchOptions& options)
{
    dialogFrame::setUp (options, "Velmarr License Agreement", new LicenseAgreementComponent(), true);
}

void showAboutDialog()
{
    juce::DialogWindow::LaunchOptions options;
    setUpAboutDialog (options);

    // launchAsync shows the dialog modally without blocking; the shortcut is attached only when it
    // made a window.
    if (auto* window = options.launchAsync())
        panicShortcut::attachTo (*window);
}

void showLicenseAgreement()
{
    juce::DialogWindow::LaunchOptions options;
    setUpLicenseAgreementDialog (options);

    if (auto* window = options.launchAsync())
        panicShortcut::attachTo (*window);
}

} // namespace velmarr
