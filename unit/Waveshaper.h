#pragma once

namespace kestrune {

// The output waveshaper: a gentle cubic, y = (0.0013592149·e² + 1.0000949·e)
// - 0.00018474652·e³, whose input e is clamped to the cubic's two turning
// points (-40.0971 and 45.001892), so the curve is monotonic and its output
// bounded to about [-26.0055, 30.9217]. A non-finite input gives 0, so a NaN
// reaching the output stage can't turn into a large DC offset.
struct Waveshaper
{
    static constexpr float kLow = -40.0971f;
    static constexpr float kHigh = 45.001892f;
    static constexpr float kSlope = 1.0000949f;

    float process(float x) const noexcept;

    // x[i] = process(x[i])·gain for n samples in place, four at a time. Every
    // sample must be finite (the clamp then does all process() does).
    void processBlock(float* x, int n, float gain) const noexcept;

    // The same with a gain per sample: x[i] = process(x[i])·gains[i].
    void processBlock(float* x, int n, const float* gains) const noexcept;
};

} // namespace kestrune
