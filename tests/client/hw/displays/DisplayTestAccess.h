#pragma once

#include "client/hw/displays/HwEqCurveDisplay.h"
#include "client/hw/displays/HwHarmonicsDisplay.h"
#include "client/hw/displays/HwLevelDisplays.h"
#include "client/hw/displays/HwNeedleDisplay.h"
#include "client/hw/displays/HwSineCaptureDisplays.h"
#include "client/hw/displays/HwStereoScopeDisplay.h"
#include "client/hw/displays/HwTransferDisplay.h"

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

struct quarnel::hw::GrHistoryDisplay::TestAccess
{
    static auto& grHistory (GrHistoryDisplay& d) { return d.grHistory; }
    static auto& inHistory (GrHistoryDisplay& d) { return d.inHistory; }
    static auto& outHistory (GrHistoryDisplay& d) { return d.outHistory; }
    static auto& writeIndex (GrHistoryDisplay& d) { return d.writeIndex; }
    static auto& rangeDb (GrHistoryDisplay& d) { return d.rangeDb; }
    static auto& fixedRangeDb (GrHistoryDisplay& d) { return d.fixedRangeDb; }
};

struct quarnel::hw::EnvelopeDisplay::TestAccess
{
    static auto& inPeakDb (EnvelopeDisplay& d) { return d.inPeakDb; }
    static auto& outPeakDb (EnvelopeDisplay& d) { return d.outPeakDb; }
    static auto& writeIndex (EnvelopeDisplay& d) { return d.writeIndex; }
    static auto& thresholdDb (EnvelopeDisplay& d) { return d.thresholdDb; }
    static auto& hasThreshold (EnvelopeDisplay& d) { return d.hasThreshold; }
};

struct quarnel::hw::TransferDisplay::TestAccess
{
    static auto& livePoints (TransferDisplay& d) { return d.livePoints; }
    static auto& liveIndex (TransferDisplay& d) { return d.liveIndex; }
    static auto& liveCount (TransferDisplay& d) { return d.liveCount; }
    static auto& measured (TransferDisplay& d) { return d.measured; }
};

struct quarnel::hw::StereoScopeDisplay::TestAccess
{
    static auto& midSamples (StereoScopeDisplay& d) { return d.midSamples; }
    static auto& sideSamples (StereoScopeDisplay& d) { return d.sideSamples; }
    static auto& correlation (StereoScopeDisplay& d) { return d.correlation; }
    static auto& peak (StereoScopeDisplay& d) { return d.peak; }
    static auto& hasData (StereoScopeDisplay& d) { return d.hasData; }
};

struct quarnel::hw::HarmonicsDisplay::TestAccess
{
    static auto& spectrumDb (HarmonicsDisplay& d) { return d.spectrumDb; }
    static auto& harmonicDb (HarmonicsDisplay& d) { return d.harmonicDb; }
    static auto& sampleRate (HarmonicsDisplay& d) { return d.sampleRate; }
    static auto& fundamentalHz (HarmonicsDisplay& d) { return d.fundamentalHz; }
};

struct quarnel::hw::NeedleDisplay::TestAccess
{
    static auto& defaultMode (NeedleDisplay& d) { return d.defaultMode; }
    static auto& needle (NeedleDisplay& d) { return d.needle; }
};

struct quarnel::hw::SineCaptureDisplay::TestAccess
{
    static auto& capture (SineCaptureDisplay& d) { return d.capture; }
    static auto& liveLevel (SineCaptureDisplay& d) { return d.liveLevel; }
};

namespace quarnel::hw::test
{
using EqAccess = EqCurveDisplay::TestAccess;
using ReadoutsAccess = ReadoutsDisplay::TestAccess;
using GrHistoryAccess = GrHistoryDisplay::TestAccess;
using EnvelopeAccess = EnvelopeDisplay::TestAccess;
using TransferAccess = TransferDisplay::TestAccess;
using ScopeAccess = StereoScopeDisplay::TestAccess;
using HarmonicsAccess = HarmonicsDisplay::TestAccess;
using NeedleAccess = NeedleDisplay::TestAccess;
using SineCaptureAccess = SineCaptureDisplay::TestAccess;
} // namespace quarnel::hw::test
