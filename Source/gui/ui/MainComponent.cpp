/*
 * Hosts the translator view, scaled to fit the window, with an update notice that covers it, and
 * starts a delayed version check. The constructor installs the look and feel, adds the view and
 * the still-hidden panel, and schedules the check. The destructor stops the check before the look
 * and feel is removed. Each resized() call builds a fresh scaling transform.
 */
#include "ui/MainComponent.h"

namespace velmarr
{

std::optional<juce::AffineTransform> computeTranslatorViewTransform (int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;

    // The smaller ratio wins, so the whole design fits. For example, a window twice the design
    // width at the design height gets scale 1 and is centred, with half a design width of margin
    // on each side.
    const auto scale = std::min ((float) height / (float) MainComponent::designHeight,
                                 (float) width / (float) MainComponent::designWidth);

    return juce::AffineTransform::scale (scale)
        .translated (((float) width - scale * (float) MainComponent::designWidth) * 0.5f,
                     ((float) height - scale * (float) MainComponent::designHeight) * 0.5f);
}

//==============================================================================
MainComponent::MainComponent (TranslatorSession::Options options)
    : session (std::move (options))
{
    setOpaque (true);
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (translatorView);
    addChildComponent (updatePanel);
    setSize (designWidth, designHeight);

    updatePanel.onDownload = [this] { updateCheck.openDownloadPage(); };

    // The SafePointer makes the delayed call do nothing if the component was deleted within the
    // delay.
    juce::Timer::callAfterDelay (versionCheckDelayMs, [self = juce::Component::SafePointer<MainComponent> (this)] {
        if (auto* target = self.getComponent())
            target->startVersionCheck();
    });
}

MainComponent::~MainComponent()
{
    // Waits for the check to stop before the members it reports into are destroyed.
    updateCheck.cancelAndJoin();
    // Detaches the lookAndFeel member, which is destroyed together with this component.
    setLookAndFeel (nullptr);
}

void MainComponent::startVersionCheck()
{
    // The result callback also goes through a SafePointer, so a result that arrives after the
    // component is gone is dropped.
    updateCheck.start ([self = juce::Component::SafePointer<MainComponent> (this)] (const juce::String& latestVersion) {
        if (auto* target = self.getComponent())
            target->updatePanel.showUpdate (target->updateCheck.getCurrentVersion(), latestVersion);
    });
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (colours::windowBackground);
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    return translatorView.keyPressed (key);
}

void MainComponent::resized()
{
    // A zero or negative size leaves the view's previous transform and bounds in place.
    if (const auto transform = computeTranslatorViewTransform (getWidth(), getHeight()))
    {
        // The transform is cleared first so that the bounds are set in untransformed coordinates.
        // The view always stays at design size, and only the transform changes.
        translatorView.setTransform ({});
        translatorView.setBounds (0, 0, designWidth, designHeight);
        translatorView.setTransform (*transform);
    }

    // The notice covers the whole window, unscaled.
    updatePanel.setBounds (getLocalBounds());
}

} // namespace velmarr
