#pragma once

#include "client/hw/HwTaps.h"
#include "client/hw/face/HwUiFeed.h"

#include <cmath>
#include <functional>
#include <vector>

namespace quarnel::hw::test
{

/** A meter frame of one block. */
inline MeterFrame frameOf (float inPeak, float outPeak, float inMs, float outMs, float grDb, int n, bool bypassed = false)
{
    MeterFrame f;
    f.inPeak = inPeak;
    f.outPeak = outPeak;
    f.inMeanSquare = inMs;
    f.outMeanSquare = outMs;
    f.grDb = grDb;
    f.numSamples = n;
    f.bypassed = bypassed;
    return f;
}

/** Builds the UiFeed of one editor tick: meter frames and the three sample windows. */
struct FeedBuilder
{
    std::vector<MeterFrame> frames;
    std::vector<float> inMid, outMid, outSide;
    double sampleRate = 48000.0;
    float dt = 1.0f / 30.0f;
    int newSamples = 0;

    /** A frame of n samples with the given levels. */
    FeedBuilder& frame (float inMs, float outMs, float grDb = 0.0f, int n = 512, bool bypassed = false,
                        float inPeak = 0.0f, float outPeak = 0.0f, float thresholdDb = 0.0f)
    {
        auto f = frameOf (inPeak, outPeak, inMs, outMs, grDb, n, bypassed);
        f.thresholdDb = thresholdDb;
        frames.push_back (f);
        return *this;
    }

    /** Windows of a length from the stereo signal (left, right) of sample index i; the
        input window carries the same mid as the output unless inFn is given. */
    FeedBuilder& windows (int length, std::function<std::pair<float, float> (int)> fn,
                          std::function<float (int)> inFn = {}, int fresh = 1600)
    {
        inMid.assign ((size_t) length, 0.0f);
        outMid.assign ((size_t) length, 0.0f);
        outSide.assign ((size_t) length, 0.0f);

        for (int i = 0; i < length; ++i)
        {
            const auto [l, r] = fn (i);
            outMid[(size_t) i] = (l + r) * 0.5f;
            outSide[(size_t) i] = (l - r) * 0.5f;
            inMid[(size_t) i] = inFn ? inFn (i) : outMid[(size_t) i];
        }

        newSamples = fresh;
        return *this;
    }

    /** A mono sine of an amplitude and frequency in both channels. */
    FeedBuilder& sine (int length, float amplitude, double hz, int fresh = 1600)
    {
        const double rate = sampleRate;
        return windows (
            length, [=] (int i) {
                const auto v = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
                return std::pair<float, float> { v, v };
            },
            {}, fresh);
    }

    UiFeed feed() const
    {
        UiFeed f;
        f.frames = frames.empty() ? nullptr : frames.data();
        f.count = (int) frames.size();
        f.sampleRate = sampleRate;
        f.dt = dt;
        f.inMid = inMid.empty() ? nullptr : inMid.data();
        f.outMid = outMid.empty() ? nullptr : outMid.data();
        f.outSide = outSide.empty() ? nullptr : outSide.data();
        f.windowLength = (int) outMid.size();
        f.newSamples = newSamples;
        return f;
    }
};

} // namespace quarnel::hw::test
