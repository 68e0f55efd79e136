#pragma once

// File > Setlist…: the songs of the set, in order, edited with the mouse and
// the keys. The list and its rules are the session's; the panel shows them.

#include "session/TranslatorSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace velmarr
{

/** How one song of the setlist is shown. */
struct SetlistRowText
{
    juce::String text;    // "3. Song name", with a mark for unsaved changes
    juce::String tooltip; // the file, and why it is missing
    bool current = false;
    bool missing = false;
};

SetlistRowText describeSetlistRow (const Setlist&, int index, bool currentIsModified);

/** The readout of where the set stands: "3/12 Song name  >  Next song", or
    empty without a setlist.
*/
juce::String makeSetlistReadout (const Setlist&);

/** What a key does in the setlist's list. */
enum class SetlistKeyCommand
{
    none,
    open,     // Return
    remove,   // Delete, Backspace
    moveUp,   // Ctrl+Up
    moveDown, // Ctrl+Down
};

SetlistKeyCommand setlistKeyCommandFor (const juce::KeyPress&);

/** The list of songs with Add, Remove, Up, Down and Open. A double click or
    Return opens the selected song (plays it); dragging a song moves it.
*/
class SetlistPanel final : public juce::Component,
                           public juce::DragAndDropContainer,
                           public juce::DragAndDropTarget,
                           private juce::ListBoxModel,
                           private juce::KeyListener,
                           private TranslatorSession::Listener
{
public:
    static constexpr int panelWidth = 460;
    static constexpr int panelHeight = 380;

    /** Asks for preset files to add; calls back with them (none: cancelled). */
    using FileChooserLauncher = std::function<void (std::function<void (std::vector<juce::File>)>)>;

    /** The session must outlive the panel. */
    explicit SetlistPanel (TranslatorSession&);
    ~SetlistPanel() override;

    void setFileChooserLauncher (FileChooserLauncher);

    /** Reads the setlist again into the list. */
    void refresh();

    /** The commands of the buttons and keys, on the selected songs. */
    void addFiles();
    void removeSelected();
    void moveSelected (int step);
    void openSelected();

    /** Writes every song's unsaved changes to its file; a failure is shown. */
    void saveAll();

    /** Moves the song to a place of the list, as a drag does. */
    void dropSongAt (int from, int insertionIndex);

    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void paint (juce::Graphics&) override;

    juce::ListBox list { "Setlist", this };
    juce::TextButton addButton { juce::String (juce::CharPointer_UTF8 ("Add\xe2\x80\xa6")) };
    juce::TextButton removeButton { "Remove" };
    juce::TextButton upButton { "Up" };
    juce::TextButton downButton { "Down" };
    juce::TextButton openButton { "Play" };
    juce::TextButton saveAllButton { "Save all" };
    juce::TextButton discardButton { "Discard changes" };
    juce::Label readout;

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;
    void deleteKeyPressed (int row) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;
    juce::String getTooltipForRow (int row) override;

    /** Ctrl+Up and Ctrl+Down reach the list before it moves its selection with them. */
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    void setlistChanged() override { refresh(); }
    void sessionStateChanged() override { refresh(); }

    std::optional<int> selectedRow() const;

    TranslatorSession& session;
    FileChooserLauncher chooseFiles;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::TooltipWindow tooltips { this, 500 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetlistPanel)
};

/** Fills in the Setlist dialog around a panel on the session. */
void setUpSetlistDialog (juce::DialogWindow::LaunchOptions&, TranslatorSession&);

} // namespace velmarr
