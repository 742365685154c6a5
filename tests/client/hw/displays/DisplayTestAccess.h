#pragma once

#include "client/hw/displays/HwEqCurveDisplay.h"
#include "client/hw/displays/HwLevelDisplays.h"

/** The display tests' hooks into the displays' state: what a display keeps from its
    feeds and its setup, read (and, for a fixture, set) without a feed or a pane. */
struct quarnel::hw::EqCurveDisplay::TestAccess
{
    static auto& preNow (EqCurveDisplay& d) { return d.preNow; }
    static auto& postNow (EqCurveDisplay& d) { return d.postNow; }
    static auto& preHeld (EqCurveDisplay& d) { return d.preHeld; }
    static auto& postHeld (EqCurveDisplay& d) { return d.postHeld; }
    static double sampleRate (const EqCurveDisplay& d) { return d.sampleRate; }
    static bool hasSpectrum (const EqCurveDisplay& d) { return d.hasSpectrum; }
    static auto& measured (EqCurveDisplay& d) { return d.measured; }
    static const auto& bands (const EqCurveDisplay& d) { return d.bands; }
    static float rangeDb (const EqCurveDisplay& d) { return d.rangeDb; }
    static const auto& bandLookup (const EqCurveDisplay& d) { return d.bandLookup; }
    static int activeBand (const EqCurveDisplay& d) { return d.activeBand; }
};

struct quarnel::hw::ReadoutsDisplay::TestAccess
{
    static auto& lines (ReadoutsDisplay& d) { return d.lines; }
    static float grNow (const ReadoutsDisplay& d) { return d.grNow; }
    static float grPeak (const ReadoutsDisplay& d) { return d.grPeak; }
    static const auto& levelDb (const ReadoutsDisplay& d) { return d.levelDb; }
};

namespace quarnel::hw::test
{
using EqAccess = EqCurveDisplay::TestAccess;
using ReadoutsAccess = ReadoutsDisplay::TestAccess;
} // namespace quarnel::hw::test
