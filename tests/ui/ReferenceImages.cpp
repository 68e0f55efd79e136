/*
 * Renders components off screen and compares each render with a reviewed PNG of the same name.
 * renderComponent paints into a software ARGB image; matchesReference first saves that render to
 * the pictures folder, then either overwrites the reference (update mode) or loads it and counts
 * pixels whose worst channel differs by more than the tolerance. The two unnamed helpers serve
 * only matchesReference: one writes PNGs, the other measures how far two colours differ.
 */
#include "ReferenceImages.h"

namespace velmarr::test
{

namespace
{
    // A pixel counts as differing only when some channel is off by more than this, e.g. 30 fails
    // while 24 passes.
    constexpr int channelTolerance = 24;           // out of 255, per channel
    // With 100 x 50 pixels, 5000 × 0.002 gives 10 allowed; under 500 pixels the truncation to int
    // allows none.
    constexpr double maxDifferingFraction = 0.002; // pixels allowed beyond the tolerance

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        // FileOutputStream writes after any existing content, so an old picture is deleted first
        // rather than having the new PNG appended to it.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    int channelDifference (juce::Colour a, juce::Colour b)
    {
        // Worst of the four channels, alpha included: red off by 30 with the rest equal gives 30.
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
    }
} // namespace

juce::Image renderComponent (juce::Component& component, float scale)
{
    const auto width = juce::roundToInt ((float) component.getWidth() * scale);
    const auto height = juce::roundToInt ((float) component.getHeight() * scale);
    // A zero-sized component still gets a 1 x 1 image, since an image needs positive sides; at
    // scale 2 a 100 x 40 component gives 200 x 80.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true, juce::SoftwareImageType());

    juce::Graphics g (image);
    // The component paints in its own coordinates; the transform enlarges that drawing to the
    // image's scaled size.
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

::testing::AssertionResult matchesReference (const juce::Image& render, const juce::String& name)
{
    const auto fileName = name + ".png";
    const auto picture = juce::File (VELMARR_PICTURE_DIR).getChildFile (fileName);
    const auto reference = juce::File (VELMARR_REFERENCE_IMAGE_DIR).getChildFile (fileName);

    // The render is saved before any other check, so every outcome, failures included, leaves a
    // picture to inspect.
    if (! writePng (render, picture))
        return ::testing::AssertionFailure() << "cannot write " << picture.getFullPathName();

    // Update mode copies the render over the reference and passes without comparing.
    if (juce::SystemStats::getEnvironmentVariable ("VELMARR_UPDATE_REFERENCES", {}) == "1")
    {
        if (! writePng (render, reference))
            return ::testing::AssertionFailure() << "cannot write " << reference.getFullPathName();

        return ::testing::AssertionSuccess();
    }

    if (! reference.existsAsFile())
        return ::testing::AssertionFailure() << "no reference picture " << reference.getFullPathName()
                                             << "; review " << picture.getFullPathName()
                                             << " and rerun with VELMARR_UPDATE_REFERENCES=1";

    const auto expected = juce::ImageFileFormat::loadFrom (reference);

    if (! expected.isValid())
        return ::testing::AssertionFailure() << "cannot read " << reference.getFullPathName();

    // Sizes must match before the pixel loop, which reads the reference at the render's
    // coordinates.
    if (expected.getBounds() != render.getBounds())
        return ::testing::AssertionFailure() << name << ": size " << render.getWidth() << " x " << render.getHeight()
                                             << ", reference " << expected.getWidth() << " x " << expected.getHeight()
                                             << "; new picture: " << picture.getFullPathName();

    int differing = 0, worst = 0;

    for (int y = 0; y < render.getHeight(); ++y)
    {
        for (int x = 0; x < render.getWidth(); ++x)
        {
            const auto difference = channelDifference (render.getPixelAt (x, y), expected.getPixelAt (x, y));
            // The worst difference is kept only for the failure message.
            worst = juce::jmax (worst, difference);

            if (difference > channelTolerance)
                ++differing;
        }
    }

    const auto allowed = (int) (maxDifferingFraction * render.getWidth() * render.getHeight());

    if (differing > allowed)
        return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ from the reference by more than "
                                             << channelTolerance << " (at most " << allowed << " may; worst " << worst
                                             << "); new picture: " << picture.getFullPathName();

    return ::testing::AssertionSuccess();
}

} // namespace velmarr::test
