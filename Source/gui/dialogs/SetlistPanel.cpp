/*
 * Shows the session's setlist in a list box and lets the user add, remove, reorder, open and save
 * songs; each change goes through TranslatorSession, and the panel redraws from the session's
 * setlist. describeSetlistRow, makeSetlistReadout and setlistKeyCommandFor turn a setlist or a key
 * into text or a command, and the list model, key and drag callbacks use them. The panel joins the
 * session's listeners and its list's key listeners in the constructor and leaves both in the
 * destructor. Adding files runs through a replaceable launcher whose default opens an asynchronous
 * file chooser.
 */
#include "dialogs/SetlistPanel.h"

#include "dialogs/AlertBox.h"
#include "look/AppTheme.h"
#include "persistence/PresetFile.h"
#include "view/PanicShortcut.h"

namespace velmarr
{

namespace
{
    // A single-row drag carries this description, and drops are accepted only with it, so the list
    // takes only its own songs.
    const juce::String dragDescription { "velmarr-setlist-song" };
    const juce::String nextSeparator { juce::CharPointer_UTF8 ("  \xe2\x96\xb8  ") }; // a small triangle
}

SetlistRowText describeSetlistRow (const Setlist& setlist, int index, bool currentIsModified)
{
    SetlistRowText row;

    // An index outside the setlist gives a default row.
    if (index < 0 || index >= setlist.size())
        return row;

    const auto& entry = setlist[index];
    row.current = setlist.getCurrent() == index;
    row.missing = entry.isMissing();

    // Unsaved means the entry keeps edits, or it is the current song and the session is modified.
    // Example: index 2 named Intro with kept edits gives "3. Intro *".
    const auto unsaved = entry.hasKeptEdits() || (row.current && currentIsModified);
    row.text = juce::String (index + 1) + ". " + entry.getName() + (unsaved ? " *" : "")
               + (row.missing ? " (missing)" : "");
    row.tooltip = entry.file.getFullPathName();

    // A missing song's tooltip adds its problem; otherwise an unsaved one adds what happens to it
    // at quit.
    if (row.missing)
        row.tooltip << "\n"
                    << entry.problem;
    else if (unsaved)
        row.tooltip << "\nChanged and not saved yet: saved or discarded when Velmarr quits.";

    return row;
}

juce::String makeSetlistReadout (const Setlist& setlist)
{
    if (setlist.isEmpty())
        return {};

    const auto current = setlist.getCurrent();
    // Example: five songs with the second current gives "2/5" and its name; with none current,
    // "-/5". The separator and the next song's name, or "end of the set", follow.
    auto text = current.has_value() ? juce::String (*current + 1) + "/" + juce::String (setlist.size()) + " " + setlist[*current].getName()
                                    : juce::String ("-/") + juce::String (setlist.size());

    if (const auto next = setlist.findNext())
        text << nextSeparator << setlist[*next].getName();
    else
        text << nextSeparator << "end of the set";

    return text;
}

SetlistKeyCommand setlistKeyCommandFor (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();

    // Return, and Delete or Backspace, count only with no modifier at all.
    if (code == juce::KeyPress::returnKey && ! mods.isAnyModifierKeyDown())
        return SetlistKeyCommand::open;

    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && ! mods.isAnyModifierKeyDown())
        return SetlistKeyCommand::remove;

    // Command is Cmd on macOS and Ctrl elsewhere; with Shift or Alt added, Up and Down give no
    // command.
    if (mods.isCommandDown() && ! mods.isShiftDown() && ! mods.isAltDown())
    {
        if (code == juce::KeyPress::upKey)
            return SetlistKeyCommand::moveUp;

        if (code == juce::KeyPress::downKey)
            return SetlistKeyCommand::moveDown;
    }

    return SetlistKeyCommand::none;
}

//==============================================================================
SetlistPanel::SetlistPanel (TranslatorSession& sessionToShow) : session (sessionToShow)
{
    list.setRowHeight (26);
    list.setMultipleSelectionEnabled (true);
    list.setColour (juce::ListBox::backgroundColourId, colours::controlFill);
    list.setColour (juce::ListBox::outlineColourId, colours::controlOutline);
    list.setOutlineThickness (1);
    addAndMakeVisible (list);

    for (auto* button : { &addButton, &removeButton, &upButton, &downButton, &openButton, &saveAllButton, &discardButton })
        addAndMakeVisible (*button);

    saveAllButton.setTooltip ("Write the unsaved changes of the songs marked * to their files");
    discardButton.setTooltip ("Forget the unsaved changes of the songs marked * (not of the song playing)");

    readout.setColour (juce::Label::textColourId, colours::secondaryText);
    addAndMakeVisible (readout);

    addButton.onClick = [this] { addFiles(); };
    removeButton.onClick = [this] { removeSelected(); };
    upButton.onClick = [this] { moveSelected (-1); };
    downButton.onClick = [this] { moveSelected (1); };
    openButton.onClick = [this] { openSelected(); };
    saveAllButton.onClick = [this] { saveAll(); };
    discardButton.onClick = [this] { session.discardKeptEdits(); };

    // Installs the default launcher, so addFiles always has a chooser.
    setFileChooserLauncher ({});
    list.addKeyListener (this);
    session.addListener (this);
    setSize (panelWidth, panelHeight);
    // refresh fills the list first, so the current song's row exists when it is selected.
    refresh();

    if (auto current = session.getSetlist().getCurrent())
        list.selectRow (*current);
}

SetlistPanel::~SetlistPanel()
{
    list.removeKeyListener (this);
    session.removeListener (this);
}

void SetlistPanel::setFileChooserLauncher (FileChooserLauncher launcher)
{
    // A given launcher replaces the default; an empty one installs the default below.
    if (launcher != nullptr)
    {
        chooseFiles = std::move (launcher);
        return;
    }

    // The launch and the result both check a SafePointer, so a panel deleted while the chooser is
    // open gets no call; the chooser lives in a member so it outlasts this call while open.
    chooseFiles = [safe = juce::Component::SafePointer<SetlistPanel> (this)] (std::function<void (std::vector<juce::File>)> done) {
        if (safe == nullptr)
            return;

        safe->chooser = std::make_unique<juce::FileChooser> ("Add presets to the setlist", getDefaultPresetFolder(),
                                                             juce::String ("*") + presetFileExtension + ";*.xml", true);
        safe->chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                        | juce::FileBrowserComponent::canSelectMultipleItems,
                                    [safe, done = std::move (done)] (const juce::FileChooser& chosen) {
                                        // A cancelled chooser gives no results, so done gets an
                                        // empty vector, which addFiles ignores.
                                        std::vector<juce::File> files;

                                        for (const auto& file : chosen.getResults())
                                            files.push_back (file);

                                        if (safe != nullptr)
                                            done (std::move (files));
                                    });
    };
}

void SetlistPanel::refresh()
{
    list.updateContent();
    list.repaint();
    readout.setText (makeSetlistReadout (session.getSetlist()), juce::dontSendNotification);

    const auto any = ! session.getSetlist().isEmpty();
    removeButton.setEnabled (any);
    upButton.setEnabled (any);
    downButton.setEnabled (any);
    openButton.setEnabled (any);
    // Save all and Discard work only while some song keeps edits.
    saveAllButton.setEnabled (session.hasKeptEdits());
    discardButton.setEnabled (session.hasKeptEdits());
}

void SetlistPanel::saveAll()
{
    if (const auto result = session.saveKeptEdits(); result.failed())
        showAlertBox (juce::MessageBoxOptions()
                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                          .withTitle ("Setlist")
                          .withMessage (result.getErrorMessage())
                          .withButton ("OK"));
}

std::optional<int> SetlistPanel::selectedRow() const
{
    const auto row = list.getSelectedRow();
    // getSelectedRow gives the first selected row, -1 for none; -1 and rows past the setlist's end
    // give nothing.
    return row >= 0 && row < session.getSetlist().size() ? std::optional<int> (row) : std::nullopt;
}

void SetlistPanel::addFiles()
{
    chooseFiles ([safe = juce::Component::SafePointer<SetlistPanel> (this)] (std::vector<juce::File> files) {
        if (safe == nullptr || files.empty())
            return;

        // After the selected song, or at the end.
        const auto selected = safe->selectedRow();
        // With no selection, at stays empty and the files go to the end.
        const auto at = selected.has_value() ? std::optional<int> (*selected + 1) : std::nullopt;
        const auto count = (int) files.size();
        safe->session.addToSetlist (files, at);

        // Example: four songs, none selected, two files added: the setlist holds six and rows 4
        // and 5 are selected; with row 1 selected the files go in at 2 and rows 2 and 3 are
        // selected.
        const auto first = at.value_or (safe->session.getSetlist().size() - count);
        safe->list.deselectAllRows();
        safe->list.selectRangeOfRows (first, first + count - 1);
    });
}

void SetlistPanel::removeSelected()
{
    const auto rows = list.getSelectedRows();
    std::vector<int> indices;

    // SparseSet gives indices in ascending order, so front is the lowest selected row.
    for (int i = 0; i < rows.size(); ++i)
        indices.push_back (rows[i]);

    if (indices.empty())
        return;

    const auto first = indices.front();
    session.removeFromSetlist (indices);
    // The selection moves to the first removed place, or to the new last song: five songs, rows 3
    // and 4 removed, leave three, and row 2 is selected.
    list.selectRow (juce::jmin (first, session.getSetlist().size() - 1));
}

void SetlistPanel::moveSelected (int step)
{
    // Only the first selected row moves; when moveInSetlist returns false the selection stays
    // where it is.
    if (const auto row = selectedRow(); row.has_value() && session.moveInSetlist (*row, *row + step))
        list.selectRow (*row + step);
}

void SetlistPanel::openSelected()
{
    if (const auto row = selectedRow())
        session.switchToSong (*row);
}

void SetlistPanel::dropSongAt (int from, int insertionIndex)
{
    // The insertion index counts the places between songs; the song leaves its own place first.
    const auto to = juce::jlimit (0, session.getSetlist().size() - 1, insertionIndex > from ? insertionIndex - 1 : insertionIndex);

    // Example: five songs, song 1 dropped at insertion index 4, before song 4, goes to 3; song 3
    // dropped at 0 goes to 0; index 5, past the end, becomes 4.
    if (session.moveInSetlist (from, to))
        list.selectRow (to);
}

bool SetlistPanel::keyPressed (const juce::KeyPress& key)
{
    switch (setlistKeyCommandFor (key))
    {
        case SetlistKeyCommand::open: openSelected(); return true;
        case SetlistKeyCommand::remove: removeSelected(); return true;
        case SetlistKeyCommand::moveUp: moveSelected (-1); return true;
        case SetlistKeyCommand::moveDown: moveSelected (1); return true;
        case SetlistKeyCommand::none: break;
    }

    // Keys that name no setlist command can still trigger the Panic shortcut.
    return panicShortcut::handleKey (key);
}

bool SetlistPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto command = setlistKeyCommandFor (key);
    // As the list's key listener it takes only the move commands; other keys stay with the list,
    // which answers Return and Delete through returnKeyPressed and deleteKeyPressed.
    return (command == SetlistKeyCommand::moveUp || command == SetlistKeyCommand::moveDown) && keyPressed (key);
}

void SetlistPanel::resized()
{
    auto area = getLocalBounds().reduced (12);
    // Readout along the bottom, a 128-pixel button column on the right, the list in the rest.
    readout.setBounds (area.removeFromBottom (24));
    area.removeFromBottom (6);
    auto buttons = area.removeFromRight (128);
    area.removeFromRight (10);
    list.setBounds (area);

    for (auto* button : { &addButton, &removeButton, &upButton, &downButton, &openButton })
    {
        button->setBounds (buttons.removeFromTop (28));
        buttons.removeFromTop (8);
    }

    // Save all and Discard stack up from the column's bottom, apart from the five buttons at its
    // top.
    discardButton.setBounds (buttons.removeFromBottom (28));
    buttons.removeFromBottom (8);
    saveAllButton.setBounds (buttons.removeFromBottom (28));
}

void SetlistPanel::paint (juce::Graphics& g)
{
    g.fillAll (colours::windowBackground);
}

int SetlistPanel::getNumRows()
{
    return session.getSetlist().size();
}

void SetlistPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto shown = describeSetlistRow (session.getSetlist(), row, session.isModified());

    if (selected)
        g.fillAll (colours::menuHighlight);

    // The current song gets a 4-pixel accent bar at the left edge.
    if (shown.current)
    {
        g.setColour (colours::accent);
        g.fillRect (0, 0, 4, height);
    }

    // A missing song takes the warning colour over everything; the current one is in text colour
    // and bold.
    g.setColour (shown.missing ? colours::warning : (shown.current ? colours::text : colours::secondaryText.brighter (0.3f)));
    g.setFont (juce::FontOptions (14.0f, shown.current ? juce::Font::bold : juce::Font::plain));
    g.drawText (shown.text, 12, 0, width - 16, height, juce::Justification::centredLeft, true);
}

void SetlistPanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    session.switchToSong (row);
}

void SetlistPanel::returnKeyPressed (int row)
{
    session.switchToSong (row);
}

void SetlistPanel::deleteKeyPressed (int)
{
    removeSelected();
}

juce::var SetlistPanel::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // Only a single selected row can be dragged; with several, the empty var starts no drag.
    return rows.size() == 1 ? juce::var (dragDescription) : juce::var();
}

juce::String SetlistPanel::getTooltipForRow (int row)
{
    return describeSetlistRow (session.getSetlist(), row, session.isModified()).tooltip;
}

bool SetlistPanel::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description == juce::var (dragDescription);
}

void SetlistPanel::itemDropped (const SourceDetails& details)
{
    // A drag starts only with one row selected, so the selected row is the dragged song.
    const auto from = list.getSelectedRow();
    // The drop position is in the panel's coordinates; the list needs its own to find the gap.
    const auto position = list.getLocalPoint (this, details.localPosition);

    if (from >= 0)
        dropSongAt (from, list.getInsertionIndexForPosition (position.x, position.y));
}

//==============================================================================
void setUpSetlistDialog (juce::DialogWindow::LaunchOptions& options, TranslatorSession& session)
{
    options.dialogTitle = "Setlist";
    options.dialogBackgroundColour = colours::windowBackground;
    // The dialog takes ownership of the panel.
    options.content.setOwned (new SetlistPanel (session));
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
}

} // namespace velmarr
