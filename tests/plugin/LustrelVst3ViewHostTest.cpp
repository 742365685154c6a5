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
#include <optional>

namespace
{
using quarnel::test::grab;
using quarnel::test::pumpUntil;
using quarnel::test::ViewHost;
using quarnel::test::waitForWindow;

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

/** A host state of the plug-in with the display pane open or closed and, when given, a
    window scale kept; everything else default. */
juce::MemoryBlock viewState (bool displayOpen, int windowPercent = 0)
{
    juce::XmlElement root ("Lustrel");
    auto* view = root.createNewChildElement ("HW_VIEW");
    view->setAttribute ("displayOpen", displayOpen ? 1 : 0);

    if (windowPercent > 0)
        view->setAttribute ("windowPercent", windowPercent);

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (root, chunk);
    return chunk;
}

juce::MemoryBlock paneClosedState() { return viewState (false); }

/** Whether the plug-in's faceplate is drawn yet (its bare panel is light grey), at a scale. */
bool faceplateShown (ViewHost& host, double scale = 1.0)
{
    const auto p = host.window().getScreenPosition() + (juce::Point<double> (1200.0, 100.0) * scale).roundToInt();
    return grab ({ p.x, p.y, 1, 1 }).getPixelAt (0, 0).getBrightness() > 0.6f;
}

int channelGap (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

const juce::Point<int> viewKey { 1280, 26 };
const juce::Point<int> settingsKey { 1407, 26 };

/** The rows of the window-size menu, in order, and the percentage each offers. */
constexpr int sizePercents[] = { 75, 100, 125, 150, 200 };

/** The percentage whose row of the window-size menu shows the tick (the accent dot left
    of its text) in a menu drawn at a scale; 0 for none, -1 for more than one. */
int tickedPercent (const qn_xscreen::WindowArea& menu, double scale)
{
    const auto shot = grab ({ menu.x, menu.y, menu.width, menu.height });
    const int border = juce::roundToInt (6.0 * scale);
    const int rowHeight = (menu.height - 2 * border) / (int) std::size (sizePercents);
    int ticked = 0;

    for (int row = 0; row < (int) std::size (sizePercents); ++row)
    {
        int dot = 0;

        for (int y = border + row * rowHeight; y < border + (row + 1) * rowHeight; ++y)
            for (int x = border; x < border + juce::roundToInt (25.0 * scale); ++x)
                if (const auto c = shot.getPixelAt (x, y); c.getRed() > 200 && c.getGreen() > 70 && c.getGreen() < 150 && c.getBlue() < 130)
                    ++dot;

        if (dot > 10)
            ticked = ticked == 0 ? sizePercents[row] : -1;
    }

    return ticked;
}

struct AttachedHost
{
    explicit AttachedHost (ViewHost::Policy policy) : host (policy) {}

    bool open()
    {
        return host.loaded() && host.createView() && host.attach()
               && pumpUntil ([this] { return faceplateShown (host); });
    }

    /** The percentage the window-size menu ticks with the editor at a scale (0 for none,
        -1 for more than one), the menu closed again; nothing when it did not open. */
    std::optional<int> tickedSize (double scale)
    {
        const auto menu = sizesMenu (scale);

        if (! menu.has_value())
            return std::nullopt;

        const int ticked = tickedPercent (*menu, scale);
        qn_xscreen::key ("Escape");
        qn_xscreen::key ("Escape");
        runFor (300);
        return ticked;
    }

    /** SETTINGS, then the pointer on "Window size", with the editor at a scale: the
        menu of window sizes. */
    std::optional<qn_xscreen::WindowArea> sizesMenu (double scale)
    {
        const auto before = qn_xscreen::mappedTopLevelAreas();
        click ((settingsKey.toDouble() * scale).roundToInt());
        const auto settings = waitForWindow (before);

        if (! settings.has_value())
            return std::nullopt;

        const auto opened = qn_xscreen::mappedTopLevelAreas();
        const int border = juce::roundToInt (6.0 * scale);
        qn_xscreen::moveTo (settings->x + settings->width / 2, settings->y + border + juce::roundToInt (14.0 * scale));
        return waitForWindow (opened);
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

    const auto before = host.requests().size(); // the view's own size, asked for on attaching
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
    const auto before = host.requests().size(); // the view's own size, asked for on attaching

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

// A host that makes the view when it loads the plug-in, restores a project's state into
// it, and later attaches it; a resize request resizes only the host's own window and
// tells the view nothing, as Carla does (it sizes the view's window in its own loop, and
// took the view's old-size window over its own when the two windows' events met in one
// round). The view's own window has the restored size when attaching ends, the one size
// asked for, and stays so.
TEST (HostedView, AViewAttachedAfterARestoreHasItsOwnWindowAtTheRestoredSize)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";
    ViewHost host (ViewHost::Policy::ownWindowOnly);
    ASSERT_TRUE (host.loaded());
    ASSERT_TRUE (host.createView());
    ASSERT_TRUE (host.setState (viewState (true, 125)));
    runFor (200);

    ASSERT_TRUE (host.attach());
    EXPECT_EQ (text (host.viewWindowSize()), "1850 x 720") << "the view's window as attaching ends";
    EXPECT_EQ (text (host.requests(), 0), "1850 x 720") << "the sizes asked for";
    ASSERT_TRUE (pumpUntil ([&] { return faceplateShown (host, 1.25); })) << "the view is not drawn";
    runFor (500);

    EXPECT_EQ (text (host.viewWindowSize()), "1850 x 720");
    EXPECT_EQ (text (host.viewSize()), "1850 x 720");
    EXPECT_EQ (text (host.requests(), 0), "1850 x 720");
}

// A host that answers each resize request with the window's previous size and then asks
// the view about that size, as it comes round to it: VIEW pressed four times at 100 %
// keeps 100 %, the window following the pane each time. (The opening pane's request was
// answered with the closed pane's window, and the size check gave the minimum back.)
TEST (HostedView, AHostThatAnswersWithThePreviousSizeKeepsTheScaleAsThePaneOpensAndCloses)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";
    AttachedHost h (ViewHost::Policy::previousSize);
    ASSERT_TRUE (h.open()) << "the view was not attached and drawn";
    auto& host = h.host;
    ASSERT_EQ (text (host.window().getLocalBounds()), "1480 x 576");
    EXPECT_EQ (text (host.constrained (1480, 256)), "1480 x 576") << "the closed pane's window, asked about with the pane open";
    EXPECT_EQ (text (host.constrained (1200, 300)), "1110 x 432") << "a narrower window keeps the open panel's shape";
    EXPECT_EQ (text (host.minimum()), "1110 x 192");

    for (int press = 1; press <= 4; ++press)
    {
        SCOPED_TRACE ("VIEW pressed " + juce::String (press) + " times");
        const auto before = host.requests().size();
        const juce::String expected = press % 2 == 1 ? "1480 x 256" : "1480 x 576";

        h.click (viewKey);
        ASSERT_TRUE (pumpUntil ([&] { return host.requests().size() > before; })) << "VIEW asked for no size";
        pumpUntil ([&] { return text (host.window().getLocalBounds()) == expected; }, 2000);
        runFor (300);
        EXPECT_EQ (text (host.requests(), before), expected);
        EXPECT_EQ (text (host.window().getLocalBounds()), expected);
        EXPECT_EQ (text (host.viewSize()), expected);
    }
}

// A host that reloads a project whose state keeps the pane open and a window scale, and
// never shrinks its window, on screens of 1920 x 1080 and 2560 x 1440: with the state
// restored before it makes the view, or after it made the view and before it attaches
// it, the view asks for one size only, that of the kept scale, or of the largest size of
// the menu below it when the kept one does not fit the screen; the window-size menu
// ticks the size shown.
TEST (HostedViewScreen, AReloadedStateComesUpAtItsKeptScaleAndTheMenuTicksIt)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";
    int screenWidth = 0, screenHeight = 0;
    qn_xscreen::screenSize (screenWidth, screenHeight);

    struct Case
    {
        int width, height; // the screen
        int kept;          // the window scale in the state, in percent
        const char* size;  // the size asked for and shown
        int percent;       // the size the menu ticks
    };

    const Case cases[] = { { 1920, 1080, 125, "1850 x 720", 125 }, { 1920, 1080, 150, "1850 x 720", 125 }, { 2560, 1440, 150, "2220 x 864", 150 } };
    int ran = 0, expected = 0;

    for (const auto& c : cases)
    {
        if (c.width != screenWidth || c.height != screenHeight)
            continue;

        expected += 2;

        for (const bool restoredFirst : { true, false })
        {
            SCOPED_TRACE (juce::String ("kept ") + juce::String (c.kept) + " %" + (restoredFirst ? ", restored before the view is made" : ", restored after"));
            AttachedHost h (ViewHost::Policy::neverShrinks);
            auto& host = h.host;
            ASSERT_TRUE (host.loaded());

            if (restoredFirst)
                ASSERT_TRUE (host.setState (viewState (true, c.kept)));

            ASSERT_TRUE (host.createView());

            if (! restoredFirst)
            {
                ASSERT_TRUE (host.setState (viewState (true, c.kept)));
                runFor (200);
            }

            ASSERT_TRUE (host.attach());
            const double scale = c.percent / 100.0;
            ASSERT_TRUE (pumpUntil ([&] { return faceplateShown (host, scale); })) << "the view is not drawn";
            runFor (500);

            // Restored first, the wrapper's request on attaching is the only one; restored
            // later, the editor asks for the kept size as it comes on the screen, and the
            // wrapper asks nothing more.
            EXPECT_EQ (text (host.requests(), 0), juce::String (c.size)) << "the sizes asked for";
            EXPECT_EQ (text (host.window().getLocalBounds()), juce::String (c.size));
            EXPECT_EQ (text (host.viewSize()), juce::String (c.size));

            EXPECT_EQ (h.tickedSize (scale), std::optional<int> (c.percent)) << "the size the menu ticks";
            ++ran;
        }
    }

    EXPECT_GT (expected, 0) << "no cases for a screen of " << screenWidth << " x " << screenHeight;
    EXPECT_EQ (ran, expected);
}

// A host that restores the window size it saved with a project (on a larger screen, the
// window manager cutting it to this one) sizes its window on its own after the view is
// attached, and tells the view with onSize; it never shrinks. A window as wide as the
// screen holds is the host's: the view takes it, asks for nothing more, and keeps it
// when the host hides and shows it again (it asked for the screen's largest window, of
// no menu size, as it came back). A window wider than the screen holds comes down to the
// largest menu size the screen holds, which the menu ticks.
TEST (HostedViewScreen, AHostsOwnWindowSizeIsKeptWhenTheScreenHoldsItAndOtherwiseFitted)
{
    ASSERT_TRUE (qn_xscreen::available()) << "no X server with the XTest extension";
    int screenWidth = 0, screenHeight = 0;
    qn_xscreen::screenSize (screenWidth, screenHeight);

    struct Case
    {
        int width, height;         // the screen
        int kept;                  // the window scale in the state, in percent
        const char* restored;      // the one size the view asks for as it attaches
        int hostWidth, hostHeight; // the host's own window
        const char* shown;         // the view's size after the host's, hidden and shown again
        int percent;               // the size the menu ticks; 0 for none
    };

    const Case cases[] = { { 1920, 1080, 150, "1850 x 720", 1918, 864, "1918 x 864", 0 },
                           { 1920, 1080, 150, "1850 x 720", 2220, 864, "1850 x 720", 125 },
                           { 2560, 1440, 200, "2220 x 864", 2558, 1152, "2558 x 1152", 0 },
                           { 2560, 1440, 200, "2220 x 864", 2960, 1152, "2220 x 864", 150 } };
    int ran = 0;

    for (const auto& c : cases)
    {
        if (c.width != screenWidth || c.height != screenHeight)
            continue;

        SCOPED_TRACE (juce::String ("the host's window ") + juce::String (c.hostWidth) + " x " + juce::String (c.hostHeight));
        AttachedHost h (ViewHost::Policy::neverShrinks);
        auto& host = h.host;
        ASSERT_TRUE (host.loaded());
        ASSERT_TRUE (host.setState (viewState (true, c.kept)));
        ASSERT_TRUE (host.createView());
        ASSERT_TRUE (host.attach());
        ASSERT_TRUE (pumpUntil ([&] { return text (host.viewSize()) == c.restored; })) << text (host.viewSize());
        runFor (300);

        host.resizeWindow (c.hostWidth, c.hostHeight);
        runFor (500);
        host.window().setVisible (false);
        runFor (500);
        host.window().setVisible (true);
        pumpUntil ([&] { return text (host.viewSize()) == c.shown; }, 2000);
        runFor (500);

        EXPECT_EQ (text (host.viewSize()), juce::String (c.shown));
        const bool fitted = juce::String (c.shown) != juce::String (c.hostWidth) + " x " + juce::String (c.hostHeight);
        EXPECT_EQ (text (host.requests(), 0), fitted ? juce::String (c.restored) + ", " + c.shown : juce::String (c.restored))
            << "the sizes asked for";

        const double scale = host.viewSize().getWidth() / 1480.0;
        ASSERT_TRUE (pumpUntil ([&] { return faceplateShown (host, scale); })) << "the view is not drawn";
        EXPECT_EQ (h.tickedSize (scale), std::optional<int> (c.percent)) << "the size the menu ticks";
        ++ran;
    }

    EXPECT_EQ (ran, 2) << "no cases for a screen of " << screenWidth << " x " << screenHeight;
}
