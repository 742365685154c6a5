// The built VST3's editor in hosts of our own, made at the VST3 interfaces as hosts
// not built on JUCE make them, each answering the view's resize requests its own way:
// one that reads the view's minimum once when it attaches and holds its window above
// it, and restores the state after it made the view; one that never shrinks its
// window. The screen is read back with XGetImage and the pointer driven with XTest.
// Runs on a private Xvfb server (GUI test).

#include "HostedScreen.h"
#include "ViewHost.h"

#include "../client/hw/RenderHelper.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace
{
using quarnel::test::ViewHost;
using quarnel::test::grab;
using quarnel::test::pumpUntil;

void runFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

juce::String text (juce::Rectangle<int> r)
{
    return juce::String (r.getWidth()) + " x " + juce::String (r.getHeight());
}

/** The sizes asked for from the `from`th request on. */
juce::String text (const std::vector<juce::Rectangle<int>>& sizes, size_t from)
{
    juce::StringArray all;

    for (auto i = from; i < sizes.size(); ++i)
        all.add (text (sizes[i]));

    return all.joinIntoString (", ");
}

/** A host state of the plug-in with the display pane closed, everything else default. */
juce::MemoryBlock paneClosedState()
{
    juce::XmlElement root ("Lustrel");
    root.createNewChildElement ("HW_VIEW")->setAttribute ("displayOpen", 0);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (root, chunk);
    return chunk;
}

/** Whether the plug-in's faceplate is drawn yet (its bare panel is light grey). */
bool faceplateShown (ViewHost& host)
{
    const auto p = host.window().getScreenPosition() + juce::Point<int> (1200, 100);
    return grab ({ p.x, p.y, 1, 1 }).getPixelAt (0, 0).getBrightness() > 0.6f;
}

int channelGap (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

const juce::Point<int> viewKey { 1280, 26 };

struct AttachedHost
{
    explicit AttachedHost (ViewHost::Policy policy) : host (policy) {}

    bool open()
    {
        return host.loaded() && host.createView() && host.attach()
            && pumpUntil ([this] { return faceplateShown (host); });
    }

    void click (juce::Point<int> inView)
    {
        const auto at = host.window().getScreenPosition() + inView;
        qn_xscreen::moveTo (at.x, at.y);
        runFor (50);
        qn_xscreen::press (1);
        runFor (50);
        qn_xscreen::release (1);
        runFor (50);
    }

    ViewHost host;
};
} // namespace

// A host that reads the view's minimum once, when it attaches with the pane open, and
// then restores a project whose pane was closed. The minimum covers both pane states,
// the closed pane's size is asked for at once, once, and the host's window takes it:
// nothing asks again over a second of ticks.
TEST (HostedView, AHostThatReadsTheMinimumOnceAndRestoresLaterTakesTheClosedPane)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";
    AttachedHost h (ViewHost::Policy::minimumReadOnce);
    ASSERT_TRUE (h.open()) << "the view was not attached and drawn";
    auto& host = h.host;

    EXPECT_EQ (text (host.viewSize()), "1480 x 576");
    EXPECT_EQ (text (host.minimum()), "1110 x 192") << "the smallest size over both pane states";
    EXPECT_EQ (text (host.constrained (1200, 300)), "1110 x 432") << "a window keeps the open panel's shape";

    const auto before = host.requests().size();   // the view's own size, asked for on attaching
    ASSERT_TRUE (host.setState (paneClosedState()));
    EXPECT_EQ (text (host.requests(), before), "1480 x 256") << "the restored size is asked for with the restore";

    runFor (1000);
    EXPECT_EQ (text (host.requests(), before), "1480 x 256");
    EXPECT_EQ (host.disagreements(), 0) << "the host's window and the view disagree on its size, round after round";
    EXPECT_EQ (text (host.window().getLocalBounds()), "1480 x 256");
    EXPECT_EQ (text (host.viewSize()), "1480 x 256");
}

// A host that never shrinks its window: closing the pane asks for the smaller size once
// and never again, and the area the host keeps below the panel shows the panel's own
// backdrop, not the host's black.
TEST (HostedView, AHostThatNeverShrinksShowsThePanelsBackdropBelowAClosedPane)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";
    AttachedHost h (ViewHost::Policy::neverShrinks);
    ASSERT_TRUE (h.open()) << "the view was not attached and drawn";
    auto& host = h.host;
    ASSERT_EQ (text (host.window().getLocalBounds()), "1480 x 576");
    const auto before = host.requests().size();   // the view's own size, asked for on attaching

    h.click (viewKey);
    ASSERT_TRUE (pumpUntil ([&] { return host.requests().size() > before; })) << "VIEW asked for no size";
    runFor (1000);
    EXPECT_EQ (text (host.requests(), before), "1480 x 256") << "one request, over a second of ticks";
    EXPECT_EQ (text (host.window().getLocalBounds()), "1480 x 576");

    const auto shot = grab (host.window().getScreenBounds());
    quarnel::test::saveRender (shot, "hosted-view-kept-taller");

    // The panel's last row (under the help line) against the rows the host kept, left
    // of the corner resizer.
    for (const int x : { 10, 700, 1440 })
    {
        const auto bottom = shot.getPixelAt (x, 254);
        EXPECT_GT (bottom.getBrightness(), 0.02f) << "the panel's backdrop is not drawn at x " << x;

        for (const int y : { 258, 300, 420, 575 })
            EXPECT_LE (channelGap (shot.getPixelAt (x, y), bottom), 3)
                << "at (" << x << ", " << y << "): " << shot.getPixelAt (x, y).toDisplayString (false)
                << " below the panel's " << bottom.toDisplayString (false);
    }

    // Opened again: the open pane's size is asked for once, and the panel fills the
    // window again.
    h.click (viewKey);
    runFor (1000);
    EXPECT_EQ (text (host.requests(), before), "1480 x 256, 1480 x 576");
    const auto reopened = grab (host.window().getScreenBounds());
    int drawn = 0;

    for (int x = 24; x < 1456; ++x)
        drawn += channelGap (reopened.getPixelAt (x, 300), shot.getPixelAt (x, 300)) > 10 ? 1 : 0;

    EXPECT_GT (drawn, 500) << "the display pane is not drawn again";
}

// A host that makes the view, then restores a project whose pane was closed, then
// attaches the view and reads its minimum: the view comes on the screen at the
// restored size, asks for no other, and the host's window keeps it.
TEST (HostedView, AViewMadeBeforeTheRestoreComesUpAtTheRestoredSize)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";
    ViewHost host (ViewHost::Policy::minimumReadOnce);
    ASSERT_TRUE (host.loaded());
    ASSERT_TRUE (host.createView());
    ASSERT_TRUE (host.setState (paneClosedState()));
    runFor (200);

    ASSERT_TRUE (host.attach());
    EXPECT_EQ (text (host.viewSize()), "1480 x 256") << "the size the host reads once the view is attached";
    EXPECT_EQ (text (host.minimum()), "1110 x 192");
    ASSERT_TRUE (pumpUntil ([&] { return faceplateShown (host); })) << "the view is not drawn";
    runFor (1000);

    for (const auto& asked : host.requests())
        EXPECT_EQ (text (asked), "1480 x 256") << "the sizes asked for: " << text (host.requests(), 0);

    EXPECT_EQ (host.disagreements(), 0);
    EXPECT_EQ (text (host.window().getLocalBounds()), "1480 x 256");
}
