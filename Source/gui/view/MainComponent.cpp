/*
 * Hosts the translator view at its fixed design size and scales it to fit the window, with the
 * update notice laid unscaled over the whole area. The component keeps one listener on its
 * top-level window. On hierarchy, visibility, pointer and title changes, followWindow copies the
 * view's title to the enclosing DocumentWindow and creates or drops the tooltip window. The
 * version check starts after versionCheckDelayMs through a SafePointer, so a component deleted
 * before then never starts it.
 */
#include "view/MainComponent.h"

namespace velmarr
{

std::optional<juce::AffineTransform> computeTranslatorViewTransform (int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;

    // Uses a uniform scale set by the tighter axis and centres the slack. For a design of 1000 x
    // 500, a 1500 x 1500 window gives scale min(3, 1.5) = 1.5. The offsets are then (0, 375).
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
    // Added hidden; the update callback shows it.
    addChildComponent (updatePanel);
    setSize (designWidth, designHeight);

    updatePanel.onDownload = [this] { updateCheck.openDownloadPage(); };
    translatorView.onWindowTitleChanged = [this] (const juce::String&) { followWindow(); };
    // Listening to every child means mouseEnter and mouseExit arrive from any part of the content.
    addMouseListener (this, true); // the pointer coming and going over any part

    juce::Timer::callAfterDelay (versionCheckDelayMs, [self = juce::Component::SafePointer<MainComponent> (this)] {
        if (auto* target = self.getComponent())
            target->startVersionCheck();
    });
}

MainComponent::~MainComponent()
{
    if (watchedWindow != nullptr)
        watchedWindow->removeComponentListener (this);

    // The tooltip window goes first, then the update check is cancelled and joined. The
    // look-and-feel is cleared before the member that holds it is destroyed.
    tooltipWindow.reset();
    updateCheck.cancelAndJoin();
    setLookAndFeel (nullptr);
}

void MainComponent::startVersionCheck()
{
    // The answer may come after the component is gone; the SafePointer then turns it into a no-op.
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

void MainComponent::parentHierarchyChanged()
{
    auto* window = getTopLevelComponent();

    // The listener moves only when the top-level window changes, but followWindow runs on every
    // call.
    if (window != watchedWindow.getComponent())
    {
        if (watchedWindow != nullptr)
            watchedWindow->removeComponentListener (this);

        // Without a parent, the top-level component is this component itself, which is never
        // watched.
        watchedWindow = window != this ? window : nullptr;

        if (watchedWindow != nullptr)
            watchedWindow->addComponentListener (this);
    }

    followWindow();
}

void MainComponent::visibilityChanged() { followWindow(); }
void MainComponent::componentVisibilityChanged (juce::Component&) { followWindow(); }

void MainComponent::componentBeingDeleted (juce::Component& component)
{
    // Forgets the deleted window, so neither the destructor nor a later hierarchy change touches
    // it.
    component.removeComponentListener (this);
    watchedWindow = nullptr;
}

void MainComponent::followWindow()
{
    // The title goes only to a DocumentWindow ancestor; elsewhere nothing is renamed.
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setName (translatorView.getWindowTitle());

    const auto wantsTooltips = isShowing() && pointerInside;

    // 600 is the delay in milliseconds before a tip appears.
    if (wantsTooltips && tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 600);
    else if (! wantsTooltips && tooltipWindow != nullptr)
        tooltipWindow.reset();
}

void MainComponent::mouseEnter (const juce::MouseEvent&)
{
    pointerInside = true;
    followWindow();
}

void MainComponent::mouseExit (const juce::MouseEvent&)
{
    // Leaving one part for another is an exit too: whether the pointer left the
    // whole content is known once the framework has moved it on.
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<MainComponent> (this)] {
        if (auto* main = self.getComponent())
        {
            // isMouseOver(true) counts children, so moving onto a child keeps pointerInside true.
            main->pointerInside = main->isMouseOver (true);
            main->followWindow();
        }
    });
}

void MainComponent::resized()
{
    if (const auto transform = computeTranslatorViewTransform (getWidth(), getHeight()))
    {
        // The transform is cleared so the bounds are set in unscaled coordinates, then applied
        // again. With an empty size the view keeps its last transform.
        translatorView.setTransform ({});
        translatorView.setBounds (0, 0, designWidth, designHeight);
        translatorView.setTransform (*transform);
    }

    // The notice covers the whole window, unscaled.
    updatePanel.setBounds (getLocalBounds());
}

} // namespace velmarr
