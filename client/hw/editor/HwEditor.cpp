#include "client/hw/editor/HwEditor.h"

#include "client/hw/face/HwBrandImages.h"
#include "client/hw/editor/HwEditorMenus.h"
#include "client/hw/editor/HwEditorScreenFit.h"
#include "client/hw/editor/HwEditorShortcuts.h"
#include "client/hw/HwIds.h"
#include "base/HwOpener.h"
#include "client/hw/HwPresetFile.h"
#include "client/hw/editor/HwWindowViewable.h"
#include "update/UpdateOverlay.h"

#include <utility>

#ifndef QN_MAKER_SITE
 #define QN_MAKER_SITE ""
#endif

namespace quarnel::hw
{

namespace
{
    const juce::Identifier displayOpenProperty { "displayOpen" };
    const juce::Identifier windowPercentProperty { "windowPercent" }; // the window scale, in whole percent
    constexpr double menuItemHeight = 28.0;                           // a popup menu's rows at scale 1

    Theme makeTheme (const UnitSpec& spec)
    {
        auto theme = Theme::fromJson (spec.face.themeJson);
        loadBrandTypefaces (theme);
        return theme;
    }

} // namespace

//==============================================================================
Editor::Editor (Processor& p)
    : juce::AudioProcessorEditor (p),
      clock ([] { return juce::Time::getMillisecondCounterHiRes(); }),
      processor (p),
      theme (makeTheme (p.getSpec())),
      lookAndFeel (theme),
      faceLayout (FaceLayout::forUnit (p.getSpec())),
      layout (EditorLayout::of (faceLayout, theme)),
      content (theme),
      menuBar (lookAndFeel, brandWordmark(), p.getSpec().info.shortName),
      infoBar (theme, p.getSpec().info.shortName),
      tooltipWindow (this, 700),
      updateChecker (p.getSpec().info.codeName, p.getSpec().info.version, *this, &lookAndFeel,
                     update::UpdateConfig::fromBuild (p.getSpec().info.maker))
{
    setLookAndFeel (&lookAndFeel);
    tooltipWindow.setLookAndFeel (&lookAndFeel);

    faceplate = std::make_unique<Faceplate> (processor, *this, lookAndFeel, processor.getSpec().face, faceLayout);
    displayUnit = std::make_unique<DisplayUnit> (processor, *this, lookAndFeel, faceLayout, processor.getSpec().face.displays);
    layout.paneHeight = displayUnit->preferredHeight();

    addAndMakeVisible (content);
    content.addAndMakeVisible (menuBar);
    content.addChildComponent (tray);

    if (layout.earCrop() > 0.0f && layout.artWidth > 0.0f)
    {
        content.addAndMakeVisible (earHolder);
        earHolder.setInterceptsMouseClicks (false, true);
        earHolder.addAndMakeVisible (*faceplate);
    }
    else
    {
        content.addAndMakeVisible (*faceplate);
    }

    content.addChildComponent (*displayUnit);
    content.addAndMakeVisible (infoBar);

    displayUnit->setFinish (faceplate->finish());
    menuBar.setTagline (processor.getSpec().info.description);

    addChildComponent (notices);
    notices.setColours ({ theme.card, theme.cardInk, theme.accent, theme.window });

    menuBar.onKey = [this] (MenuKey key) { keyClicked (key); };
    menuBar.presetName = [this] { return processor.presetDisplayName(); };
    menuBar.activeSlot = [this] { return (int) processor.getActiveSlot(); };
    menuBar.canUndo = [this] { return processor.getUndoHistory().firstDifferentFromNow() >= 0; };
    menuBar.canRedo = [this] { return processor.getUndoHistory().canRedo(); };
    menuBar.learnBanner = [this] { return learnBanner(); };
    menuBar.learnMode = [this] { return isLearnMode(); };
    menuBar.displayOpen = [this] { return isDisplayOpen(); };
    menuBar.setShowView (! isPaneEmpty());

    learnStateSeen = processor.getMidiLearn().getState();
    processor.getMidiLearn().setChangeCallback ([this] { learnStateChanged(); });

    // A host may restore its state after it made the view: the restored pane state is
    // taken over with the restore while the window shows, and otherwise as it comes
    // on the screen, before the host asks for its size (updateTimer). Before that the
    // host's frame is not called: until a view is attached the toolkit's messages run
    // on a thread of the plug-in's own, not on the host's.
    processor.onStateRestored = [this] {
        scaleToRestore = true;

        if (isShowing())
            applyDisplayState();
    };

    baseWidth = layout.baseWidth();
    setWantsKeyboardFocus (true);
    setResizable (true, true);

    // A size the user drags the corner to is kept with the host state, as a size chosen
    // from the menu is.
    cornerRelease.released = [this] { keepScale ((double) getWidth() / baseWidth); };

    if (resizableCorner != nullptr)
        resizableCorner->addMouseListener (&cornerRelease, false);

    displayShown = ! isDisplayOpen();
    applyDisplayState();
}

Editor::~Editor()
{
    stopTimer();

    if (resizableCorner != nullptr)
        resizableCorner->removeMouseListener (&cornerRelease);

    // Nothing of MIDI learn reaches this editor any more, and a learn left
    // listening would keep every mapped controller from its parameter.
    auto& learn = processor.getMidiLearn();
    learn.setChangeCallback (nullptr);
    processor.onStateRestored = nullptr;

    if (learn.getState() != MidiLearn::idle)
        learn.cancel();

    processor.getTaps().setStreamsWanted (false);
    closeOpenWindows();

    tooltipWindow.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
// Layout and scaling

bool Editor::isPaneEmpty() const
{
    return displayUnit == nullptr || displayUnit->preferredHeight() <= 0.0f;
}

bool Editor::isDisplayOpen() const
{
    return (bool) processor.getViewProperty (displayOpenProperty, true) && ! isPaneEmpty();
}

void Editor::setDisplayOpen (bool open)
{
    processor.setViewProperty (displayOpenProperty, open);
    applyDisplayState();
}

void Editor::applyDisplayState()
{
    const bool open = isDisplayOpen();
    const int w = getWidth();
    const bool restoring = std::exchange (scaleToRestore, false);

    if (open == displayShown && w > 0 && ! restoring)
        return;

    displayShown = open;
    layout.paneHeight = displayUnit->preferredHeight();
    baseHeight = layout.baseHeightFor (baseWidth, open);
    layoutContent();
    displayUnit->setVisible (open);

    // A restored state brings its window scale, fitted to the screen, in one size change;
    // a change of the pane alone keeps the scale shown.
    const auto area = screenArea();
    const int width = restoring ? restoredWidth (w, area) : w;
    const auto size = EditorScreenFit::windowFor (baseWidth, baseHeight, width, area);
    applyResizeLimits (size);
    setSize (size.width, size.height);
    menuBar.repaint();
}

void Editor::applyResizeLimits (const EditorLayout::WindowSize& size)
{
    // The new aspect ratio and limits go in together and resize nothing: JUCE's
    // setResizeLimits fits the current bounds to the new limits at once, under the
    // old aspect ratio, and the host would be asked for that size before the real one.
    auto* limits = getConstrainer();

    if (limits == nullptr)
        return;

    if (baseHeight > 0)
        limits->setFixedAspectRatio ((double) baseWidth / (double) baseHeight);

    // The minimum holds for both states of the pane: hosts that read it once, with the
    // pane open, would otherwise hold a closed pane's window above its size.
    const int smallest = std::min (layout.baseHeightFor (baseWidth, true), layout.baseHeightFor (baseWidth, false));
    const int minHeight = std::min (size.minHeight, EditorLayout::roundEven (smallest * 0.75));
    limits->setSizeLimits (size.minWidth, minHeight, size.maxWidth, size.maxHeight);
}

void Editor::keepScale (double scale)
{
    processor.setViewProperty (windowPercentProperty, juce::roundToInt (scale * 100.0));
}

int Editor::restoredWidth (int currentWidth, juce::Rectangle<int> area) const
{
    // The host state keeps view properties as whole numbers.
    const int percent = processor.getViewProperty (windowPercentProperty, 0);

    if (percent <= 0)
        return currentWidth;

    const double fitting = EditorScreenFit::scaleThatFits (baseWidth, baseHeight, juce::jlimit (75, 200, percent) / 100.0,
                                                           EditorMenus::sizeFactors, area);
    return EditorLayout::roundEven (baseWidth * fitting);
}

juce::Rectangle<int> Editor::screenArea() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;

    if (isShowing())
        display = displays.getDisplayForRect (getScreenBounds());

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

void Editor::fitToScreen()
{
    if (baseWidth <= 0 || baseHeight <= 0)
        return;

    const auto area = screenArea();
    const auto size = EditorScreenFit::limitsFor (baseWidth, baseHeight, getWidth(), area);
    applyResizeLimits (size);

    // A host's window taller than the panel (one that keeps its window as the pane
    // closes) or as wide as the screen holds (a size the host saved) is the host's: the
    // panel takes its width and the backdrop the rest.
    if (getWidth() <= size.maxWidth)
        return;

    const double scale = EditorScreenFit::scaleThatFits (baseWidth, baseHeight, (double) getWidth() / baseWidth,
                                                         EditorMenus::sizeFactors, area);

    if (EditorScreenFit::fits (baseWidth, baseHeight, scale, area))
        setSize (EditorLayout::roundEven (baseWidth * scale), EditorLayout::roundEven (baseHeight * scale));
    else
        setSize (size.maxWidth, size.maxHeight);
}

bool Editor::widerThanTheScreen() const
{
    return baseWidth > 0 && baseHeight > 0
           && getWidth() > EditorScreenFit::limitsFor (baseWidth, baseHeight, getWidth(), screenArea()).maxWidth;
}

void Editor::layoutContent()
{
    const auto p = layout.place (baseWidth, baseHeight, displayShown);

    content.setBounds (p.content);
    menuBar.setBounds (p.menuBar);
    tray.setVisible (p.trayVisible);
    tray.setStyle (theme.earWidth, p.traySquare);
    tray.setBounds (p.tray);

    if (p.cropped)
        earHolder.setBounds (p.earHolder);

    faceplate->setBounds (p.faceplate);

    if (displayUnit->isStacked() != p.stacked)
    {
        displayUnit->setStacked (p.stacked);
        displayUnit->resized();
        displayUnit->repaint();
    }

    displayUnit->setBounds (p.displayPane);
    infoBar.setBounds (p.infoBar);
}

void Editor::resized()
{
    if (baseWidth <= 0)
        return;

    const float s = (float) getWidth() / (float) baseWidth;
    content.setTransform (juce::AffineTransform::scale (s));
    lookAndFeel.setScale (juce::jlimit (0.5f, 3.0f, s));
    notices.setBounds (getLocalBounds());
    backdrop.repaint();

    // A host that sizes its window on its own can make it wider than the screen holds;
    // the next tick brings it down, outside the host's own resize.
    fitDue = widerThanTheScreen();
}

void Editor::paint (juce::Graphics& g)
{
    // The scaled content paints its own background: only the sliver it leaves uncovered
    // (the window's size rounded to even pixels) needs the window colour.
    const auto covered = content.getBounds().toFloat().transformedBy (content.getTransform());
    g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (covered.getX()), (int) std::ceil (covered.getY()),
                                                                   (int) std::floor (covered.getRight()), (int) std::floor (covered.getBottom())));

    // What a host gives beyond the panel (a window it keeps taller than the panel asked
    // for) shows the panel's own backdrop, carried on below it.
    if (! g.isClipEmpty())
    {
        g.setGradientFill (EditorContent::backdrop (theme, covered.getY(), std::max (covered.getY() + 1.0f, covered.getBottom())));
        g.fillAll();
    }
}

//==============================================================================
// The tick

void Editor::visibilityChanged() { updateTimer(); }

void Editor::parentHierarchyChanged()
{
    backdrop.follow (getParentComponent());
    updateTimer();
}

void Editor::updateTimer()
{
    if (! isShowing())
    {
        stopTimer();
        stoppedShowing();
        return;
    }

    if (! isTimerRunning())
    {
        if (scaleToRestore || isDisplayOpen() != displayShown)
            applyDisplayState(); // a state restored while the window was away

        lastTickMs = clock();
        ticksToViewCheck = 0;
        shownOnScreen = true;
        fitToScreen();
        startTimerHz (30);
    }
}

void Editor::stoppedShowing()
{
    if (! shownOnScreen)
        return;

    shownOnScreen = false;

    // A learn left listening would take the next controller the host sends (hosts
    // send some on their own, on stop and rewind) for a control nobody sees.
    if (processor.getMidiLearn().getState() != MidiLearn::idle)
        processor.getMidiLearn().cancel();

    endGestures();
    closeOpenWindows();
    notices.dismiss();
    updateChecker.stopJob(); // as closing does: a result would bring the card back
    updateChecker.hide();
    tooltipWindow.hideTip();
    processor.getTaps().setStreamsWanted (false);
    repaintLearnParts();
}

void Editor::endGestures()
{
    const auto end = [] (FaceControl* control) {
        if (control != nullptr)
        {
            control->release();
            control->endWheelGesture();
        }
    };

    for (const auto& control : faceplate->controls())
        end (control.get());

    for (const auto& control : displayUnit->getAdvancedControls())
        end (control.get());
}

void Editor::closeOpenWindows()
{
    // JUCE cannot close one menu alone; all of them go only while one of ours is open.
    if (openMenus > 0)
        juce::PopupMenu::dismissAllActiveMenus();

    closeAlerts();
    fileChooser.reset();
}

void Editor::timerCallback()
{
    // The toolkit reports a window that a host hid with its own window as showing;
    // the window system is asked a few times a second. While the window is hidden
    // the tick, slower, only asks.
    constexpr int hiddenTickMs = 200;

    if (--ticksToViewCheck <= 0)
    {
        ticksToViewCheck = 6;

        if (isShowing() && ! isWindowViewable (*this))
        {
            stoppedShowing();
            ticksToViewCheck = 1;

            if (getTimerInterval() != hiddenTickMs)
                startTimer (hiddenTickMs);

            return;
        }

        if (getTimerInterval() == hiddenTickMs)
        {
            // On the screen again.
            shownOnScreen = true;
            fitToScreen();
            lastTickMs = clock();
            startTimerHz (30);
            return;
        }
    }
    else if (getTimerInterval() == hiddenTickMs)
    {
        return;
    }

    const double now = clock();
    const double dt = EditorDrain::tickSeconds (now, lastTickMs);
    lastTickMs = now;

    if (std::exchange (fitDue, false))
        fitToScreen();

    if (keyFocusTicks > 0)
    {
        --keyFocusTicks;
        focusWhereKeysWork();
    }

    if (isDisplayOpen() != displayShown)
        applyDisplayState();

    const bool wanted = displayShown && displayUnit->wantsSamples();
    processor.getTaps().setStreamsWanted (wanted);

    drain.drain (processor.getTaps());

    const auto feed = drain.feed (processor.getSampleRate(), dt);
    faceplate->feed (feed);

    if (displayShown)
        displayUnit->feed (feed);

    const auto signature = barSignature();

    if (signature != lastBarSignature)
    {
        lastBarSignature = signature;
        menuBar.repaint();
    }

    if (armedParam().isNotEmpty() || isLearnMode())
    {
        faceplate->repaint();
        displayUnit->repaint();
        menuBar.repaint (EditorLayout::roundEven (menuBar.keyArea (MenuKey::midi)));
    }

    juce::String help;

    if (auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        under != nullptr && (under == this || isParentOf (under)))
        if (auto* client = dynamic_cast<juce::TooltipClient*> (under))
            help = client->getTooltip().replace ("\n", "   ");

    infoBar.setText (help);
}

juce::String Editor::barSignature() const
{
    return processor.presetDisplayName() + "|" + juce::String ((int) processor.getActiveSlot()) + "|"
           + (processor.getUndoHistory().firstDifferentFromNow() >= 0 ? "1" : "0") + "|"
           + (processor.getUndoHistory().canRedo() ? "1" : "0") + "|" + learnBanner();
}

juce::String Editor::learnBanner() const
{
    return EditorLearn::banner (processor, clock(), learnedAtMs);
}

//==============================================================================
// Keys and menus

void Editor::endWheelGestures()
{
    faceplate->endWheelGestures();
    quarnel::hw::endWheelGestures (displayUnit->getAdvancedControls());
}

// Every key has its case and there is no default: a key added to the bar without a
// case here does not compile.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
void Editor::keyClicked (MenuKey key)
{
    const auto anchor = menuBar.keyArea (key);

    switch (key)
    {
        case MenuKey::menu:
        case MenuKey::preset:
            showMenuAt (buildMainMenu (key == MenuKey::menu), anchor, [this] (int id) { chooseMainItem (id); });
            break;
        case MenuKey::midi:
            showMenuAt (buildMidiMenu(), anchor, [this] (int id) { chooseSettingsItem (id); });
            break;
        case MenuKey::settings:
            showMenuAt (buildSettingsMenu(), anchor, [this] (int id) { chooseSettingsItem (id); });
            break;
        case MenuKey::save:
            launchSaveChooser();
            break;
        case MenuKey::view:
            setDisplayOpen (! isDisplayOpen());
            break;
        case MenuKey::help:
        {
            const auto& url = processor.getSpec().info.manualUrl;

            if (url.isNotEmpty())
                openOrTell (url, "The manual could not be opened", "The manual is at " + url + ".");
            break;
        }
        // The keys that change the setting end an open wheel gesture first.
        case MenuKey::prev:
            endWheelGestures();
            processor.stepPreset (-1);
            break;
        case MenuKey::next:
            endWheelGestures();
            processor.stepPreset (1);
            break;
        case MenuKey::a:
            endWheelGestures();
            processor.selectCompareSlot (Processor::A);
            break;
        case MenuKey::b:
            endWheelGestures();
            processor.selectCompareSlot (Processor::B);
            break;
        case MenuKey::copy:
            endWheelGestures();
            processor.copyAToB();
            break;
        case MenuKey::undo:
            endWheelGestures();
            processor.getUndoHistory().undo();
            break;
        case MenuKey::redo:
            endWheelGestures();
            processor.getUndoHistory().redo();
            break;
    }

    menuBar.repaint();
}
#pragma GCC diagnostic pop

void Editor::showMenuAt (juce::PopupMenu menu, juce::Rectangle<float> anchorInBar, std::function<void (int)> result)
{
    menu.setLookAndFeel (&lookAndFeel);

    // The editor is the target: the menu bar sits inside the scaled content, and a
    // menu takes its target's transform on top of the look-and-feel's scale.
    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (this)
                       .withStandardItemHeight (EditorLayout::roundEven (menuItemHeight * lookAndFeel.getScale()));

    if (anchorInBar.getWidth() > 0.0f && anchorInBar.getHeight() > 0.0f)
        options = options.withTargetScreenArea (menuBar.localAreaToGlobal (EditorLayout::roundEven (anchorInBar)));

    ++openMenus;
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<Editor> (this), result] (int id) {
        if (safe == nullptr)
            return;

        safe->menuClosed();

        if (result)
            result (id);
    });
}

void Editor::menuClosed()
{
    --openMenus;

    // A menu window takes the X input focus while it is open. When it goes, the toolkit
    // may hand the focus back to the component it had before the menu, after the chosen
    // item has put it elsewhere (the notices card), or to nothing this window's keys
    // reach: Escape would then do nothing until the next click. For a few ticks the
    // focus is put where the keys work. After the item's own action, which the menu
    // posts too.
    keyFocusTicks = 10;
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Editor> (this)] {
        if (safe != nullptr)
            safe->focusWhereKeysWork();
    });
}

void Editor::focusWhereKeysWork()
{
    if (! isShowing())
        return;

    // The update card lies over everything else when it shows.
    auto* card = updateChecker.getCard();
    const bool carded = card != nullptr && card->isVisible();
    juce::Component* target = carded                ? static_cast<juce::Component*> (card)
                              : notices.isVisible() ? static_cast<juce::Component*> (&notices)
                                                    : this;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != nullptr && focused->isShowing() && (focused == target || target->isParentOf (focused)))
        return;

    // Only a focus that is nowhere or astray in this window moves: an alert, a file
    // dialog or another window keeps its own.
    auto* window = getTopLevelComponent();

    if (focused == nullptr || focused == window || window->isParentOf (focused))
    {
        if (carded)
            card->takeFocus();
        else
            target->grabKeyboardFocus();
    }
}

juce::PopupMenu Editor::buildMainMenu (bool withActions)
{
    userPresetFiles = EditorMenus::listUserPresets (processor.getSpec().info);
    return EditorMenus::mainMenu (processor, userPresetFiles, withActions);
}

juce::PopupMenu Editor::buildMidiMenu()
{
    return EditorMenus::midiMenu (processor.getMidiLearn());
}

juce::PopupMenu Editor::buildSettingsMenu()
{
    const double scale = baseWidth > 0 ? (double) getWidth() / baseWidth : 1.0;
    const auto area = screenArea();
    return EditorMenus::settingsMenu (
        processor, scale, isPaneEmpty(), isDisplayOpen(),
        [this] (juce::PopupMenu& m) { quarnnotices::addMenuItem (m, notices); },
        [this, area] (double factor) { return EditorScreenFit::fits (baseWidth, baseHeight, factor, area); });
}

void Editor::chooseMainItem (int id)
{
    if (id < 1)
        return;

    if (id <= EditorMenus::lastProgram)
    {
        endWheelGestures();
        processor.setCurrentProgram (id - 1);
    }
    else if (id <= EditorMenus::lastUserPreset)
    {
        const int position = id - EditorMenus::firstUserPreset;

        if (juce::isPositiveAndBelow (position, userPresetFiles.size()))
            loadPresetFile (userPresetFiles[position]);
    }
    else
    {
        switch (id)
        {
            case EditorMenus::resetId:
                endWheelGestures();
                processor.resetToDefaults();
                break;
            case EditorMenus::saveId: launchSaveChooser(); break;
            case EditorMenus::loadId: launchLoadChooser(); break;
            case EditorMenus::openFolderId:
            {
                const auto folder = PresetFile::ensureDefaultFolder (processor.getSpec().info);

                if (! folder.isDirectory())
                    showMessage ("The presets folder could not be created", "The presets folder is " + folder.getFullPathName() + ".");
                else
                    openOrTell (folder.getFullPathName(), "The presets folder could not be opened",
                                "The presets folder is " + folder.getFullPathName() + ".");
                break;
            }
            case EditorMenus::learnModeId: processor.getMidiLearn().setLearnMode (! processor.getMidiLearn().isLearnMode()); break;
            case EditorMenus::clearMappingsId: processor.getMidiLearn().clearAllMappings(); break;
            case EditorMenus::updatesId: updateChecker.checkNow(); break;
            case EditorMenus::manualId: keyClicked (MenuKey::help); break;
            default: break;
        }
    }

    repaintLearnParts();
}

void Editor::chooseSettingsItem (int id)
{
    if (id <= 0)
        return;

    if (id == EditorMenus::aboutId)
        showAbout();
    else if (id == EditorMenus::clearAllId)
    {
        processor.getMidiLearn().clearAllMappings();
        repaintLearnParts();
    }
    else if (id == EditorMenus::toggleLearnId)
    {
        processor.getMidiLearn().setLearnMode (! processor.getMidiLearn().isLearnMode());
        repaintLearnParts();
    }
    else if (id == EditorMenus::displaysId)
        setDisplayOpen (! isDisplayOpen());
    else if (id >= EditorMenus::firstSizeId)
    {
        const double factor = EditorMenus::sizeFactor (id);

        if (EditorScreenFit::fits (baseWidth, baseHeight, factor, screenArea()))
        {
            keepScale (factor);
            setSize (EditorLayout::roundEven (baseWidth * factor), EditorLayout::roundEven (baseHeight * factor));
        }
    }
}

bool Editor::keyPressed (const juce::KeyPress& key)
{
    auto& learn = processor.getMidiLearn();

    switch (EditorShortcuts::actionFor (key, learn.getState() != MidiLearn::idle || learn.isLearnMode()))
    {
        case EditorShortcuts::Action::endLearn:
            learn.setLearnMode (false);
            learn.cancel();
            return true;
        case EditorShortcuts::Action::undo:
            keyClicked (MenuKey::undo);
            return true;
        case EditorShortcuts::Action::redo:
            keyClicked (MenuKey::redo);
            return true;
        case EditorShortcuts::Action::none:
        default:
            return false;
    }
}

void Editor::showAlert (std::unique_ptr<juce::AlertWindow> window, std::function<void (int)> result)
{
    window->setLookAndFeel (&lookAndFeel);
    alerts.removeIf ([] (const auto& a) { return a == nullptr; });
    alerts.add (window.get());

    window.release()->enterModalState (true, juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<Editor> (this), result] (int r) {
                                           if (safe != nullptr && result)
                                               result (r);
                                       }),
                                       true);
}

void Editor::closeAlerts()
{
    for (auto& a : alerts)
        delete a.getComponent();

    alerts.clear();
}

void Editor::showMessage (const juce::String& title, const juce::String& message)
{
    auto window = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon, this);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    showAlert (std::move (window), {});
}

void Editor::showAbout()
{
    const auto& info = processor.getSpec().info;
    showMessage (info.shortName, "Version " + info.version + "\n" + info.maker + "\n" + juce::String (QN_MAKER_SITE));
}

void Editor::askReplace (const juce::File& existing, std::function<void (bool)> answer)
{
    auto window = std::make_unique<juce::AlertWindow> (
        EditorPresets::replaceTitle,
        "A preset named \"" + existing.getFileName() + "\" already exists in " + existing.getParentDirectory().getFullPathName()
            + ". Replace it?",
        juce::MessageBoxIconType::NoIcon, this);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    showAlert (std::move (window), [answer] (int r) { answer (r == 1); });
}

void Editor::openOrTell (const juce::String& target, const juce::String& title, const juce::String& message)
{
    if (! openExternally (target))
        showMessage (title, message);
}

void Editor::repaintLearnParts()
{
    menuBar.repaint();
    faceplate->repaint();
    displayUnit->repaint();
}

//==============================================================================
// Preset files

EditorPresets::Ui Editor::presetUi()
{
    EditorPresets::Ui ui;
    ui.showMessage = [this] (const juce::String& t, const juce::String& m) { showMessage (t, m); };
    ui.askReplace = [this] (const juce::File& f, std::function<void (bool)> a) { askReplace (f, std::move (a)); };
    ui.repaintBar = [this] { menuBar.repaint(); };
    return ui;
}

Editor::ChooserRequest Editor::saveRequest() { return EditorPresets::saveRequest (processor); }
Editor::ChooserRequest Editor::loadRequest() { return EditorPresets::loadRequest (processor); }

void Editor::launchSaveChooser()
{
    launchChooser (saveRequest(), [this] (const juce::File& f) { savePresetFile (f); });
}

void Editor::launchLoadChooser()
{
    launchChooser (loadRequest(), [this] (const juce::File& f) { loadPresetFile (f); });
}

void Editor::launchChooser (const ChooserRequest& request, std::function<void (const juce::File&)> chosen)
{
    // JUCE's zenity and kdialog choosers change the host's working directory and
    // never put it back.
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();

    fileChooser = std::make_unique<juce::FileChooser> (request.title, request.initial, request.patterns,
                                                       nativeChooser, false, nullptr);
    fileChooser->launchAsync (request.flags,
                              [safe = juce::Component::SafePointer<Editor> (this), chosen, workingDirectory] (const juce::FileChooser& c) {
                                  workingDirectory.setAsCurrentWorkingDirectory();
                                  const auto result = c.getResult();

                                  if (safe != nullptr && result != juce::File() && chosen)
                                      chosen (result);
                              });

    workingDirectory.setAsCurrentWorkingDirectory();
}

bool Editor::savePresetFile (const juce::File& file)
{
    return EditorPresets::save (processor, file, presetUi());
}

bool Editor::loadPresetFile (const juce::File& file)
{
    endWheelGestures();
    return EditorPresets::load (processor, file, presetUi());
}

//==============================================================================
// MIDI learn and tooltips

EditorLearn::Control Editor::controlOf (const ControlSpec& spec)
{
    EditorLearn::Control c;
    c.id = spec.id;
    c.param = spec.param;
    c.label = spec.label;

    for (const auto& l : spec.labels)
        c.stateLabels.add (l);

    return c;
}

bool Editor::isLearnMode() const { return processor.getMidiLearn().isLearnMode(); }
juce::String Editor::armedParam() const { return EditorLearn::armedParam (processor.getMidiLearn()); }

void Editor::learnClicked (const ControlSpec& control)
{
    if (auto* p = EditorLearn::parameterOf (processor, controlOf (control)))
        processor.getMidiLearn().armFor (p->getParameterID());
}

juce::String Editor::labelFor (const ControlSpec& control) const
{
    return EditorLearn::labelFor (processor, controlOf (control));
}

juce::String Editor::tooltipFor (const ControlSpec& control) const
{
    return EditorLearn::tooltip (processor, controlOf (control));
}

juce::PopupMenu Editor::learnMenuFor (const ControlSpec& control) const
{
    return EditorLearn::learnMenu (processor, controlOf (control));
}

void Editor::showLearnMenu (const ControlSpec& control)
{
    auto menu = learnMenuFor (control);

    if (menu.getNumItems() == 0)
        return;

    menu.setLookAndFeel (&lookAndFeel);
    const auto mouse = juce::Desktop::getMousePosition();
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withStandardItemHeight (EditorLayout::roundEven (menuItemHeight * lookAndFeel.getScale()))
                             .withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 });

    ++openMenus;
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<Editor> (this), copy = control] (int id) {
        if (safe == nullptr)
            return;

        safe->menuClosed();

        if (id > 0)
            safe->chooseLearnItem (copy, id);
    });
}

void Editor::chooseLearnItem (const ControlSpec& control, int id)
{
    EditorLearn::choose (processor, controlOf (control), id);
    repaintLearnParts();
}

void Editor::learnStateChanged()
{
    learnedAtMs = EditorLearn::stateChanged (processor.getMidiLearn(), learnStateSeen, clock(), learnedAtMs);
    repaintLearnParts();
}

void installEditor() noexcept
{
    Processor::setEditorFactory ([] (Processor& p) -> juce::AudioProcessorEditor* { return new Editor (p); });
}

} // namespace quarnel::hw
