#include "client/hw/face/HwFaceplateArt.h"

#include <cmath>
#include <vector>

namespace quarnel::hw
{
namespace
{
    /** One output pixel of one axis: the first source pixel it covers and the weight of
    each source pixel from there, summing to the part of the output pixel covered. */
    struct Span
    {
        int first = 0;
        std::vector<float> weights;
    };

    /** The source of `sourceLength` pixels laid over `length` output pixels (fractional),
    starting `phase` pixels into the first of `count` output pixels. */
    std::vector<Span> spansOf (int sourceLength, double length, double phase, int count)
    {
        std::vector<Span> spans ((size_t) count);
        const double ratio = (double) sourceLength / length;

        for (int d = 0; d < count; ++d)
        {
            const double start = juce::jmax (0.0, (d - phase) * ratio);
            const double end = juce::jmin ((double) sourceLength, (d + 1 - phase) * ratio);
            auto& span = spans[(size_t) d];
            span.first = juce::jlimit (0, sourceLength - 1, (int) std::floor (start));

            for (int i = span.first; i < sourceLength && (double) i < end; ++i)
            {
                const double covered = juce::jmin ((double) i + 1.0, end) - juce::jmax ((double) i, start);
                span.weights.push_back ((float) (covered / ratio));
            }
        }

        return spans;
    }
} // namespace

juce::Image areaAveraged (const juce::Image& source, juce::Rectangle<int> area, int width, int height)
{
    return areaAveraged (source, area, { (float) width, (float) height }, {}, width, height);
}

juce::Image areaAveraged (const juce::Image& sourceImage, juce::Rectangle<int> area, juce::Point<float> size,
                          juce::Point<float> phase, int width, int height)
{
    if (! sourceImage.isValid() || width <= 0 || height <= 0 || size.x <= 0.0f || size.y <= 0.0f)
        return {};

    area = area.getIntersection (sourceImage.getBounds());

    if (area.isEmpty())
        return {};

    const auto source = sourceImage.getFormat() == juce::Image::ARGB ? sourceImage
                                                                     : sourceImage.convertedToFormat (juce::Image::ARGB);
    const auto columns = spansOf (area.getWidth(), size.x, phase.x, width);
    const auto rows = spansOf (area.getHeight(), size.y, phase.y, height);

    juce::Image result (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    // Rows first into one line of source width, then the columns of that line. The
    // four bytes of a pixel are averaged alike, whatever their order.
    std::vector<float> line ((size_t) area.getWidth() * 4);

    for (int y = 0; y < height; ++y)
    {
        std::fill (line.begin(), line.end(), 0.0f);
        const auto& row = rows[(size_t) y];

        for (size_t j = 0; j < row.weights.size(); ++j)
        {
            const float w = row.weights[j];
            const auto* p = in.getPixelPointer (area.getX(), area.getY() + row.first + (int) j);

            for (int x = 0; x < area.getWidth(); ++x, p += in.pixelStride)
                for (int c = 0; c < 4; ++c)
                    line[(size_t) (4 * x + c)] += w * (float) p[c];
        }

        auto* o = out.getLinePointer (y);

        for (int x = 0; x < width; ++x, o += out.pixelStride)
        {
            const auto& column = columns[(size_t) x];
            float sum[4] = {};

            for (size_t i = 0; i < column.weights.size(); ++i)
                for (int c = 0; c < 4; ++c)
                    sum[c] += column.weights[i] * line[(size_t) (4 * (column.first + (int) i) + c)];

            // Premultiplied: no colour byte above the alpha byte.
            const int alpha = juce::jlimit (0, 255, juce::roundToInt (sum[juce::PixelARGB::indexA]));

            for (int c = 0; c < 4; ++c)
                o[c] = (juce::uint8) (c == juce::PixelARGB::indexA ? alpha : juce::jlimit (0, alpha, juce::roundToInt (sum[c])));
        }
    }

    return result;
}

juce::Point<float> devicePhaseOf (const juce::Component& component, float scale)
{
    const auto* top = component.getTopLevelComponent();

    if (top == &component)
        return {};

    // Top-level coordinates of the origin and of one component pixel to its right.
    const auto origin = top->getLocalPoint (&component, juce::Point<float>());
    const float relative = (top->getLocalPoint (&component, juce::Point<float> (1.0f, 0.0f)) - origin).getDistanceFromOrigin();

    if (! (relative > 0.0f))
        return {};

    const auto device = origin * (scale / relative);
    const auto fraction = [] (float v) {
        const float f = v - std::floor (v);
        return f < 1.0f / 256.0f || f > 255.0f / 256.0f ? 0.0f : f;
    };
    return { fraction (device.x), fraction (device.y) };
}

} // namespace quarnel::hw
