/*
 * Checks that the Qt widgets built as peers for a view tree mirror their model views. Frames are
 * flipped from bottom-up into each parent's top-down coordinates. Buttons, sliders, pop-ups and
 * fields keep their state in the model and round-trip changes both ways. Labels carry font,
 * colour, alignment and styled runs, and alpha animates only inside an animation scope. PeersTest
 * gives each test a 420×450 root widget and a matching content view; the test adds subviews, calls
 * build() once, then finds peers with peerOf. ApplicationTest drives top-level windows and key
 * monitors through a QtApplication built on a Qt run loop.
 */
#include "desktop/qt_application.h"

#include "platform/desktop/application.h"
#include "platform/desktop/peers.h"
#include "platform/desktop/run_loop.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTextDocument>
#include <QWindow>

#include <memory>

namespace kelvaro::desktop {
namespace {

using testing::processEventsUntil;
using testing::qtApplication;

// Each test adds its subviews to content and then calls build(); a view added after that gets its
// peer straight away, as the first test shows.
class PeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApplication();
        // Root and content share the size 420×450, so a child of content is flipped against a
        // height of 450.
        root = std::make_unique<QWidget>();
        root->resize(420, 450);
        content = std::make_shared<View>(Rect{0, 0, 420, 450});
    }

    // Scans every descendant of root of type W and returns the first whose Peer is the view's
    // peer, or null if none matches, for example when the peer is a different widget type.
    template <class W> W* peerOf(const std::shared_ptr<View>& view) {
        for (W* widget : root->findChildren<W*>())
            if (dynamic_cast<Peer*>(widget) == view->peer())
                return widget;
        return nullptr;
    }

    // Builds the peer tree for content under root; the tests find the widgets through the views
    // afterwards and ignore the returned widget.
    QWidget* build() { return createPeer(content, root.get()); }

    std::unique_ptr<QWidget> root;
    std::shared_ptr<View> content;
};

TEST_F(PeersTest, FramesAreFlippedOnceAtEachParent) {
    auto label = TextField::labelWithString("Mouse Auto-Hide Settings");
    // Given bottom-up, y 410 with height 20 inside a 450-high parent becomes 450 − 410 − 20 = 20
    // from the top.
    label->setFrame({20, 410, 190, 20});
    auto separator = std::make_shared<Box>(Rect{225, 30, 1, 95}, Box::Type::Separator);
    auto box = std::make_shared<Box>(Rect{235, 35, 175, 95}, Box::Type::Primary);
    box->setTitle("Keyboard Lock");
    auto inBox = Button::checkbox("Block Keyboard", "lockCheckboxChanged", [] {});
    inBox->setFrame({10, 45, 150, 20});
    box->contentView()->addSubview(inBox);
    for (const auto& view : std::initializer_list<std::shared_ptr<View>>{label, separator, box})
        content->addSubview(view);
    build();
    // A view added once the peers exist gets its peer at once.
    auto late = std::make_shared<Slider>(3, 1, 30);
    late->setFrame({210, 380, 190, 20});
    content->addSubview(late);

    struct Case {
        std::shared_ptr<View> view;
        QRect expected; // in the parent widget
    };
    // Each view is flipped once against its own parent: separator 450 − 30 − 95 = 325, box 450 −
    // 35 − 95 = 320, inBox inside the box's 95-high content view 95 − 45 − 20 = 30, and late 450 −
    // 380 − 20 = 50.
    const Case cases[] = {
        {label, {20, 20, 190, 20}}, {separator, {225, 325, 1, 95}}, {box, {235, 320, 175, 95}},
        {inBox, {10, 30, 150, 20}}, {late, {210, 50, 190, 20}},
    };
    for (const Case& c : cases) {
        auto* widget = dynamic_cast<QWidget*>(c.view->peer());
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.expected) << widget->metaObject()->className();
    }
    // A frame change moves the widget, and its children follow a change of height.
    box->setFrame({235, 35, 175, 115});
    // The new height moves the top edge: 450 − 35 − 115 = 300.
    EXPECT_EQ(dynamic_cast<QWidget*>(box->peer())->geometry(), QRect(235, 300, 175, 115));
    // The box's content view keeps its frame, so it now sits 20 lower from the top.
    EXPECT_EQ(dynamic_cast<QWidget*>(box->contentView()->peer())->geometry(),
              QRect(0, 20, 175, 95));
    // The check box's parent kept its height of 95, so its flipped y stays 95 − 45 − 20 = 30.
    EXPECT_EQ(dynamic_cast<QWidget*>(inBox->peer())->geometry(), QRect(10, 30, 150, 20));
    // The separator's peer is a QFrame and the box's is a QGroupBox that carries the box title.
    EXPECT_NE(peerOf<QFrame>(separator), nullptr);
    EXPECT_EQ(peerOf<QGroupBox>(box)->title(), "Keyboard Lock");
}

TEST_F(PeersTest, ButtonsLeaveEveryStateToTheirModel) {
    int never = 0, radios = 0;
    auto check = Button::checkbox("NEVER hide cursor", "checkboxChanged", [&] { ++never; });
    check->setFrame({220, 410, 180, 20});
    content->addSubview(check);
    std::shared_ptr<Button> radio[3];
    for (int i = 0; i < 3; ++i) {
        radio[i] = Button::radio(i == 0   ? "White"
                                 : i == 1 ? "Dark Grey"
                                          : "Red",
                                 "updateSettings", [&] { ++radios; });
        // Bottom-up y values 240, 210 and 180 stack the three radios downward from White.
        radio[i]->setFrame({20, 240.0 - 30 * i, 200, 20});
        content->addSubview(radio[i]);
    }
    // A state set before build() is carried into the peer, so Dark Grey starts checked.
    radio[1]->setState(kOn);
    build();

    auto* box = peerOf<QCheckBox>(check);
    // A click on the widget updates the model and sends the action exactly once.
    box->click();
    EXPECT_TRUE(check->isOn());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(never, 1);
    // A state change made on the model reaches the widget.
    check->setState(kOff);
    EXPECT_FALSE(box->isChecked());

    // Clicking Red turns Dark Grey off in both model and widgets, so the three radios act as one
    // group.
    peerOf<QRadioButton>(radio[2])->click();
    EXPECT_EQ(radios, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(radio[i]->isOn(), i == 2) << i;
        EXPECT_EQ(peerOf<QRadioButton>(radio[i])->isChecked(), i == 2) << i;
    }
    // Clicking the radio that is on keeps it on and still sends the action.
    peerOf<QRadioButton>(radio[2])->click();
    EXPECT_TRUE(radio[2]->isOn());
    EXPECT_EQ(radios, 2);

    check->setEnabled(false);
    EXPECT_FALSE(box->isEnabled());
    // A disabled button sends no action even when clicked from code, so the count stays 1.
    check->performClick();
    EXPECT_EQ(never, 1);
}

TEST_F(PeersTest, SlidersPopUpsAndFieldsRoundTrip) {
    int moved = 0, chosen = 0;
    auto slider = std::make_shared<Slider>(12.7, 1, 30);
    slider->setAction("sliderChanged", [&] { ++moved; });
    slider->setFrame({210, 380, 190, 20});
    auto popUp = std::make_shared<PopUpButton>(Rect{75, 305, 170, 20});
    popUp->setAction("presetChanged", [&] { ++chosen; });
    popUp->addItemsWithTitles({"Normal (Default)", "ZAVU"});
    popUp->addSeparatorItem();
    popUp->addItemWithTitle("Mine");
    popUp->selectItemWithTitle("ZAVU");
    auto field = std::make_shared<TextField>(Rect{0, 0, 200, 24});
    for (const auto& view : std::initializer_list<std::shared_ptr<View>>{slider, popUp, field})
        content->addSubview(view);
    build();

    auto* qslider = peerOf<QSlider>(slider);
    // The model value maps linearly onto the widget's integer range: (12.7 − 1) / 29 of the
    // maximum, rounded.
    EXPECT_EQ(qslider->value(), qRound((12.7 - 1) / 29 * qslider->maximum()));
    qslider->setValue(qslider->maximum() / 2); // as a drag does
    // Half the widget range maps back to 1 + 29 × 0.5 = 15.5, and the user's move sends the action
    // once.
    EXPECT_NEAR(slider->doubleValue(), 15.5, 1e-9);
    EXPECT_EQ(moved, 1);
    slider->setDoubleValue(30);
    EXPECT_EQ(qslider->value(), qslider->maximum());
    EXPECT_EQ(moved, 1); // a change by the program sends nothing

    auto* combo = peerOf<QComboBox>(popUp);
    // The separator takes a combo entry of its own, which puts "Mine" at index 3.
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->currentText(), "ZAVU");
    emit combo->activated(3); // the user picks "Mine"
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Mine");
    EXPECT_EQ(chosen, 1);
    // The combo follows changes to the item list: after clearing and adding one item it holds only
    // that item.
    popUp->removeAllItems();
    popUp->addItemWithTitle("Custom");
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentText(), "Custom");

    auto* edit = peerOf<QLineEdit>(field);
    ASSERT_NE(edit, nullptr);
    edit->setText("Night shoot");
    // setText alone signals no edit, so textEdited is emitted as typing would, and only then does
    // the model take the text.
    emit edit->textEdited("Night shoot");
    EXPECT_EQ(field->stringValue(), "Night shoot");
    field->setStringValue("Day");
    EXPECT_EQ(edit->text(), "Day");
}

TEST_F(PeersTest, LabelsShowFontColourAlignmentAndStyledRuns) {
    auto label = TextField::labelWithString("Est. Temp: 6500K");
    label->setFrame({270, 335, 130, 20});
    // The test reads the size back as a pixel size, so font sizes are given in pixels.
    label->setFont(Font::systemFont(12));
    label->setTextColor(Color::secondaryLabelColor());
    label->setAlignment(TextAlignment::Right);
    auto title = TextField::labelWithString("Chroma Key Tool");
    title->setFrame({20, 105, 380, 20});
    title->setFont(Font::boldSystemFont(14));
    title->setHidden(true);
    content->addSubview(label);
    content->addSubview(title);
    build();
    // The root is shown so isVisible reflects the label's own hidden flag; a widget counts as
    // visible only when its ancestors are shown too.
    root->show();

    auto* qlabel = peerOf<QLabel>(label);
    EXPECT_EQ(qlabel->text(), "Est. Temp: 6500K");
    EXPECT_EQ(qlabel->font().pixelSize(), 12);
    EXPECT_EQ(qlabel->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // The secondary label colour is shown as the palette's window-text colour at about half alpha.
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    const QColor shown = qlabel->palette().color(QPalette::WindowText);
    EXPECT_EQ(shown.rgb(), text.rgb());
    EXPECT_NEAR(shown.alphaF(), 0.5, 0.01);

    auto* qtitle = peerOf<QLabel>(title);
    EXPECT_TRUE(qtitle->font().bold());
    EXPECT_EQ(qtitle->font().pixelSize(), 14);
    EXPECT_FALSE(qtitle->isVisible());
    title->setHidden(false);
    EXPECT_TRUE(qtitle->isVisible());

    // Two runs with their own font and colour become rich text; parsing the label's text back as
    // HTML must give the plain characters of both runs.
    label->setAttributedStringValue(
        {{"55%", Font::boldSystemFont(72), Color::whiteColor()},
         {"\n\U0001F50B 95%", Font::systemFont(20, Font::Weight::Medium),
          Color::lightGrayColor()}});
    QTextDocument document;
    document.setHtml(qlabel->text());
    EXPECT_EQ(document.toPlainText(), QString::fromUtf8("55%\n\U0001F50B 95%"));
    // A plain string switches the label to PlainText, so markup in it is shown literally.
    label->setStringValue("<b>plain</b>");
    EXPECT_EQ(qlabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(qlabel->text(), "<b>plain</b>");
}

TEST_F(PeersTest, AlphaAnimatesOnlyInsideAnAnimationGroup) {
    auto overlay = TextField::labelWithString("55%");
    overlay->setFrame({0, 0, 360, 150});
    content->addSubview(overlay);
    build();
    auto* widget = peerOf<QLabel>(overlay);
    // Outside an animation scope, an alpha below 1 installs an opacity effect at once.
    overlay->setAlphaValue(0.25);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.25);
    overlay->setAlphaValue(1.0);
    // Full opacity removes the effect rather than keeping one at 1.0.
    EXPECT_EQ(widget->graphicsEffect(), nullptr);
    {
        // A change made while the scope lives animates over 0.2 s instead of applying at once.
        AnimationScope scope(0.2);
        overlay->setAlphaValue(0.0);
    }
    // Still on its way right after the change, transparent once the time is up.
    effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    // Right after the change the effect is either not yet installed or still above half opacity.
    EXPECT_TRUE(effect == nullptr || effect->opacity() > 0.5);
    // Runs events for up to the default 10 s until the effect reaches full transparency.
    EXPECT_TRUE(processEventsUntil([&] {
        auto* e = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
        return e && e->opacity() == 0.0;
    }));
}

// The QApplication must exist before the members are built.
struct WithQtApplication {
    WithQtApplication() { qtApplication(); }
};

// Base classes are initialised before members, so the QApplication exists before runLoop and
// application are built.
class ApplicationTest : public ::testing::Test, private WithQtApplication {
protected:
    QtRunLoop runLoop;
    QtApplication application{runLoop};
};

TEST_F(ApplicationTest, WindowsAreFlippedOnScreenAndPanelsStayAbove) {
    // The application is installed as the window server for this test and removed again at its
    // end.
    WindowServer::install(&application);
    // Window frames are bottom-up on the screen; the tool panel is the one made with true as its
    // third argument.
    auto window = std::make_shared<Window>(Rect{96, 300, 420, 450},
                                           kWindowStyleTitled | kWindowStyleClosable);
    window->setTitle("Kelvaro");
    window->setLevel(kWindowLevelFloating);
    window->setContentView(std::make_shared<View>());
    window->makeKeyAndOrderFront();
    auto panel = std::make_shared<Window>(Rect{50, 50, 820, 350},
                                          kWindowStyleTitled | kWindowStyleUtility, true);
    // A child window above its parent becomes a Qt window whose transient parent is the parent's
    // window.
    window->addChildWindowAbove(panel);
    panel->makeKeyAndOrderFront();

    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    QWidget* main = application.widgetOf(*window);
    QWidget* tool = application.widgetOf(*panel);
    ASSERT_TRUE(main && tool);
    // Flipped against the screen height: main at screenHeight − 300 − 450 = screenHeight − 750,
    // panel at screenHeight − 50 − 350 = screenHeight − 400.
    EXPECT_EQ(main->geometry(), QRect(96, screenHeight - 750, 420, 450));
    EXPECT_EQ(tool->geometry(), QRect(50, screenHeight - 400, 820, 350));
    EXPECT_EQ(main->windowTitle(), "Kelvaro");
    // The floating level maps to the stays-on-top hint and the utility style to a Qt::Tool window.
    EXPECT_TRUE(main->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(tool->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(tool->windowHandle()->transientParent(), main->windowHandle());
    // The panel was made key last, so it is the key window.
    EXPECT_EQ(application.keyWindow(), panel.get());

    // Back to the normal level: the window stays on screen, no longer on top.
    window->setLevel(kWindowLevelNormal);
    EXPECT_FALSE(main->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(main->isVisible());

    // Closing the last window asks the handler, which may end the application.
    int asked = 0;
    // The handler counts each question and answers false.
    application.setShouldTerminateAfterLastWindowClosed([&] { return ++asked, false; });
    // Ordering out the key panel hands key status back to the main window.
    panel->orderOut();
    EXPECT_EQ(application.keyWindow(), window.get());
    // Closing through the window system hides both the model window and its widget and asks the
    // handler exactly once.
    main->close(); // the close box
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(asked, 1);
    WindowServer::install(nullptr);
}

TEST_F(ApplicationTest, KeyMonitorsSeeEveryKeyPressFirst) {
    WindowServer::install(&application);
    auto window = std::make_shared<Window>(Rect{0, 0, 300, 100}, kWindowStyleTitled);
    auto content = std::make_shared<View>();
    window->setContentView(content);
    auto field = std::make_shared<TextField>(Rect{10, 10, 200, 24});
    content->addSubview(field);
    window->makeKeyAndOrderFront();
    QWidget* host = application.widgetOf(*window);
    // Waits until the window is active, then focuses the field's widget so typed text goes to it.
    ASSERT_TRUE(processEventsUntil([&] { return host->isActiveWindow(); }));
    dynamic_cast<QWidget*>(field->peer())->setFocus();

    std::vector<int> seen;
    // The monitor records every key code it sees, swallows 53 and 126 by returning nullopt, and
    // passes any other event on unchanged.
    application.addLocalKeyDownMonitor([&](const KeyEvent& e) -> std::optional<KeyEvent> {
        seen.push_back(e.keyCode);
        if (e.keyCode == 53 || e.keyCode == 126)
            return std::nullopt;
        return e;
    });
    auto press = [&](int key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        // Keys are sent to the QWindow rather than to the field, so they pass through the
        // application's delivery path where the monitor runs.
        QCoreApplication::sendEvent(host->windowHandle(), &event);
    };
    press(Qt::Key_Escape, QString(QChar(27)));
    press(Qt::Key_Up, {});
    press(Qt::Key_A, "a");
    press(Qt::Key_Down, {});
    // Escape, Up, A and Down map to 53, 126, 0 and 125; the swallowed keys are still recorded.
    EXPECT_EQ(seen, (std::vector<int>{53, 126, 0, 125}));
    // Only what the monitor passed reached the focused field.
    EXPECT_EQ(field->stringValue(), "a");
    WindowServer::install(nullptr);
}

TEST(VirtualKeyCodes, FollowTheSystemTable) {
    // Each pair is a Qt key and the code expected for it; F13 has no entry and maps to −1.
    const std::pair<int, int> cases[] = {
        {Qt::Key_Escape, 53}, {Qt::Key_Up, 126}, {Qt::Key_Down, 125},  {Qt::Key_Left, 123},
        {Qt::Key_Right, 124}, {Qt::Key_A, 0},    {Qt::Key_Return, 36}, {Qt::Key_Tab, 48},
        {Qt::Key_Space, 49},  {Qt::Key_F13, -1},
    };
    for (const auto& [qt, code] : cases)
        EXPECT_EQ(virtualKeyCode(qt), code) << qt;
}

} // namespace
} // namespace kelvaro::desktop
