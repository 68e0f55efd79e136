#pragma once

#include "midi/MidiMapping.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace velmarr::test
{

/** (row, value) or (row, channel) pairs, in edit order. */
using RowValues = std::vector<std::pair<int, int>>;

/** (row, value) of each value edit, expecting every edit in `expectedMode`. */
inline RowValues valuesOf (const std::vector<OutputValueEdit>& edits, OutputValueMode expectedMode)
{
    RowValues result;

    for (const auto& e : edits)
    {
        EXPECT_EQ (e.valueMode, expectedMode) << "row " << e.row;
        result.emplace_back (e.row, e.value);
    }

    return result;
}

/** (row, channel) of each channel edit. */
inline RowValues channelsOf (const std::vector<OutputChannelEdit>& edits)
{
    RowValues result;

    for (const auto& e : edits)
        result.emplace_back (e.row, e.channel);

    return result;
}

} // namespace velmarr::test
