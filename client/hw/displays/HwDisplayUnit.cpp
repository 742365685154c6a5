#include "client/hw/displays/HwDisplayUnit.h"

#include "client/hw/HwFloatParameter.h"
#include "client/hw/HwProcessor.h"
#include "client/hw/face/HwUiFeed.h"

#include <cfenv>
#include <cmath>

namespace quarnel::hw
{

namespace
{
    bool isBright (juce::Colour c) { return c.getPerceivedBrightness() > 0.45f; }

    juce::Colour stripInkFor (juce::Colour panel) { return isBright (panel) ? juce::Colours::black : juce::Colours::white; }

    /** Round half to even, as the choice index of a mode line asks. */
    int nearestEven (double x)
    {
        return (int) std::nearbyint (x);
    }
} // namespace

juce::String expandModeLine (const Processor& processor, const juce::String& text)
{
    juce::String result;
    int pos = 0;

    while (pos < text.length())
    {
        const int open = text.indexOfChar (pos, '{');
        const int close = open >= 0 ? text.indexOfChar (open + 1, '}') : -1;

        if (open < 0 || close < 0)
            break;

        result << text.substring (pos, open);
        juce::StringArray tokens;
        tokens.addTokens (text.substring (open + 1, close), "|", {});

        if (tokens.isEmpty())
            tokens.add ({});

        if (auto* p = processor.parameter (tokens[0].trim()))
        {
            if (tokens.size() == 1)
            {
                result << valueText (*p);
            }
            else
            {
                const int n = tokens.size() - 1;
                const int index = juce::jlimit (0, n - 1, nearestEven ((double) p->getValue() * (n - 1)));
                result << tokens[1 + index];
            }
        }

        pos = close + 1;
    }

    return result + text.substring (pos);
}

juce::StringArray DisplayUnit::paramsOffPanel (const Processor& processor, const FaceLayout& layout)
{
    juce::StringArray bound;

    for (const auto& c : layout.controls)
        if (c.param.isNotEmpty() && ! c.param.startsWith ("view:"))
            bound.addIfNotAlreadyThere (c.param);

    juce::StringArray result;

    for (const auto& spec : processor.getSpec().params)
        if (! bound.contains (spec.id))
            result.add (spec.id);

    return result;
}

DisplayUnit::DisplayUnit (Processor& processorToUse, FaceHost& hostToUse, const LookAndFeel& lnf, const FaceLayout& layout,
                          const std::vector<DisplayKind>& kinds)
    : processor (processorToUse), host (hostToUse), lookAndFeel (lnf), finish (lnf.theme.panel)
{
    // The plate carries what lies behind the pane's rounded corners, so a repaint of the
    // pane paints nothing behind it.
    setOpaque (true);
    const auto needs = makeDisplays (kinds);
    serve (needs);
    makeAdvancedControls (layout);
}

std::vector<DisplayNeeds> DisplayUnit::makeDisplays (const std::vector<DisplayKind>& kinds)
{
    const auto& face = processor.getSpec().face;
    DisplaySetup setup { face, {}, {}, {} };

    if (face.modeLine.isNotEmpty())
        setup.modeText = [this] { return expandModeLine (processor, processor.getSpec().face.modeLine); };

    setup.expand = [this] (const juce::String& templ) { return expandModeLine (processor, templ.replace ("{@thd}", thdText())); };
    setup.paramLookup = [this] (const juce::String& id) { return processor.parameter (id); };

    std::vector<DisplayNeeds> needs;

    for (const auto kind : kinds)
    {
        auto d = makeDisplay (kind, lookAndFeel, face);

        if (d == nullptr)
            continue;

        d->viewGet = [this] (const juce::String& key, const juce::var& fallback) {
            return processor.getViewProperty (juce::Identifier (key), fallback);
        };
        d->viewSet = [this] (const juce::String& key, const juce::var& value) {
            processor.setViewProperty (juce::Identifier (key), value);
        };
        d->paramLookup = setup.paramLookup;

        d->configure (setup, needs.emplace_back());
        addAndMakeVisible (*d);
        displays.push_back (std::move (d));
    }

    return needs;
}

void DisplayUnit::serve (const std::vector<DisplayNeeds>& needs)
{
    // The workers are made in one order: sine, then the one curve, then the process curves.
    juce::StringArray headerTitles;
    const DisplayNeeds* paneTraces = nullptr;
    const DisplayNeeds* curve = nullptr;

    for (size_t i = 0; i < needs.size(); ++i)
        if (needs[i].titleInHeader)
            headerTitles.add (displays[i]->getTitle().toUpperCase());

    for (const auto& n : needs)
    {
        if (n.paneTraceRank > 0 && (paneTraces == nullptr || n.paneTraceRank > paneTraces->paneTraceRank))
            paneTraces = &n;

        if (n.curve != DisplayNeeds::Curve::none && (curve == nullptr || n.curve >= curve->curve))
            curve = &n;

        if (n.takeCapture)
            captureTakers.push_back (n.takeCapture);
    }

    const auto setTraces = [this] (const Display::TraceKeys& keys) {
        traceKeyList.clear();

        for (const auto& [label, key] : keys)
            traceKeyList.push_back ({ label, key, {} });
    };

    if (paneTraces != nullptr)
        setTraces (paneTraces->paneTraces);

    requests = std::make_unique<CurveRequests> (processor);
    const double settle = CurveRequests::settleSecondsFor (processor.getSpec().face);

    if (std::any_of (needs.begin(), needs.end(), [] (const DisplayNeeds& n) { return n.sineWorker; }))
        requests->makeSineWorker();

    if (curve != nullptr)
    {
        if (curve->curve == DisplayNeeds::Curve::transfer)
            requests->makeTransferWorker();
        else
            requests->makeResponseWorker (settle);

        if (! curve->curveTraces.empty())
            setTraces (curve->curveTraces);

        if (! curve->curveTitles.isEmpty())
            headerTitles = curve->curveTitles;

        curveTaker = curve->takeCurve;
        curveHeld = curve->hasCurve;
    }

    for (const auto& n : needs)
    {
        if (n.processCurves != nullptr)
        {
            processDisplay = n.processCurves;
            requests->makeProcessWorkers (settle);
        }
    }

    CurveRequests::Targets targets;
    targets.capture = [this] (const SineCapture& c) {
        for (const auto& take : captureTakers)
            take (c);
    };
    targets.curve = [this] (ProbeCurve c) {
        if (curveTaker)
            curveTaker (std::move (c));
    };
    targets.hasCurve = [this] { return curveHeld && curveHeld(); };
    targets.processCurve = [this] (int j, ProbeCurve c) {
        if (processDisplay != nullptr)
            processDisplay->setCurve ((size_t) j, std::move (c));
    };
    targets.hasProcessCurves = [this] { return processDisplay != nullptr && processDisplay->hasCurves(); };
    requests->setTargets (std::move (targets));

    for (auto& d : displays)
        for (const auto& [label, key] : d->traceKeys())
            if (std::none_of (traceKeyList.begin(), traceKeyList.end(), [&k = key] (const TraceKey& t) { return t.key == k; }))
                traceKeyList.push_back ({ label, key, {} });

    title = headerTitles.joinIntoString (" " + glyph::middleDot() + " ");
}

void DisplayUnit::makeAdvancedControls (const FaceLayout& layout)
{
    const auto& ps = lookAndFeel.theme.pane;

    for (const auto& id : paramsOffPanel (processor, layout))
    {
        const auto* spec = processor.paramSpec (id);
        ControlSpec c;
        c.id = "advanced." + id;
        c.param = id;
        c.label = (spec != nullptr ? (spec->group.isNotEmpty() ? spec->group : spec->name) : id).toUpperCase();
        const bool knob = spec == nullptr || spec->kind == ParamSpec::continuous;
        c.type = knob ? ControlSpec::knob : ControlSpec::lever;
        c.cx = c.cy = c.r = knob ? ps.stripKnobRadius : ps.stripLeverRadius;

        if (spec != nullptr && spec->kind == ParamSpec::choice)
            c.labels = spec->choices;

        auto control = std::make_unique<FaceControl> (processor, host, lookAndFeel, c, false, nullptr);
        control->setStripStyle (true);

        if (spec != nullptr && spec->kind == ParamSpec::choice)
        {
            control->setKeyMode (FaceControl::KeyMode::segments);
            control->setKeyCaption ({});
        }
        else if (spec != nullptr && spec->kind == ParamSpec::toggle)
        {
            control->setKeyMode (FaceControl::KeyMode::onOff);
            control->setKeyCaption (spec->onLabel.isNotEmpty() ? spec->onLabel : juce::String ("ON"));
        }

        control->setStripInk (stripInkFor (finish));
        control->setPixelScale (1.0f);
        addAndMakeVisible (*control);
        advancedControls.push_back (std::move (control));
        advancedRoles.add (spec != nullptr ? spec->role : juce::String());
    }
}

DisplayUnit::~DisplayUnit()
{
    requests.reset();
}

float DisplayUnit::preferredHeight() const
{
    if (displays.empty() && advancedControls.empty())
        return 0.0f;

    const auto& th = lookAndFeel.theme;
    return (displays.empty() ? 0.0f : th.displayHeight) + th.unitHeader + (advancedControls.empty() ? 0.0f : th.advancedHeight);
}

bool DisplayUnit::wantsSamples() const
{
    return std::any_of (displays.begin(), displays.end(), [] (const auto& d) { return d->wantsSamples(); });
}

juce::Rectangle<float> DisplayUnit::screenArea() const
{
    const auto& th = lookAndFeel.theme;
    const auto& ps = th.pane;
    const auto W = (float) getWidth(), H = (float) getHeight();
    const float adv = advancedControls.empty() ? 0.0f : th.advancedHeight;

    if (stacked)
        return { ps.stackedInset, ps.stackedHeader, W - 2.0f * ps.stackedInset,
                 displays.empty() ? 0.0f : juce::jmax (0.0f, H - ps.stackedHeader - ps.stackedInset - adv) };

    return { th.earWidth + ps.screenInset, th.unitHeader, W - 2.0f * (th.earWidth + ps.screenInset), displays.empty() ? 0.0f : th.displayHeight };
}

juce::Rectangle<float> DisplayUnit::stripArea() const
{
    const auto s = screenArea();
    return { s.getX(), s.getBottom(), s.getWidth(), advancedControls.empty() ? 0.0f : lookAndFeel.theme.advancedHeight };
}

void DisplayUnit::dropPlate()
{
    plateCache = {};

    // The displays keep what the plate shows under their spectrum fills.
    for (auto& d : displays)
        d->backgroundChanged();
}

void DisplayUnit::moved() { dropPlate(); }
void DisplayUnit::parentSizeChanged() { dropPlate(); }
void DisplayUnit::parentHierarchyChanged() { dropPlate(); }

void DisplayUnit::resized()
{
    dropPlate();
    const auto& th = lookAndFeel.theme;
    const auto& ps = th.pane;
    const auto W = (float) getWidth();
    const auto s = screenArea();
    const juce::Rectangle<float> inner (s.getX() + ps.displayInsetX, s.getY() + ps.displayInsetY,
                                        juce::jmax (0.0f, s.getWidth() - 2.0f * ps.displayInsetX),
                                        juce::jmax (0.0f, s.getHeight() - 2.0f * ps.displayInsetY));

    float sum = 0.0f;
    int flexible = 0;

    for (const auto& d : displays)
    {
        sum += juce::jmax (0.0f, d->preferredWidth());
        flexible += d->preferredWidth() <= 0.0f ? 1 : 0;
    }

    const int n = juce::jmax (1, (int) displays.size());
    const float flexWidth = flexible > 0 ? (inner.getWidth() - sum - ps.displayGap * (float) (n - 1)) / (float) flexible : 0.0f;
    float x = inner.getX(), remaining = inner.getWidth();
    dividers.clear();

    for (size_t i = 0; i < displays.size(); ++i)
    {
        auto& d = *displays[i];
        const float width = juce::jmin (remaining, d.preferredWidth() > 0.0f ? d.preferredWidth() : flexWidth);
        d.setBounds (juce::roundToInt (x), juce::roundToInt (inner.getY()), juce::roundToInt (width), juce::roundToInt (inner.getHeight()));
        x += width;
        remaining -= width;

        if (i + 1 < displays.size())
        {
            dividers.push_back (x + ps.displayGap / 2.0f);
            const float gap = juce::jmin (ps.displayGap, remaining);
            x += gap;
            remaining -= gap;
        }
    }

    const auto chipFont = th.font (8.5f, true).withExtraKerningFactor (0.2f);
    float right = stacked ? W - ps.stackedInset : W - th.earWidth - ps.chipInset;
    const float chipY = stacked ? ps.stackedChipTop : (th.unitHeader - ps.chipHeight) / 2.0f;

    for (auto it = traceKeyList.rbegin(); it != traceKeyList.rend(); ++it)
    {
        const float cw = chipFont.getStringWidthFloat (it->label) + ps.chipPadding;
        it->area = { right - cw, chipY, cw, ps.chipHeight };
        right -= cw + ps.chipGap;
    }

    if (advancedControls.empty())
        return;

    const auto strip = stripArea();
    const auto count = (float) advancedControls.size();
    const float slot = juce::jmin (ps.stripSlot, (strip.getWidth() - ps.stripLabelWidth) / count);
    float left = strip.getX() + ps.stripPadding;
    const float top = strip.getY();

    for (size_t i = 0; i < advancedControls.size(); ++i)
    {
        auto& c = *advancedControls[i];

        if (i > 0)
        {
            left += slot;

            if (advancedRoles[(int) i] != advancedRoles[(int) i - 1])
                left += ps.stripRoleGap;
        }

        const float cx = left + slot / 2.0f;

        if (c.getKeyMode() == FaceControl::KeyMode::none)
        {
            const float side = 2.0f * c.getSpec().r;
            c.setBounds (juce::Rectangle<float> (side, side).withCentre ({ cx, top + ps.stripKnobCentre }).getSmallestIntegerContainer());
        }
        else
        {
            const float w = c.getKeyMode() == FaceControl::KeyMode::onOff
                                ? juce::jmin (ps.stripSwitchWidth, slot - ps.stripPadding)
                                : juce::jmin ((float) juce::jmax (c.getSpec().labels.size(), 2) * ps.stripSegmentWidth, slot - ps.stripPadding);
            const float y0 = std::floor (top + ps.stripKeyTop), y1 = std::ceil (top + ps.stripKeyBottom);
            c.setBounds (juce::roundToInt (cx - w / 2.0f), (int) y0, juce::roundToInt (juce::jmax (0.0f, w)), (int) (y1 - y0));
        }
    }
}

void DisplayUnit::feed (const UiFeed& feed)
{
    updateCurve (feed.sampleRate);

    for (auto& d : displays)
        d->feed (feed);

    // The strip's value badges follow the parameters; a tick that changed none of their
    // texts leaves the strip as it is drawn.
    if (! advancedControls.empty())
    {
        auto texts = badgeTexts();

        if (texts != shownBadges)
        {
            shownBadges = std::move (texts);
            repaint (stripArea().getSmallestIntegerContainer());
        }
    }
}

juce::String DisplayUnit::badgeTexts() const
{
    juce::String texts;

    for (const auto& c : advancedControls)
        if (c->getKeyMode() == FaceControl::KeyMode::none)
            if (auto* p = processor.parameter (c->getSpec().param))
                texts << valueText (*p) << '\n';

    return texts;
}

void DisplayUnit::applyStripInk (juce::Colour panelColour)
{
    for (auto& c : advancedControls)
    {
        c->setStripInk (stripInkFor (panelColour));
        c->repaint();
    }
}

void DisplayUnit::setFinish (juce::Colour c)
{
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    const float L = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const auto mix = [L] (float v) { return juce::jlimit (0.0f, 1.0f, L + 0.35f * (v - L)); };
    finish = juce::Colour::fromFloatRGBA (mix (r), mix (g), mix (b), 1.0f);
    dropPlate();
    applyStripInk (c);
    repaint();
}

void DisplayUnit::toggleTrace (const juce::String& key)
{
    const juce::Identifier id (key);
    processor.setViewProperty (id, ! (bool) processor.getViewProperty (id, true));
    repaint();
}

void DisplayUnit::mouseDown (const juce::MouseEvent& e)
{
    for (const auto& t : traceKeyList)
        if (t.area.contains (e.position))
            toggleTrace (t.key);
}

void DisplayUnit::mouseMove (const juce::MouseEvent& e)
{
    const bool over = std::any_of (traceKeyList.begin(), traceKeyList.end(), [&] (const TraceKey& t) { return t.area.contains (e.position); });
    setMouseCursor (over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void DisplayUnit::updateCurve (double sampleRate) { requests->updateCurve (sampleRate); }

void DisplayUnit::updateCurves (const std::vector<float>& values, const juce::String& signature, double sampleRate, bool bypassed)
{
    requests->updateCurves (values, signature, sampleRate, bypassed);
}

void DisplayUnit::takeCurve (ProbeCurve curve) { requests->takeCurve (std::move (curve)); }
bool DisplayUnit::hasCurve() const { return requests->hasCurve(); }
bool DisplayUnit::waitForCurve (int timeoutMs) { return requests->waitForCurve (timeoutMs); }

juce::String DisplayUnit::thdText() const
{
    const auto& c = requests->capture();

    if (c.input.empty())
        return glyph::enDash();

    return juce::String (c.thdPercent, c.thdPercent < 10.0f ? 2 : 1) + " %";
}

juce::Colour DisplayUnit::ink() const
{
    return (isBright (finish) ? juce::Colour (0xff1f2124) : juce::Colour (0xffe4e7ea)).withAlpha (0.82f);
}

void DisplayUnit::paint (juce::Graphics& g)
{
    const float scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());

    // The plate's pixels are the device's wherever the pane lies between them (a window
    // size off whole device pixels puts it there): drawn that much further in, one pixel
    // more each way, it is copied one to one, never resampled.
    const auto phase = devicePhase (*this, scale);
    const int w = (int) std::ceil ((float) getWidth() * scale + phase.x), h = (int) std::ceil ((float) getHeight() * scale + phase.y);

    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    if (! plateCache.isValid() || plateCacheScale != scale || platePhase != phase || plateCache.getWidth() != w || plateCache.getHeight() != h)
    {
        // Opaque, so a copy into the window is a straight conversion of pixels, no blend.
        plateCache = juce::Image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
        juce::Graphics cg (plateCache);
        cg.addTransform (juce::AffineTransform::scale (scale).translated (phase));
        paintBackdrop (cg);
        paintPlate (cg);
        plateCacheScale = scale;
        platePhase = phase;
    }

    copyKeptImage (g, plateCache, getLocalBounds(), scale, phase);

    const auto inkColour = ink();

    // A tick repaints a few strips of the displays: the header and the strip are left
    // alone unless the area being painted reaches them.
    const int headerBottom = juce::roundToInt (stacked ? lookAndFeel.theme.pane.stackedHeader : lookAndFeel.theme.unitHeader);

    if (g.clipRegionIntersects ({ 0, 0, getWidth(), headerBottom }))
        paintChipsAndTitle (g, inkColour);

    if (g.clipRegionIntersects (stripArea().getSmallestIntegerContainer().expanded (2)))
        paintStrip (g, inkColour);
}

void DisplayUnit::paintBackdrop (juce::Graphics& g)
{
    // What the parent paints behind the pane (the editor's background), at the pane's
    // place in it; without a parent, the theme's window colour.
    g.fillAll (lookAndFeel.theme.window);

    if (auto* parent = getParentComponent())
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (-getPosition());
        parent->paint (g);
    }
}

void DisplayUnit::paintPlate (juce::Graphics& g)
{
    const auto& th = lookAndFeel.theme;
    const auto b = getLocalBounds().toFloat();
    const auto W = b.getWidth(), H = b.getHeight();

    g.setGradientFill (juce::ColourGradient (finish.brighter (isBright (finish) ? 0.1f : 0.035f), 0.0f, 0.0f,
                                             finish.darker (0.16f), 0.0f, H, false));
    g.fillRoundedRectangle (b, 3.0f);

    juce::Random grain (47);

    for (int y = 0; (float) y < H; y += 2)
    {
        g.setColour ((grain.nextBool() ? juce::Colours::white : juce::Colours::black).withAlpha (0.02f));
        g.fillRect (0.0f, (float) y, W, 1.0f);
    }

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (0.0f, W - 1.0f), juce::jmax (0.0f, H - 1.0f), 3.0f, 1.0f);

    if (stacked)
    {
        for (const auto& c : { juce::Point<float> (15, 15), { 15, H - 15 }, { W - 15, 15 }, { W - 15, H - 15 } })
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd9dde1), c.x - 1.5f, c.y - 2.0f,
                                                     juce::Colour (0xff3a3d42), c.x + 5.0f, c.y + 5.0f, true));
            g.fillEllipse (c.x - 5.0f, c.y - 5.0f, 10.0f, 10.0f);
            juce::Path slot;
            slot.addRectangle (-3.5f, -0.6f, 7.0f, 1.2f);
            slot.applyTransform (juce::AffineTransform::rotation (-0.61f).translated (c.x, c.y));
            g.setColour (juce::Colour (0xff2a2c2f));
            g.fillPath (slot);
        }
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.12f));
        g.drawVerticalLine (juce::roundToInt (th.earWidth), 2.0f, H - 2.0f);
        g.drawVerticalLine (juce::roundToInt (W - th.earWidth), 2.0f, H - 2.0f);
        g.setColour (th.window);

        for (const float earX : { th.earWidth / 2.0f, W - th.earWidth / 2.0f })
            for (const float fy : { 0.18f, 0.82f })
                g.fillRoundedRectangle (juce::Rectangle<float> (20.0f, 10.0f).withCentre ({ earX, fy * H }), 5.0f);
    }

    const auto screen = screenArea();
    const float hs = juce::jmax (0.0f, screen.getHeight() - 6.0f);

    if (screen.getWidth() > 0.0f && hs > 0.0f)
    {
        const juce::Rectangle<float> R (screen.getX(), screen.getY(), screen.getWidth(), hs);
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawRoundedRectangle (R.expanded (1.5f), 10.0f, 1.0f);
        g.setGradientFill (juce::ColourGradient (th.displayGlass, R.getCentreX(), R.getY(), th.displayBezel, R.getCentreX(), R.getY() + hs + 60.0f, true));
        g.fillRoundedRectangle (R, 9.0f);
        g.setColour (juce::Colours::black);
        g.drawRoundedRectangle (R, 9.0f, 1.5f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), 0.0f, R.getY(),
                                                 juce::Colours::transparentBlack, 0.0f, R.getY() + 14.0f, false));
        g.fillRoundedRectangle (R.withHeight (juce::jmin (14.0f, R.getHeight())), 9.0f);

        juce::Path sheen;
        sheen.addTriangle (R.getX(), R.getY(), R.getX() + 0.35f * R.getWidth(), R.getY(), R.getX(), R.getY() + 0.6f * hs);
        g.setColour (juce::Colours::white.withAlpha (0.03f));
        g.fillPath (sheen);

        for (const float x : dividers)
        {
            const float top = screen.getY() + 8.0f, bottom = screen.getBottom() - 8.0f;

            if (bottom <= top)
                continue;

            juce::ColourGradient grad (juce::Colours::white.withAlpha (0.0f), 0.0f, top, juce::Colours::white.withAlpha (0.0f), 0.0f, bottom, false);
            grad.addColour (0.5, juce::Colours::white.withAlpha (0.09f));
            g.setGradientFill (grad);
            g.fillRect (juce::Rectangle<float> (x, top, 1.0f, bottom - top));
        }
    }
}

void DisplayUnit::paintChipsAndTitle (juce::Graphics& g, juce::Colour inkColour)
{
    const auto& th = lookAndFeel.theme;
    const auto W = (float) getWidth();

    g.setColour (inkColour);
    g.setFont (th.font (10.0f, true).withExtraKerningFactor (0.22f));
    const auto& ps = th.pane;
    g.drawText (title, stacked ? juce::Rectangle<float> (ps.stackedTitleLeft, ps.stackedChipTop, 0.6f * W, ps.chipHeight) : juce::Rectangle<float> (th.earWidth + ps.chipInset, 0.0f, 0.6f * W, th.unitHeader),
                juce::Justification::centredLeft, true);

    const auto chipFont = th.font (8.5f, true).withExtraKerningFactor (0.2f);

    for (const auto& t : traceKeyList)
    {
        const bool on = (bool) processor.getViewProperty (juce::Identifier (t.key), true);
        const juce::Point<float> dot (t.area.getX() + 7.0f, t.area.getCentreY());

        if (on)
        {
            g.setColour (th.accent.withAlpha (0.35f));
            g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (dot));
            g.setColour (th.accent);
        }
        else
        {
            g.setColour (juce::Colour (0xff3a3e44));
        }

        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (dot));
        g.setColour (inkColour);
        g.setFont (chipFont);
        g.drawText (t.label, juce::Rectangle<float> (t.area.getX() + 15.0f, t.area.getY(), juce::jmax (0.0f, t.area.getWidth() - 15.0f), t.area.getHeight()),
                    juce::Justification::centredLeft, true);
    }
}

void DisplayUnit::paintStrip (juce::Graphics& g, juce::Colour inkColour)
{
    if (advancedControls.empty())
        return;

    const auto& th = lookAndFeel.theme;
    const auto strip = stripArea();
    g.setColour (inkColour.withMultipliedAlpha (0.45f));
    g.setFont (th.font (7.6f, true).withExtraKerningFactor (0.3f));
    g.drawText ("ADVANCED", juce::Rectangle<float> (strip.getRight() - th.pane.stripLabelWidth, strip.getY(), th.pane.stripLabelWidth - 4.0f, th.advancedHeight),
                juce::Justification::centredRight, true);

    const auto labelFont = th.font (7.6f, true).withExtraKerningFactor (0.16f);
    const auto badgeFont = th.font (8.4f, true);

    for (size_t i = 0; i < advancedControls.size(); ++i)
    {
        const auto& c = *advancedControls[i];
        const auto bounds = c.getBounds().toFloat();
        const bool knob = c.getKeyMode() == FaceControl::KeyMode::none;
        const float cx = bounds.getCentreX();

        g.setColour (inkColour);
        g.setFont (labelFont);
        g.drawText (c.getSpec().label, juce::Rectangle<float> (110.0f, 10.0f).withCentre ({ cx, knob ? strip.getY() + 9.0f : bounds.getY() - 8.0f }),
                    juce::Justification::centred, true);

        if (knob)
        {
            if (auto* p = processor.parameter (c.getSpec().param))
            {
                const auto text = valueText (*p);
                const float w = badgeFont.getStringWidthFloat (text) + 12.0f;
                const juce::Rectangle<float> badge (cx - w / 2.0f, bounds.getBottom() + 9.0f - 6.5f, w, 13.0f);
                g.setColour (juce::Colour (0xff07080a));
                g.fillRoundedRectangle (badge, 3.0f);
                g.setColour (th.accent);
                g.setFont (badgeFont);
                g.drawText (text, badge, juce::Justification::centred, false);
            }
        }

        if (i > 0 && advancedRoles[(int) i] != advancedRoles[(int) i - 1])
        {
            g.setColour (inkColour.withMultipliedAlpha (0.25f));
            g.fillRect (juce::Rectangle<float> (bounds.getX() - 30.0f, strip.getY() + 12.0f, 1.0f, th.advancedHeight - 24.0f));
        }
    }
}

void DisplayUnit::paintOverChildren (juce::Graphics& g)
{
    std::vector<FaceControl*> controls;

    for (auto& c : advancedControls)
        controls.push_back (c.get());

    paintLearnMarks (g, controls, host, lookAndFeel.theme);
}

} // namespace quarnel::hw
