#include "client/hw/HwParamLayout.h"

#include "client/hw/HwFloatParameter.h"
#include "client/hw/HwIds.h"
#include "client/hw/HwPointSegment.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace quarnel::hw
{

float lawToPlain (const LawPoints& law, float x) noexcept
{
    const size_t n = law.size();

    if (n == 0)
        return 0.0f;

    if (n == 1)
        return law[0].second;

    if (! std::isfinite (x))
        x = 0.0f;

    x = juce::jlimit (0.0f, 1.0f, x);
    const size_t j = segmentOf (law, x);
    const float p0 = law[j - 1].first, p1 = law[j].first;
    float t = p1 > p0 ? (x - p0) / (p1 - p0) : 0.0f;
    t = juce::jlimit (0.0f, 1.0f, t);

    const float v0 = law[j - 1].second, v1 = law[j].second;
    return v0 + (v1 - v0) * t;
}

namespace
{
    // Whether v lies beyond a plain value in the law's direction (rising or
    // falling from its first point to its last); NaN passes none.
    struct LawDirection
    {
        bool rising;
        bool passes (float v, float point) const noexcept { return rising ? v > point : v < point; }
    };

    LawDirection directionOf (const LawPoints& law) noexcept
    {
        return { law.back().second >= law.front().second };
    }

    // The position of v on the segment from point i - 1 to point i.
    float positionOnSegment (const LawPoints& law, size_t i, float v) noexcept
    {
        const float v0 = law[i - 1].second, v1 = law[i].second;
        const float p0 = law[i - 1].first, p1 = law[i].first;

        if (v1 == v0)
            return p0;

        return p0 + (p1 - p0) * (v - v0) / (v1 - v0);
    }

    // Plain value to normalised position: the first point's position up to it,
    // the last one's beyond the last point, else the position on the segment
    // ending at the first point from 1 on that v does not pass, which
    // firstNotPassed finds (the law's size when v passes every point).
    template <typename Find>
    float lawInverse (const LawPoints& law, float v, Find firstNotPassed) noexcept
    {
        const size_t n = law.size();

        if (n == 0)
            return 0.0f;

        const auto direction = directionOf (law);

        if (! direction.passes (v, law[0].second))
            return law[0].first;

        const size_t i = firstNotPassed (direction);
        return i >= n ? law[n - 1].first : positionOnSegment (law, i, v);
    }
} // namespace

float lawToNormalised (const LawPoints& law, float v) noexcept
{
    // The walk along the points.
    return lawInverse (law, v, [&law, v] (LawDirection direction) {
        size_t i = 1;

        while (i < law.size() && direction.passes (v, law[i].second))
            ++i;

        return i;
    });
}

bool lawRunsOneWay (const LawPoints& law) noexcept
{
    const size_t n = law.size();

    if (n == 0)
        return true;

    const bool rising = directionOf (law).rising;

    for (size_t i = 1; i < n; ++i)
    {
        const float a = law[i - 1].second, b = law[i].second;

        if (! (rising ? a <= b : a >= b))
            return false;
    }

    return true;
}

float lawToNormalisedOneWay (const LawPoints& law, float v) noexcept
{
    // The first point from 1 on that v does not pass, as the walk in
    // lawToNormalised finds it: along a one-way law, v passes every point
    // before that one and none after it.
    return lawInverse (law, v, [&law, v] (LawDirection direction) {
        size_t lo = 1, hi = law.size();

        while (lo < hi)
        {
            const size_t mid = lo + (hi - lo) / 2;

            if (direction.passes (v, law[mid].second))
                lo = mid + 1;
            else
                hi = mid;
        }

        return lo;
    });
}

LawInverse::LawInverse (LawPoints points)
    : law (std::move (points)), oneWay (lawRunsOneWay (law)),
      lo (law.empty() ? 0.0f : std::min (law.front().second, law.back().second)),
      hi (law.empty() ? 0.0f : std::max (law.front().second, law.back().second))
{
}

namespace
{
    std::uint64_t bitsOf (float f) noexcept
    {
        std::uint32_t b;
        std::memcpy (&b, &f, sizeof b);
        return b;
    }

    // A range's conversion that keeps its last argument and result by their bits in one
    // atomic word (the audio thread and the message thread both convert, and a range's
    // copies share it); the same argument by its bits gets the same result without the
    // conversion. The word starts with the conversion of first.
    template <typename Convert>
    auto keepingLast (Convert convert, float first)
    {
        static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
        const auto memo = std::make_shared<std::atomic<std::uint64_t>> (bitsOf (first) << 32 | bitsOf (convert (first)));

        return [convert, memo] (float, float, float x) {
            const auto known = memo->load (std::memory_order_relaxed);

            if (known >> 32 == bitsOf (x))
            {
                const auto resultBits = (std::uint32_t) known;
                float result;
                std::memcpy (&result, &resultBits, sizeof result);
                return result;
            }

            const float result = convert (x);
            memo->store (bitsOf (x) << 32 | bitsOf (result), std::memory_order_relaxed);
            return result;
        };
    }
} // namespace

juce::NormalisableRange<float> makeRange (const ParamSpec& spec)
{
    using Range = juce::NormalisableRange<float>;

    if (spec.law.size() >= 2)
    {
        const LawInverse inverse (spec.law);
        const LawPoints law = spec.law;

        // Each way keeps its last conversion (keepingLast). A host's change converts the
        // new value once on the audio thread, and the wrapper's check of the old value
        // before the next change then finds it; the parameter tree reads the change back
        // from its position, which the change's own conversion often made already.
        return Range (inverse.lo, inverse.hi,
                      keepingLast ([law] (float x) { return lawToPlain (law, x); }, 0.0f),
                      keepingLast ([inverse] (float v) { return inverse.toNormalised (v); }, inverse.lo),
                      [inverse] (float, float, float v) { return inverse.snap (v); });
    }

    // JUCE's own skewed conversion, with a non-finite position taken as the start.
    const float skew = spec.skew;
    Range range (spec.minimum, spec.maximum,
                 [skew] (float start, float end, float x) {
                     if (! std::isfinite (x))
                         x = 0.0f;

                     x = juce::jlimit (0.0f, 1.0f, x);

                     if (skew != 1.0f && x > 0.0f)
                         x = std::exp (std::log (x) / skew);

                     return start + (end - start) * x;
                 },
                 {});
    range.interval = spec.interval;
    range.skew = spec.skew;
    range.symmetricSkew = false;
    return range;
}

juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (const std::vector<ParamSpec>& specs)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : specs)
    {
        const juce::ParameterID pid { spec.id, 1 };

        switch (spec.kind)
        {
            case ParamSpec::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (pid, spec.name, spec.defaultValue >= 0.5f));
                break;

            case ParamSpec::choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (pid, spec.name, spec.choices,
                                                                          (int) spec.defaultValue));
                break;

            case ParamSpec::continuous:
                layout.add (std::make_unique<FloatParameter> (spec, makeRange (spec)));
                break;

            default:
                // A record of an unknown kind has no host parameter; the processor skips it too.
                jassert (ParamSpec::knownKind (spec.kind));
                break;
        }
    }

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { bypassId, 1 }, "Bypass", false));
    return layout;
}

} // namespace quarnel::hw
