#include "client/hw/face/HwMenuBar.h"
#include "client/hw/face/HwBrandImages.h"
#include "tests/client/hw/LookTestSupport.h"
#include "tests/client/hw/RenderHelper.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

using quarnel::hw::LookAndFeel;
using quarnel::hw::MenuBar;
using quarnel::hw::MenuKey;
using quarnel::hw::Theme;

using quarnel::test::expectNear;
using quarnel::test::mouseAt;
using quarnel::test::runPosted;
using quarnel::test::runUntil;

namespace
{
struct Bar
{
    LookAndFeel lf { quarnel::test::productTheme() };
    MenuBar bar { lf, quarnel::hw::brandWordmark(), "QN-R38" };

    explicit Bar (int width, bool showView = true)
    {
        bar.setTagline ("Psychoacoustic Enhancer");
        bar.setShowView (showView);
        bar.setSize (width, 52);
    }
};
} // namespace

TEST (MenuBar, KeysInOrderWithTheirTooltips)
{
    EXPECT_EQ (MenuBar::keyNames(), juce::StringArray ({ "MENU", "SAVE", "PRESET", "PREV", "NEXT", "A", "B", "COPY", "UNDO",
                                                         "REDO", "VIEW", "MIDI", "SETTINGS", "HELP" }));
    Bar b (1480);
    ASSERT_EQ (b.bar.getKeys().size(), 14u);
    EXPECT_EQ (b.bar.getKeys()[7].tooltip, "A>B: copy setting A over setting B");
    EXPECT_EQ (b.bar.getKeys()[9].tooltip, "Redo (Ctrl+Shift+Z)");
    EXPECT_TRUE (MenuBar (b.lf, {}, "X").keyArea (MenuKey::menu).isEmpty()) << "no area before the first layout";

    // Each key's entry is its own: its MenuKey, and the name keyNames() gives it.
    for (int i = 0; i < MenuBar::numKeys; ++i)
    {
        EXPECT_EQ ((int) b.bar.getKeys()[(size_t) i].id, i);
        EXPECT_EQ (MenuBar::keyName ((MenuKey) i), MenuBar::keyNames()[i]);
        EXPECT_EQ (b.bar.getKeys()[(size_t) i].name, MenuBar::keyNames()[i]);
    }
}

TEST (MenuBar, LaysOutTheProductBarAtItsBaseWidth)
{
    Bar b (1480);
    struct Place
    {
        MenuKey key;
        float x, w;
    };
    using K = MenuKey;
    for (const auto& p : { Place { K::help, 1426, 30 }, Place { K::settings, 1392, 30 }, Place { K::midi, 1308, 64 },
                           Place { K::view, 1262, 36 }, Place { K::redo, 1208, 34 }, Place { K::undo, 1170, 34 },
                           Place { K::copy, 1104, 46 }, Place { K::b, 1066, 34 }, Place { K::a, 1028, 34 } })
    {
        SCOPED_TRACE (MenuBar::keyName (p.key));
        EXPECT_EQ (b.bar.keyArea (p.key), juce::Rectangle<float> (p.x, 12, p.w, 28));
    }
    const auto wordmark = b.bar.getWordmarkArea();
    EXPECT_EQ (wordmark.getX(), 24.0f);
    EXPECT_FLOAT_EQ (wordmark.getHeight(), 10.5f);
    EXPECT_FLOAT_EQ (wordmark.getY(), (52.0f - 10.5f) / 2.0f);
    EXPECT_GT (wordmark.getWidth(), 10.0f);
    EXPECT_FLOAT_EQ (b.bar.getTitleArea().getX(), wordmark.getRight() + 26.0f);
    EXPECT_EQ (b.bar.getTitleArea().getHeight(), 34.0f);

    const auto menu = b.bar.keyArea (MenuKey::menu);
    const auto preset = b.bar.keyArea (MenuKey::preset);
    EXPECT_EQ (preset.getWidth(), 236.0f);
    EXPECT_EQ (b.bar.keyArea (MenuKey::save).getX(), menu.getX() + 38.0f);
    EXPECT_EQ (preset.getX(), menu.getX() + 82.0f);
    EXPECT_EQ (b.bar.keyArea (MenuKey::prev).getX(), preset.getRight() + 10.0f);
    EXPECT_EQ (b.bar.keyArea (MenuKey::next).getX(), b.bar.keyArea (MenuKey::prev).getX() + 34.0f);
    // Centred between the title and A.
    const auto titleRight = b.bar.getTitleArea().getRight();
    EXPECT_NEAR (menu.getX() - titleRight, 1028.0f - b.bar.keyArea (MenuKey::next).getRight(), 0.01f);

    // No wordmark: the title starts 26 right of the side margin.
    MenuBar bare (b.lf, {}, "QN-R38");
    bare.setSize (1480, 52);
    EXPECT_EQ (bare.getTitleArea().getX(), 24.0f + 26.0f);
}

TEST (MenuBar, LayoutRulesHoldAtEveryWidth)
{
    Bar b (1480);
    for (const bool showView : { true, false })
        for (int width = 200; width <= 2400; width += 37)
        {
            SCOPED_TRACE (juce::String (width) + (showView ? " with VIEW" : " without VIEW"));
            b.bar.setShowView (showView);
            b.bar.setSize (width, 52);
            b.bar.resized();
            const auto& keys = b.bar.getKeys();
            using K = MenuKey;
            const MenuKey right[] { K::a, K::b, K::copy, K::undo, K::redo, K::view, K::midi, K::settings, K::help };
            for (size_t i = 0; i < std::size (right); ++i)
                for (size_t j = i + 1; j < std::size (right); ++j)
                    ASSERT_FALSE (b.bar.keyArea (right[i]).intersects (b.bar.keyArea (right[j])))
                        << MenuBar::keyName (right[i]) << " " << MenuBar::keyName (right[j]);

            const auto pw = b.bar.keyArea (MenuKey::preset).getWidth();
            ASSERT_GE (pw, 150.0f);
            ASSERT_LE (pw, 236.0f);
            ASSERT_GE (b.bar.keyArea (MenuKey::menu).getX(), b.bar.getTitleArea().getRight() + 24.0f - 0.01f);
            for (const auto& k : keys)
                if (k.id != MenuKey::view || showView)
                    ASSERT_FALSE (k.area.isEmpty()) << k.name << ": every key is placed, even when they overlap";

            const auto view = b.bar.keyArea (MenuKey::view);
            ASSERT_EQ (view.isEmpty(), ! showView);
            if (! showView)
            {
                ASSERT_EQ (b.bar.keyArea (MenuKey::redo).getX(), (float) width - 24.0f - 30 - 4 - 30 - 20 - 64 - 10 - 34);
                for (float x = 0; x < (float) width; x += 3.0f)
                    ASSERT_NE (b.bar.keyAt ({ x, 26.0f }), MenuKey::view);
            }
        }
    Bar with (1480, true), without (1480, false);
    EXPECT_EQ (without.bar.keyArea (MenuKey::redo).getX() - with.bar.keyArea (MenuKey::redo).getX(), 56.0f);
}

TEST (MenuBar, KeyAtCountsRightAndBottomEdgesAsOutside)
{
    Bar b (1480);
    const auto help = b.bar.keyArea (MenuKey::help);
    EXPECT_EQ (b.bar.keyAt (help.getTopLeft()), MenuKey::help);
    EXPECT_EQ (b.bar.keyAt ({ help.getRight() - 0.01f, help.getBottom() - 0.01f }), MenuKey::help);
    EXPECT_FALSE (b.bar.keyAt ({ help.getRight(), help.getY() + 5 }));
    EXPECT_FALSE (b.bar.keyAt ({ help.getX() + 5, help.getBottom() }));
    EXPECT_FALSE (b.bar.keyAt ({ help.getX() - 0.01f, help.getY() + 5 }));
    EXPECT_FALSE (b.bar.keyAt ({ 5, 5 }));
    EXPECT_FALSE (b.bar.keyAt ({ 1000, 26 })) << "the gap left of A";
}

TEST (MenuBar, ABarWithoutCallbacksPaintsAndReportsItsKeys)
{
    Bar b (1480);
    const auto image = quarnel::test::renderComponent (b.bar);
    EXPECT_TRUE (image.isValid());
    const auto face = image.getPixelAt ((int) b.bar.keyArea (MenuKey::save).getX() + 2, 26);
    EXPECT_GT (face.getAlpha(), 250) << "the keys are drawn";

    // Missing callbacks: preset and banner empty, A lit, UNDO and REDO enabled.
    const auto lamp = image.getPixelAt ((int) b.bar.keyArea (MenuKey::a).getCentreX(), 12 + 4);
    EXPECT_NEAR (lamp.getRed(), 0xfe, 3) << "A's lamp bar in the accent";

    std::vector<MenuKey> pressed;
    b.bar.mouseDown (mouseAt (b.bar, b.bar.keyArea (MenuKey::undo).getCentre())); // no onKey: nothing happens
    b.bar.onKey = [&pressed] (MenuKey key) { pressed.push_back (key); };
    b.bar.canUndo = [] { return false; };
    b.bar.mouseDown (mouseAt (b.bar, b.bar.keyArea (MenuKey::undo).getCentre()));
    b.bar.mouseDown (mouseAt (b.bar, b.bar.keyArea (MenuKey::copy).getCentre(), juce::ModifierKeys::rightButtonModifier));
    b.bar.mouseDown (mouseAt (b.bar, { 5, 5 }));
    EXPECT_EQ (pressed, std::vector<MenuKey> ({ MenuKey::undo, MenuKey::copy })) << "a disabled UNDO still reports; a right-click acts; outside does nothing";
}

TEST (MenuBar, HoverSetsTheTooltipAndADisabledKeyStaysDark)
{
    Bar b (1480);
    b.bar.canUndo = [] { return false; };
    const auto undo = b.bar.keyArea (MenuKey::undo);
    const auto redo = b.bar.keyArea (MenuKey::redo);
    const auto sample = [&b] (juce::Rectangle<float> key) {
        return quarnel::test::renderComponent (b.bar).getPixelAt ((int) key.getX() + 3, (int) key.getY() + 4);
    };
    const auto undoCold = sample (undo), redoCold = sample (redo);

    b.bar.mouseMove (mouseAt (b.bar, undo.getCentre()));
    EXPECT_EQ (b.bar.getHovered(), MenuKey::undo);
    EXPECT_EQ (b.bar.getTooltip(), "Undo (Ctrl+Z)");
    EXPECT_EQ (sample (undo), undoCold) << "hovering a disabled key does not lighten it";

    b.bar.mouseMove (mouseAt (b.bar, redo.getCentre()));
    EXPECT_EQ (b.bar.getTooltip(), "Redo (Ctrl+Shift+Z)");
    EXPECT_GT (sample (redo).getBrightness(), redoCold.getBrightness());

    b.bar.mouseExit (mouseAt (b.bar, { 0, 0 }));
    EXPECT_FALSE (b.bar.getHovered());
    EXPECT_TRUE (b.bar.getTooltip().isEmpty());
}

TEST (MenuBar, LearnBannerReplacesThePresetNameAndOutlinesIt)
{
    Bar b (1480);
    b.bar.presetName = [] { return juce::String ("Factory / Init"); };
    const auto preset = b.bar.keyArea (MenuKey::preset);
    const auto edge = [&] { return quarnel::test::renderComponent (b.bar).getPixelAt ((int) preset.getCentreX(), (int) preset.getY()); };
    EXPECT_LT (edge().getBrightness(), 0.1f);
    b.bar.learnBanner = [] { return juce::String ("MOVE A CONTROLLER FOR DRIVE"); };
    b.bar.mouseMove (mouseAt (b.bar, preset.getCentre()));
    const auto lit = edge();
    EXPECT_GT (lit.getRed(), 200) << "the outline turns to the learn colour whatever the hover";
    EXPECT_GT (lit.getRed(), lit.getBlue() + 100);
}

TEST (MenuBar, RendersAtEveryWindowScale)
{
    Bar b (1480);
    b.bar.presetName = [] { return juce::String ("Factory / Init"); };
    b.bar.canRedo = [] { return false; };
    b.bar.displayOpen = [] { return true; };
    b.bar.learnMode = [] { return true; };
    b.bar.mouseMove (mouseAt (b.bar, b.bar.keyArea (MenuKey::save).getCentre()));
    for (const float scale : { 1.0f, 1.25f, 2.0f })
    {
        const auto image = quarnel::test::renderToFile (b.bar, "menubar-" + juce::String (scale), scale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt (1480 * scale));
    }

    // Close-ups at three times the base size, to look at the icons.
    const auto detail = quarnel::test::renderComponent (b.bar, 3.0f);
    quarnel::test::saveRender (detail.getClippedImage ({ 0, 0, 1300, 156 }), "menubar-detail-left");
    quarnel::test::saveRender (detail.getClippedImage ({ 1300, 0, 1600, 156 }), "menubar-detail-middle");
    quarnel::test::saveRender (detail.getClippedImage ({ 2900, 0, 1540, 156 }), "menubar-detail-right");

    // B active and VIEW dark, a plain preset name; then the learn banner.
    b.bar.activeSlot = [] { return 1; };
    b.bar.displayOpen = [] { return false; };
    b.bar.learnMode = {};
    b.bar.presetName = [] { return juce::String ("Warm Master Bus With A Long Name"); };
    b.bar.mouseExit (mouseAt (b.bar, {}));
    quarnel::test::renderToFile (b.bar, "menubar-b-unlit", 1.25f);
    b.bar.learnBanner = [] { return juce::String ("MIDI LEARN: MOVE A CONTROLLER FOR DRIVE"); };
    quarnel::test::renderToFile (b.bar, "menubar-learn", 1.25f);

    Bar narrow (900, false);
    quarnel::test::renderToFile (narrow.bar, "menubar-narrow", 1.0f);
}
