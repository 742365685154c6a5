#pragma once

namespace quarnel::hw
{

/** The VU meter's scale law: the deflection (0 at the left end of the scale, 1 at its
    right end) of a reading of `db` VU: (10^(db/20) - 0.1) / 1.3125, so -20 reads 0,
    0 reads 0.685714 and +3 reads 1.0000286. */
float vuDeflection (float db) noexcept;

/** A VU needle: a damped spring of natural frequency 2.1 Hz and damping ratio 0.81,
    pulled towards a target deflection and held between its two stops. The same
    needle moves the faceplate's VU meters and the needle meter display. */
struct VuNeedle
{
    static constexpr float stiffness = 174.09982f; // (2 pi 2.1)^2, s^-2
    static constexpr float damping = 21.375397f;   // 2 * 0.81 * 2 pi 2.1, s^-1
    static constexpr float lowStop = -0.03f;
    static constexpr float highStop = 1.08f;
    static constexpr float maxStep = 0.002f; // seconds per integration step
    static constexpr float maxTick = 0.25f;  // longer ticks count as this long

    /** Moves the needle towards `target` over a tick of `dt` seconds (limited to
        0 .. maxTick), in equal steps of at most maxStep so that the path does not
        depend on the tick rate. A tick of 0 takes one step of length 0. */
    void advance (float target, float dt) noexcept;

    float deflection = 0.0f;
    float velocity = 0.0f;
};

} // namespace quarnel::hw
