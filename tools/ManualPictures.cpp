// velmarr_manual_pictures [folder]
//
// Renders the pictures of Velmarr's components that the user manual shows into
// `folder` (default: the current directory), at twice the design size so they stay
// sharp in print. Run it from the repository as
//     build/tools/velmarr_manual_pictures docs/images
// and rebuild the manual. Exit status 0 when every picture was written.

#include "dialogs/SettingsWriteNotice.h"
#include "dialogs/VelmarrUpdateAvailablePanel.h"
#include "look/AppTheme.h"
#include "look/EmbeddedFonts.h"
#include "look/VelmarrLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
using namespace velmarr;

constexpr float pictureScale = 2.0f;
constexpr int designWidth = velmarr::designSize::width, designHeight = velmarr::designSize::height;

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
    {
        std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }

    std::printf ("wrote %s (%d x %d)\n", file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    return true;
}

/** Paints `content` (laid out at the design size) at the picture scale and returns
    the part `area` (in design pixels) of it.
*/
juce::Image renderArea (juce::Component& content, juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) area.getWidth() * pictureScale),
                       juce::roundToInt ((float) area.getHeight() * pictureScale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY())
                        .scaled (pictureScale));
    content.paintEntireComponent (g, true);
    return image;
}

/** The main window's background at the design size, in Velmarr's look. */
struct PictureWindow final : juce::Component
{
    PictureWindow()
    {
        setLookAndFeel (&lookAndFeel);
        setSize (designWidth, designHeight);
    }

    ~PictureWindow() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (colours::windowBackground); }

    VelmarrLookAndFeel lookAndFeel;
};

/** The update notice as it covers the main window, cropped to its card. */
bool renderUpdateNotice (const juce::File& folder)
{
    PictureWindow window;

    velmarr::VelmarrUpdateAvailablePanel panel;
    window.addChildComponent (panel);
    panel.setBounds (window.getLocalBounds());
    panel.showUpdate ("1.1.0", "1.2.0");

    const auto card = juce::Rectangle<int> (panel.getCardOrigin().x, panel.getCardOrigin().y,
                                            velmarr::VelmarrUpdateAvailablePanel::cardWidth,
                                            velmarr::VelmarrUpdateAvailablePanel::cardHeight);
    const auto ok = writePng (renderArea (window, card.expanded (24)), folder.getChildFile ("update-available.png"));
    return ok;
}

/** The notice that the settings cannot be saved, on the window's background. */
bool renderSettingsNotice (const juce::File& folder)
{
    PictureWindow window;

    SettingsWriteNotice notice;
    window.addChildComponent (notice);
    const juce::Rectangle<int> card (24, 24, SettingsWriteNotice::noticeWidth, SettingsWriteNotice::noticeHeight);
    notice.setBounds (card);
    notice.showProblem (juce::File ("/home/alex/.config/Orvane/Velmarr"), "Permission denied");

    const auto ok = writePng (renderArea (window, card.expanded (16)), folder.getChildFile ("settings-notice.png"));
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    EmbeddedFonts fonts;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : ".");

    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "could not create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto updateNotice = renderUpdateNotice (folder);
    const auto settingsNotice = renderSettingsNotice (folder);
    return updateNotice && settingsNotice ? 0 : 1;
}
