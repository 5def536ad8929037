/*
 * Drives MainComponent through mouse presses, direct tile callbacks, catalogue hand-overs and
 * keyboard focus traversal. It then checks the addresses a BrowserStub records, the cursor shown,
 * layout bounds and rendered pixels. makeCatalogue gives each record numbered example.test
 * addresses, so every opened address names the record that produced it. MainComponentTestAccess
 * reaches private state such as the viewport, list, indices and spinner, and MouseEventBuilder
 * makes synthetic events at given positions. Each test builds its own component with noCatalogue
 * and applies records through Access::applyCatalogue before pressing anything.
 */
#include "BrowserStub.h"
#include "ImageProbes.h"
#include "MainComponentTestAccess.h"
#include "MouseEventBuilder.h"
#include "RepaintedScreen.h"
#include "ServerSetting.h"
#include "TileLayout.h"

#include <gtest/gtest.h>

using Access = MainComponentTestAccess;

namespace
{
    // Banner i links to .../banner/i and footer i to .../footer/i, with their other two fields
    // left default; plug-in i is named "Plug-in i" and gets product, Windows and Mac addresses
    // ending in i, so (1, 1, 2) yields banner/0, footer/0 and plug-ins 0 and 1.
    LoadedCatalogue makeCatalogue (int numBanners, int numFooters, int numPlugins)
    {
        LoadedCatalogue catalogue { std::make_shared<BannerList>(), std::make_shared<BannerList>(), std::make_shared<PluginList>() };

        for (int i = 0; i < numBanners; ++i)
            catalogue.loadedBanners->add (new BannerInfo { {}, juce::URL ("https://example.test/banner/" + juce::String (i)), {} });

        for (int i = 0; i < numFooters; ++i)
            catalogue.loadedFooters->add (new BannerInfo { {}, juce::URL ("https://example.test/footer/" + juce::String (i)), {} });

        for (int i = 0; i < numPlugins; ++i)
        {
            auto* plugin = new PluginInfo();
            plugin->name = "Plug-in " + juce::String (i);
            plugin->productPageURL = juce::URL ("https://example.test/product/" + juce::String (i));
            plugin->winURL = juce::URL ("https://example.test/win/" + juce::String (i));
            plugin->macURL = juce::URL ("https://example.test/mac/" + juce::String (i));
            catalogue.loadedPlugins->add (plugin);
        }

        return catalogue;
    }

    void apply (MainComponent& component, int numBanners, int numFooters, int numPlugins)
    {
        // The catalogue is local to this call, so only what applyCatalogue takes from it outlives
        // the call.
        auto catalogue = makeCatalogue (numBanners, numFooters, numPlugins);
        Access::applyCatalogue (component, catalogue);
    }

    void press (MainComponent& component, float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Calls mouseDown directly rather than through a peer, so the press is handled before this
        // returns; the left button is used unless other modifiers are passed.
        component.mouseDown (MouseEventBuilder (component).at (x, y).withModifiers (mods).build());
    }

    juce::MouseCursor::StandardCursorType cursorAt (MainComponent& component, float x, float y)
    {
        // The move comes first so the component can choose its cursor; the answer is then reduced
        // to hand or arrow, and any third cursor fails the test without stopping it.
        component.mouseMove (MouseEventBuilder (component).at (x, y).build());
        const auto cursor = component.getMouseCursor();

        if (cursor == juce::MouseCursor::PointingHandCursor)
            return juce::MouseCursor::PointingHandCursor;

        EXPECT_EQ (cursor, juce::MouseCursor::NormalCursor);
        return juce::MouseCursor::NormalCursor;
    }

    constexpr auto hand = juce::MouseCursor::PointingHandCursor;
    constexpr auto arrow = juce::MouseCursor::NormalCursor;
}

//==============================================================================
TEST (MainComponentMouse, PressesOpenTheRegionUnderThePointer)
{
    struct Case
    {
        const char* where;
        float x, y;
        const char* opens;   // nullptr: nothing
    };

    // Two sizes show that the hit regions follow MainLayout rather than fixed coordinates.
    for (const auto& [width, height] : { std::pair { 1280, 720 }, std::pair { 300, 200 } })
    {
        MainComponent component { noCatalogue };
        component.setSize (width, height);
        apply (component, 1, 1, 0);
        const auto layout = MainLayout::forSize (width, height);
        const auto logo = layout.logoArea;
        const auto home = getHomePageURL().toString (true);

        // Edges are probed from both sides: the logo's left and top edges count as inside but its
        // right and bottom edges do not, and 0.01 above a boundary stays in the strip above, e.g.
        // y = headerH - 0.01 is header while y = headerH is banner.
        const Case cases[] = {
            { "logo left/top edge", logo.getX(), logo.getY(), "home" },
            { "logo centre", logo.getCentreX(), logo.getCentreY(), "home" },
            { "just left of the logo", std::nextafter (logo.getX(), 0.0f), logo.getCentreY(), nullptr },
            { "logo right edge", logo.getRight(), logo.getCentreY(), nullptr },
            { "logo bottom edge", logo.getCentreX(), logo.getBottom(), nullptr },
            { "header outside the logo", 2.0f, 2.0f, nullptr },
            { "last header row", 2.0f, (float) layout.headerH - 0.01f, nullptr },
            { "banner top edge", 2.0f, (float) layout.headerH, "https://example.test/banner/0" },
            { "banner bottom row", (float) width - 1.0f, (float) (layout.headerH + layout.bannerH) - 0.01f, "https://example.test/banner/0" },
            { "list strip", 2.0f, (float) (layout.headerH + layout.bannerH), nullptr },
            { "footer top edge", 2.0f, (float) layout.footerTop, "https://example.test/footer/0" },
            { "footer bottom row", 2.0f, (float) height - 0.5f, "https://example.test/footer/0" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (width) + "x" + juce::String (height) + ": " + c.where);
            // A fresh stub per case keeps launches from one press out of the next case's counts.
            BrowserStub browser;
            press (component, c.x, c.y);

            // "home" stands for the home page address, which is resolved here because it is not a
            // literal; nullptr gives an empty expectation.
            const auto expected = c.opens == nullptr ? juce::StringArray()
                                                     : juce::StringArray (juce::String (c.opens) == "home" ? home : juce::String (c.opens));
            EXPECT_EQ (browser.opened (expected.size()), expected);
            EXPECT_EQ (browser.openedAfterQuietPeriod(), expected);   // once per press
            EXPECT_TRUE (browser.everyLaunchHadOneArgument());
        }
    }
}

TEST (MainComponentMouse, AnyButtonActsAndOnlyTheLogoWorksBeforeACatalogue)
{
    MainComponent component { noCatalogue };
    const auto logo = MainLayout::forSize (1280, 720).logoArea;

    // Left, right, and middle with Shift; the same component is reused, and with no catalogue only
    // the logo press is expected to open anything, once for each button set.
    for (int mods : { (int) juce::ModifierKeys::leftButtonModifier, (int) juce::ModifierKeys::rightButtonModifier,
                      juce::ModifierKeys::middleButtonModifier | juce::ModifierKeys::shiftModifier })
    {
        BrowserStub browser;
        press (component, logo.getCentreX(), logo.getCentreY(), juce::ModifierKeys (mods));
        press (component, 640.0f, 100.0f, juce::ModifierKeys (mods));   // banner, nothing applied
        press (component, 640.0f, 700.0f, juce::ModifierKeys (mods));   // footer, nothing applied
        EXPECT_EQ (browser.openedAfterQuietPeriod(), juce::StringArray (getHomePageURL().toString (true)));
    }
}

TEST (MainComponentMouse, EmptyLinksDoNothingAndFailedPicturesStillOpen)
{
    MainComponent component { noCatalogue };
    auto catalogue = makeCatalogue (2, 1, 0);
    // Banner 0 gets an empty link and footer 0 an empty image; the expectations show the empty
    // link opens nothing while the missing picture still opens its link.
    catalogue.loadedBanners->getUnchecked (0)->linkURL = juce::URL();
    catalogue.loadedFooters->getUnchecked (0)->image = juce::Image();   // a picture that failed
    Access::applyCatalogue (component, catalogue);

    BrowserStub browser;
    press (component, 640.0f, 100.0f);
    EXPECT_TRUE (browser.openedAfterQuietPeriod().isEmpty());

    // Selecting banner 1 shows the press follows the current index rather than always using banner
    // 0.
    Access::setBannerIndex (component, 1);
    press (component, 640.0f, 100.0f);
    EXPECT_EQ (browser.opened (1), juce::StringArray ("https://example.test/banner/1"));
    press (component, 640.0f, 700.0f);
    // The stub keeps every launch since it was made, so the earlier banner launch comes first.
    EXPECT_EQ (browser.opened (2), juce::StringArray ("https://example.test/banner/1", "https://example.test/footer/0"));
}

TEST (MainComponentMouse, HandCursorOverTheLogoAlwaysAndOverStripsWithRecords)
{
    MainComponent component { noCatalogue };
    const auto logo = MainLayout::forSize (1280, 720).logoArea;

    // With no catalogue at 1280x720, only the logo gives a hand; the header, the banner strip (y
    // 100) and the footer strip (y 700) all give an arrow.
    EXPECT_EQ (cursorAt (component, logo.getCentreX(), logo.getCentreY()), hand);
    EXPECT_EQ (cursorAt (component, 10.0f, 10.0f), arrow);
    EXPECT_EQ (cursorAt (component, 640.0f, 100.0f), arrow);
    EXPECT_EQ (cursorAt (component, 640.0f, 700.0f), arrow);

    // Banners applied, footers empty; the only banner has no link and no picture.
    auto catalogue = makeCatalogue (1, 0, 0);
    catalogue.loadedBanners->getUnchecked (0)->linkURL = juce::URL();
    Access::applyCatalogue (component, catalogue);

    // A strip with at least one record gives a hand even when that record has no link, while the
    // empty footer list keeps the arrow.
    EXPECT_EQ (cursorAt (component, 640.0f, 100.0f), hand);
    EXPECT_EQ (cursorAt (component, 640.0f, 700.0f), arrow);
    EXPECT_EQ (cursorAt (component, logo.getRight(), logo.getCentreY()), arrow);
    // Even with the logo set to empty, its area's top-left corner still gives a hand, and its
    // right edge stays outside.
    Access::setLogo (component, {});
    EXPECT_EQ (cursorAt (component, logo.getX(), logo.getY()), hand);
}

//==============================================================================
TEST (MainComponentList, ViewportFillsTheListStripAndTheListScalesWithIt)
{
    struct Case
    {
        int plugins;
        int listHeight;
        bool scrollbarShown;
    };

    // The heights fit 72 + 144 × ceil(plugins / 2): 0 → 72, 1 → 216, 6 → 504, 7 and 8 → 648. The
    // vertical bar shows once the list is taller than the 441-pixel viewport.
    const Case cases[] = { { 0, 72, false }, { 1, 216, false }, { 6, 504, true }, { 7, 648, true }, { 8, 648, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.plugins) + " plug-ins");
        MainComponent component { noCatalogue };
        auto& viewport = Access::viewport (component);
        // The viewport already has its bounds at the default size, before any setSize here.
        EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (0, 189, 1280, 441));

        // The first layout ran before the list existed; the window's own sizing lays it out.
        component.setSize (1500, 1000);
        // Passing through a different size makes this setSize change the bounds and so run the
        // layout.
        component.setSize (1280, 720);
        EXPECT_EQ (Access::list (component).getBounds(), juce::Rectangle<int> (0, 0, 1280, 72));

        apply (component, 0, 0, c.plugins);
        // Only the size is compared; the list's position inside the viewport is left out.
        EXPECT_EQ (Access::list (component).getBounds().withPosition (0, 0), juce::Rectangle<int> (0, 0, 1280, c.listHeight));
        EXPECT_EQ (viewport.getVerticalScrollBar().isVisible(), c.scrollbarShown);
        EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible());

        // Laying out again keeps the same rule.
        component.setSize (1281, 720);
        component.setSize (1280, 720);
        EXPECT_EQ (Access::list (component).getHeight(), c.listHeight);
    }
}

TEST (MainComponentList, TileCallbacksOpenTheRecordsAddresses)
{
    MainComponent component { noCatalogue };
    auto catalogue = makeCatalogue (0, 0, 3);
    // Plug-in 2 loses its Windows address, so its download is expected to open nothing.
    catalogue.loadedPlugins->getUnchecked (2)->winURL = juce::URL();
    Access::applyCatalogue (component, catalogue);
    auto& list = Access::list (component);

    BrowserStub browser;
    // Callbacks take a plug-in index: the image opens the product page and the download opens the
    // Windows address.
    list.onImageClicked (1);
    EXPECT_EQ (browser.opened (1), juce::StringArray ("https://example.test/product/1"));
    list.onDownloadClicked (0);
    list.onDownloadClicked (2);   // no Windows address
    // Indices 3 and -1 lie outside the three records, and the final list shows both are ignored.
    list.onImageClicked (3);      // outside the list
    list.onDownloadClicked (-1);

    EXPECT_EQ (browser.openedAfterQuietPeriod(),
               juce::StringArray ("https://example.test/product/1", "https://example.test/win/0"));
}

TEST (MainComponentList, RealPressesOnTilesReachTheBrowser)
{
    MainComponent component { noCatalogue };
    apply (component, 0, 0, 2);
    auto& list = Access::list (component);
    // Built from the list's own size and count, so these areas match the tiles the list lays out.
    const TileLayout tiles (list.getWidth(), list.getHeight(), 2);

    BrowserStub browser;
    list.mouseDown (MouseEventBuilder (list).at (tiles.getIconArea (1).getCentre()).build());
    EXPECT_EQ (browser.opened (1), juce::StringArray ("https://example.test/win/1"));
    // Tile 0's picture and text are both pressed, yet the final list holds product/0 only once.
    list.mouseDown (MouseEventBuilder (list).at (tiles.getPictureArea (0).getCentre()).build());
    list.mouseDown (MouseEventBuilder (list).at (tiles.getTextArea (0).getCentre()).build());

    EXPECT_EQ (browser.openedAfterQuietPeriod(),
               juce::StringArray ("https://example.test/win/1", "https://example.test/product/0"));
}

//==============================================================================
TEST (MainComponentHandOver, ReplacesRecordsAndResetsIndicesOnly)
{
    MainComponent component { noCatalogue };
    // With the timer stopped, only the seven manual ticks below advance the animation state.
    component.stopTimer();
    apply (component, 3, 3, 5);
    Access::setBannerIndex (component, 2);
    Access::setFooterIndex (component, 1);

    for (int i = 0; i < 7; ++i)
        component.timerCallback();

    // Recorded after the ticks so the hand-over can be shown to leave animation state alone.
    const auto angle = Access::spinnerAngle (component);
    const auto counter = Access::rotationCounter (component);

    auto next = makeCatalogue (2, 1, 7);
    // Raw pointers are taken before the hand-over; finding the same pointers afterwards shows the
    // records were moved in, not copied.
    auto* firstBanner = next.loadedBanners->getUnchecked (0);
    auto* lastPlugin = next.loadedPlugins->getUnchecked (6);
    Access::applyCatalogue (component, next);

    EXPECT_EQ (Access::banners (component).size(), 2);
    EXPECT_EQ (Access::banners (component)[0], firstBanner);
    EXPECT_EQ (Access::footers (component).size(), 1);
    EXPECT_EQ (Access::list (component).plugins.size(), 7);
    EXPECT_EQ (Access::list (component).plugins[6], lastPlugin);
    EXPECT_EQ (Access::bannerIndex (component), 0);
    EXPECT_EQ (Access::footerIndex (component), 0);
    // The spinner angle and rotation counter carry over, while both indices go back to zero.
    EXPECT_EQ (Access::spinnerAngle (component), angle);
    EXPECT_EQ (Access::rotationCounter (component), counter);

    // The hand-over emptied the loader's lists without deleting what moved.
    EXPECT_TRUE (next.loadedBanners->isEmpty());
    EXPECT_TRUE (next.loadedFooters->isEmpty());
    EXPECT_TRUE (next.loadedPlugins->isEmpty());
}

//==============================================================================
TEST (MainComponentScrollbar, BrightLookIsOnTheVerticalScrollbarOnly)
{
    MainComponent component { noCatalogue };
    auto& viewport = Access::viewport (component);
    // Only the vertical bar carries this look; the viewport and the horizontal bar keep their own.
    auto* bright = Access::scrollbarLookAndFeel (component);

    ASSERT_NE (bright, nullptr);
    EXPECT_EQ (&viewport.getVerticalScrollBar().getLookAndFeel(), bright);
    EXPECT_NE (&viewport.getHorizontalScrollBar().getLookAndFeel(), bright);
    EXPECT_NE (&viewport.getLookAndFeel(), bright);
    EXPECT_TRUE (viewport.getVerticalScrollBar().autoHides());
    EXPECT_EQ (viewport.getScrollBarThickness(), 8);
}

//==============================================================================
namespace
{
    juce::StringArray titlesOf (const std::vector<juce::Component*>& components)
    {
        juce::StringArray titles;

        for (auto* c : components)
            titles.add (c != nullptr ? c->getTitle() : "(none)");

        return titles;
    }

    /** Where Tab (or Shift+Tab) goes, step after step, from `start`. */
    std::vector<juce::Component*> walk (juce::ComponentTraverser& order, juce::Component* start, int steps, bool forwards)
    {
        std::vector<juce::Component*> visited;

        // Stops after steps entries or after recording the first null, which is kept in the
        // result.
        for (auto* current = start; (int) visited.size() < steps && current != nullptr;)
        {
            current = forwards ? order.getNextComponent (current) : order.getPreviousComponent (current);
            visited.push_back (current);
        }

        return visited;
    }

    juce::StringArray readingOrder (int numPlugins)
    {
        // Expected Tab order: logo, banner, then download and product page for each plug-in, then
        // footer; e.g. 1 plug-in gives five titles.
        juce::StringArray titles { "Maker's home page", "Main banner" };

        for (int i = 0; i < numPlugins; ++i)
            titles.addArray ({ "Plug-in " + juce::String (i) + " download", "Plug-in " + juce::String (i) + " product page" });

        titles.add ("Footer");
        return titles;
    }
}

TEST (MainComponentKeyboard, TabWalksTheActionsInReadingOrderAndRoundAgain)
{
    for (int numPlugins : { 0, 1, 3 })
    {
        SCOPED_TRACE (juce::String (numPlugins) + " plug-ins");
        MainComponent component { noCatalogue };
        apply (component, 1, 1, numPlugins);
        const auto order = component.createKeyboardFocusTraverser();
        const auto expected = readingOrder (numPlugins);
        // One step past the end checks the wrap back to the first action.
        const auto steps = expected.size() + 1;

        auto forwards = expected;
        forwards.add (expected[0]);
        EXPECT_EQ (titlesOf (walk (*order, &component, steps, true)), forwards);

        juce::StringArray backwards;

        for (int i = expected.size(); --i >= 0;)
            backwards.add (expected[i]);

        // Going backwards from the component starts at the footer and, after the logo, wraps to
        // the footer again.
        backwards.add (expected[expected.size() - 1]);
        EXPECT_EQ (titlesOf (walk (*order, &component, steps, false)), backwards);

        // A click on the list focuses it: Tab goes on to its first tile, Shift+Tab back to the banner.
        auto& viewport = Access::viewport (component);
        EXPECT_EQ (order->getNextComponent (&viewport)->getTitle(), numPlugins > 0 ? "Plug-in 0 download" : "Footer");
        EXPECT_EQ (order->getPreviousComponent (&viewport)->getTitle(), "Main banner");
    }
}

TEST (MainComponentKeyboard, ALongListKeepsAFewTileActionsOverTheirElements)
{
    MainComponent component { noCatalogue };
    // 5000 plug-ins give 10000 tile actions, so the loop bound 2 + 10000 + 1 covers logo, banner,
    // every tile action and the footer.
    apply (component, 1, 1, 5000);
    const auto order = component.createKeyboardFocusTraverser();
    auto& list = Access::list (component);
    const TileLayout tiles (list.getWidth(), list.getHeight(), list.plugins.size());

    juce::Component* current = &component;
    int mostChildren = 0;

    for (int step = 0; step < 2 + 2 * 5000 + 1; ++step)
    {
        current = order->getNextComponent (current);
        ASSERT_NE (current, nullptr);
        // Tracks the largest child count seen; the bound of 17 below shows tile action components
        // are made as traversal reaches them rather than one for every record.
        mostChildren = juce::jmax (mostChildren, list.getNumChildComponents());

        if (const auto action = list.getTileActionIndex (current); action >= 0)
        {
            // Action 2t is tile t's download over its painted icon and 2t + 1 its product page
            // over its painted picture; step - 2 skips the logo and banner, e.g. step 5 is action
            // 3, tile 1's picture.
            const auto tile = action / 2;
            ASSERT_EQ (action, step - 2);
            ASSERT_EQ (current->getBounds(), action % 2 == 0 ? tiles.getPaintedIconArea (tile) : tiles.getPaintedPictureArea (tile));
        }
    }

    EXPECT_EQ (current->getTitle(), "Footer");
    EXPECT_LE (mostChildren, 2 * 8 + 1);

    // A new catalogue drops the old records' actions with them.
    apply (component, 1, 1, 2);
    // A new catalogue leaves the list with no tile action children, and traversal makes them again
    // from the new records.
    EXPECT_EQ (list.getNumChildComponents(), 0);
    EXPECT_EQ (titlesOf (walk (*order, &component, 3, true)), juce::StringArray ({ "Maker's home page", "Main banner", "Plug-in 0 download" }));
}

TEST (MainComponentKeyboard, ActionsOpenWhatAClickOpensWithTheirNamesAndRoles)
{
    MainComponent component { noCatalogue };
    // Plug-in 1 then loses both its Windows address and its name.
    auto catalogue = makeCatalogue (2, 1, 2);
    (*catalogue.loadedPlugins)[1]->winURL = juce::URL();
    (*catalogue.loadedPlugins)[1]->name = {};
    Access::applyCatalogue (component, catalogue);
    Access::setBannerIndex (component, 1);
    const auto order = component.createKeyboardFocusTraverser();

    struct Case
    {
        const char* title;
        juce::AccessibilityRole role;
        juce::String opens;   // empty: nothing
    };

    // Banner 1 is expected because the index was set to 1; the record whose name was cleared is
    // titled "Plug-in 2", its download opens nothing and its product page opens product/1.
    const Case cases[] = {
        { "Maker's home page", juce::AccessibilityRole::hyperlink, getHomePageURL().toString (true) },
        { "Main banner", juce::AccessibilityRole::hyperlink, "https://example.test/banner/1" },
        { "Plug-in 0 download", juce::AccessibilityRole::button, "https://example.test/win/0" },
        { "Plug-in 0 product page", juce::AccessibilityRole::hyperlink, "https://example.test/product/0" },
        { "Plug-in 2 download", juce::AccessibilityRole::button, {} },
        { "Plug-in 2 product page", juce::AccessibilityRole::hyperlink, "https://example.test/product/1" },
        { "Footer", juce::AccessibilityRole::hyperlink, "https://example.test/footer/0" },
    };

    const auto actions = walk (*order, &component, (int) std::size (cases), true);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.title);
        auto* action = dynamic_cast<ActionComponent*> (actions[i]);
        ASSERT_NE (action, nullptr);

        const auto handler = action->createAccessibilityHandler();
        EXPECT_EQ (handler->getTitle(), c.title);
        EXPECT_EQ (handler->getRole(), c.role);

        const auto expected = c.opens.isEmpty() ? juce::StringArray() : juce::StringArray (c.opens);

        // The accessibility press, Enter and Space each open it once; other keys do nothing.
        for (const auto& how : { std::function<bool()> ([&] { return handler->getActions().invoke (juce::AccessibilityActionType::press); }),
                                 std::function<bool()> ([&] { return action->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }),
                                 std::function<bool()> ([&] { return action->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)); }) })
        {
            // Each of the three ways must report the action handled, even where nothing opens, as
            // for Plug-in 2's download.
            BrowserStub browser;
            EXPECT_TRUE (how());
            EXPECT_EQ (browser.opened (expected.size()), expected);
            EXPECT_EQ (browser.openedAfterQuietPeriod(), expected);
        }

        BrowserStub browser;
        // Other keys return false, so they go on to other handlers, and they open nothing.
        EXPECT_FALSE (action->keyPressed (juce::KeyPress ('a')));
        EXPECT_FALSE (action->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
        EXPECT_TRUE (browser.openedAfterQuietPeriod().isEmpty());
    }
}

TEST (MainComponentKeyboard, OnlyKeyboardFocusDrawsAnOutline)
{
    MainComponent component { noCatalogue };
    const auto order = component.createKeyboardFocusTraverser();

    /** The frame with every action hidden: what the window showed before it had actions. */
    const auto withoutActions = [&]
    {
        // Hides every traversable action for one render and then restores them, giving a reference
        // frame with no action drawing.
        const auto actions = order->getAllComponents (&component);

        for (auto* action : actions)
            action->setVisible (false);

        auto image = ImageProbes::render (component);

        for (auto* action : actions)
            action->setVisible (true);

        return image;
    };

    const auto sameAsWithoutActions = [&] (const char* when)
    {
        // Any pixel an action draws while not keyboard-focused shows up here as a difference.
        EXPECT_EQ (ImageProbes::firstDifference (ImageProbes::render (component), withoutActions()), "") << when;
    };

    sameAsWithoutActions ("at start");
    apply (component, 1, 1, 4);
    // Four tiles give 8 tile actions, plus logo, banner and footer, 11 in all; the twelfth step is
    // the wrap.
    walk (*order, &component, 12, true);   // makes every tile's actions
    sameAsWithoutActions ("with a catalogue");

    // Mouse presses on the banner and on a tile's picture must leave no outline either.
    press (component, 640.0f, 100.0f);
    auto& list = Access::list (component);
    list.mouseDown (MouseEventBuilder (list).at (TileLayout (list.getWidth(), list.getHeight(), 4).getPictureArea (1).getCentre()).build());
    sameAsWithoutActions ("after clicks");

    // What the window shows: only what the component asks to have repainted is painted again,
    // and between rotations an idle window asks for nothing, so no timer tick may be needed.
    component.setVisible (true);
    // The component takes ownership of the cached image it is given, so the screen is not deleted
    // here.
    auto* screen = new RepaintedScreen (component);
    component.setCachedComponentImage (screen);

    for (auto* action : walk (*order, &component, 11, true))
    {
        SCOPED_TRACE (action->getTitle());
        auto* focused = dynamic_cast<ActionComponent*> (action);
        ASSERT_NE (focused, nullptr);
        // Flushes pending repaints first, so the next update shows only what the focus change
        // asked for.
        screen->update();

        focused->focusGained (juce::Component::focusChangedByTabKey);
        screen->update();
        // The action's bounds are made relative to the component to match the rendered images.
        const auto area = focused->getScreenBounds() - component.getScreenPosition();

        // Checking both a fresh full render and the repainted screen means an outline that paint
        // draws but focusGained never asks to repaint still fails.
        for (const auto& outlined : { ImageProbes::render (component), screen->screen })
        {
            // The top-left and bottom-right pixels inside the action's bounds must carry the
            // outline colour.
            EXPECT_EQ (outlined.getPixelAt (area.getX(), area.getY()), juce::Colour (ActionComponent::outlineColour));
            EXPECT_EQ (outlined.getPixelAt (area.getRight() - 1, area.getBottom() - 1), juce::Colour (ActionComponent::outlineColour));
        }

        focused->focusLost (juce::Component::focusChangedByMouseClick);
        screen->update();
        // The screen built only from requested repaints must match a full repaint, which holds
        // only if losing focus asked for the outline's area to be repainted.
        EXPECT_EQ (ImageProbes::firstDifference (screen->screen, screen->paintWhole()), "") << "after the focus left";
        sameAsWithoutActions ("after the focus left");
    }
}
