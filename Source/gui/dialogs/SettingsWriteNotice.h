#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmarr
{

/** A quiet card that says Velmarr cannot save its settings: where and why, and
    what that means for the user's changes. Its "×" hides it (and calls
    onDismiss); the owner decides when it shows again.
*/
class SettingsWriteNotice final : public juce::Component
{
public:
    static constexpr int noticeWidth = 640;
    static constexpr int noticeHeight = 74;

    SettingsWriteNotice();

    /** Sets the folder and the reason, and shows the card. */
    void showProblem (const juce::File& folder, const juce::String& reason);

    /** "<folder>: <reason>", the folder shortened at its start (where the path
        is least telling) with "..." until the text fits the width in the font.
    */
    static juce::String fitWhereText (const juce::String& folder, const juce::String& reason,
                                      const juce::Font&, float width);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label titleLabel;
    juce::Label whereLabel;
    juce::Label adviceLabel;
    juce::ShapeButton dismissButton;

    /** Called after the "×" hid the card. */
    std::function<void()> onDismiss;

private:
    void updateWhereText();

    juce::File folder;
    juce::String reason;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWriteNotice)
};

} // namespace velmarr
