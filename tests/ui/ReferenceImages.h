#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarr::test
{

/** Paints the component and its children into a new ARGB image of its size
    (times scale), without a window.
*/
juce::Image renderComponent (juce::Component& component, float scale = 1.0f);

/** Compares a render with the reviewed picture tests/ui/reference/NAME.png.

    The render is always written to the build's pictures folder (NAME.png), so
    that every picture can be looked at after a test run. Each channel of each
    pixel may differ by a small tolerance (font rasterising differs slightly
    between machines); the result names how many pixels differ and by how much.

    With VELMARR_UPDATE_REFERENCES=1 in the environment the reference is
    rewritten from the render: review the new picture before committing it.
*/
::testing::AssertionResult matchesReference (const juce::Image& render, const juce::String& name);

} // namespace velmarr::test
