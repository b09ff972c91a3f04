#include "platform/desktop/application.h"

#include "platform/desktop/peers.h"
#include "platform/desktop/screens.h"
#include "platform/key_codes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <unordered_map>

namespace kelvaro::desktop {

// The top-level widget of one window model.
class WindowHost : public QWidget, public Window::WindowPeer {
public:
    WindowHost(std::shared_ptr<Window> model, QtApplication& app)
        : model_(std::move(model)), app_(app) {
        setAttribute(Qt::WA_QuitOnClose, false);
        model_->setPeer(this);
        windowChanged();
        for (QScreen* screen : QGuiApplication::screens())
            watchScreen(screen);
        connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            watchScreen(screen);
            followScreenLater();
        });
        connect(qApp, &QGuiApplication::primaryScreenChanged, this,
                [this] { followScreenLater(); });
        // The window itself holds the keyboard focus until the user tabs to a
        // control: otherwise Qt hands it to the first control on activation,
        // and Space or Return would act on it unasked.
        setFocus();
    }
    ~WindowHost() override {
        if (model_->peer() == this)
            model_->setPeer(nullptr);
    }

    void windowChanged() override {
        // Compared with what was asked for, not with windowFlags(): Qt adds
        // hints of its own to those.
        const Qt::WindowFlags flags = wantedFlags();
        const bool onTop = flags.testFlag(Qt::WindowStaysOnTopHint);
        if (windowHandle() && (flags ^ shownFlags_) == Qt::WindowStaysOnTopHint) {
            // Staying on top is a state of the native window, changed where it
            // is: new flags on the widget would make a new window (a new id, a flash).
            overrideWindowFlags(onTop ? windowFlags() | Qt::WindowStaysOnTopHint
                                      : windowFlags() & ~Qt::WindowStaysOnTopHint);
            windowHandle()->setFlag(Qt::WindowStaysOnTopHint, onTop);
        } else if (flags != shownFlags_) {
            const bool wasVisible = isVisible();
            setWindowFlags(flags);
            if (wasVisible)
                show();
        }
        shownFlags_ = flags;
        setWindowTitle(QString::fromStdString(model_->title()));
        syncGeometry();
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window,
                         qtColor(model_->backgroundColor(), QApplication::palette()));
        setPalette(palette);
        setAutoFillBackground(model_->isOpaque() || model_->backgroundColor().alpha > 0);
        if (model_->contentView() != shownContent_) {
            delete content_;
            content_ = nullptr;
            shownContent_ = model_->contentView();
            if (shownContent_)
                content_ = createPeer(shownContent_, this);
        }
    }

    const std::shared_ptr<Window>& model() const { return model_; }

protected:
    void closeEvent(QCloseEvent* event) override {
        // The model decides what closing means; Qt only reports the click.
        event->ignore();
        if (!app_.terminating())
            model_->performClose();
    }

    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        model_->mouseDown();
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowActivate)
            app_.windowActivated(*model_);
        return QWidget::event(event);
    }

    void changeEvent(QEvent* event) override {
        // Iconified through the window manager: the model learns that the
        // window no longer shows, so that ordering it in brings it back.
        if (event->type() == QEvent::WindowStateChange)
            model_->setMiniaturized(isMinimized());
        QWidget::changeEvent(event);
    }

private:
    Qt::WindowFlags wantedFlags() const {
        const unsigned style = model_->styleMask();
        Qt::WindowFlags flags =
            model_->isPanel() && (style & kWindowStyleUtility) ? Qt::Tool : Qt::Window;
        if (style == kWindowStyleBorderless) {
            flags |= Qt::FramelessWindowHint;
        } else {
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            if (style & kWindowStyleClosable)
                flags |= Qt::WindowCloseButtonHint;
            if (style & kWindowStyleMiniaturizable)
                flags |= Qt::WindowMinimizeButtonHint;
            if (style & kWindowStyleResizable)
                flags |= Qt::WindowMaximizeButtonHint;
        }
        if (model_->level() >= kWindowLevelFloating || model_->isFloatingPanel())
            flags |= Qt::WindowStaysOnTopHint;
        return flags;
    }

    void syncGeometry() {
        const Rect frame = model_->frame();
        const bool center = model_->centerRequested();
        if (frame == shownFrame_ && center == shownCenter_)
            return;
        shownFrame_ = frame;
        shownCenter_ = center;
        QRect rect = toQtScreenRect(frame);
        if (center) {
            const QScreen* screen = QGuiApplication::primaryScreen();
            if (screen)
                rect.moveCenter(screen->availableGeometry().center());
        }
        if (model_->styleMask() & kWindowStyleResizable)
            resize(rect.size());
        else
            setFixedSize(rect.size());
        setGeometry(rect);
        if (content_)
            content_->setGeometry(0, 0, rect.width(), rect.height());
        coveredScreen_ = nullptr;
        coveredScreenName_.clear();
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen->geometry() == rect) {
                coveredScreen_ = screen;
                coveredScreenName_ = screen->name();
            }
        }
    }

    // A window that covers a whole screen (the test card) keeps covering it when
    // the screen changes size or the monitors are laid out anew. Qt reports a
    // new layout as screens removed and added, so the change is taken once the
    // screens have settled, and a screen that came back is known by its name.
    void watchScreen(QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, [this] { followScreenLater(); });
    }
    void followScreenLater() {
        if (followPending_)
            return;
        followPending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { followScreen(); }, Qt::QueuedConnection);
    }
    void followScreen() {
        followPending_ = false;
        QScreen* screen = coveredScreen_;
        if (!screen && !coveredScreenName_.isEmpty()) {
            for (QScreen* s : QGuiApplication::screens())
                if (s->name() == coveredScreenName_)
                    screen = s;
        }
        if (!screen || toQtScreenRect(model_->frame()) == screen->geometry())
            return;
        // The same frame may land elsewhere once the primary screen has moved.
        shownFrame_ = {-1, -1, -1, -1};
        model_->setFrame(fromQtScreenRect(screen->geometry()));
    }

    std::shared_ptr<Window> model_;
    QtApplication& app_;
    std::shared_ptr<View> shownContent_;
    QWidget* content_ = nullptr;
    Rect shownFrame_{-1, -1, -1, -1};
    bool shownCenter_ = false;
    Qt::WindowFlags shownFlags_;
    QPointer<QScreen> coveredScreen_;
    QString coveredScreenName_;
    bool followPending_ = false;
};

namespace {

// A modal alert. Escape and the close box answer the "Cancel" button when
// there is one, the only button when there is one button, and nothing else.
class AlertDialog : public QDialog {
public:
    using QDialog::QDialog;
    int cancelAnswer = -1;

protected:
    void reject() override {
        if (cancelAnswer >= 0)
            done(cancelAnswer);
    }
};

QStyle::StandardPixmap alertIcon(Alert::Style style) {
    switch (style) {
    case Alert::Style::Informational:
        return QStyle::SP_MessageBoxInformation;
    case Alert::Style::Critical:
        return QStyle::SP_MessageBoxCritical;
    case Alert::Style::Warning:
        break;
    }
    return QStyle::SP_MessageBoxWarning;
}

} // namespace

int virtualKeyCode(int qtKey) {
    static const std::unordered_map<int, int> codes = {
        {Qt::Key_A, 0},
        {Qt::Key_S, 1},
        {Qt::Key_D, 2},
        {Qt::Key_F, 3},
        {Qt::Key_H, 4},
        {Qt::Key_G, 5},
        {Qt::Key_Z, 6},
        {Qt::Key_X, 7},
        {Qt::Key_C, 8},
        {Qt::Key_V, 9},
        {Qt::Key_B, 11},
        {Qt::Key_Q, 12},
        {Qt::Key_W, 13},
        {Qt::Key_E, 14},
        {Qt::Key_R, 15},
        {Qt::Key_Y, 16},
        {Qt::Key_T, 17},
        {Qt::Key_1, 18},
        {Qt::Key_2, 19},
        {Qt::Key_3, 20},
        {Qt::Key_4, 21},
        {Qt::Key_6, 22},
        {Qt::Key_5, 23},
        {Qt::Key_Equal, 24},
        {Qt::Key_9, 25},
        {Qt::Key_7, 26},
        {Qt::Key_Minus, 27},
        {Qt::Key_8, 28},
        {Qt::Key_0, 29},
        {Qt::Key_BracketRight, 30},
        {Qt::Key_O, 31},
        {Qt::Key_U, 32},
        {Qt::Key_BracketLeft, 33},
        {Qt::Key_I, 34},
        {Qt::Key_P, 35},
        {Qt::Key_Return, kKeyCodeReturn},
        {Qt::Key_L, 37},
        {Qt::Key_J, 38},
        {Qt::Key_Apostrophe, 39},
        {Qt::Key_K, 40},
        {Qt::Key_Semicolon, 41},
        {Qt::Key_Backslash, 42},
        {Qt::Key_Comma, 43},
        {Qt::Key_Slash, 44},
        {Qt::Key_N, 45},
        {Qt::Key_M, 46},
        {Qt::Key_Period, 47},
        {Qt::Key_Tab, kKeyCodeTab},
        {Qt::Key_Backtab, kKeyCodeTab},
        {Qt::Key_Space, 49},
        {Qt::Key_QuoteLeft, 50},
        {Qt::Key_Backspace, 51},
        {Qt::Key_Escape, kKeyCodeEscape},
        {Qt::Key_Enter, 76},
        {Qt::Key_F5, 96},
        {Qt::Key_F6, 97},
        {Qt::Key_F7, 98},
        {Qt::Key_F3, 99},
        {Qt::Key_F8, 100},
        {Qt::Key_F9, 101},
        {Qt::Key_F11, 103},
        {Qt::Key_F10, 109},
        {Qt::Key_F12, 111},
        {Qt::Key_Home, 115},
        {Qt::Key_PageUp, 116},
        {Qt::Key_Delete, 117},
        {Qt::Key_F4, 118},
        {Qt::Key_End, 119},
        {Qt::Key_F2, 120},
        {Qt::Key_PageDown, 121},
        {Qt::Key_F1, 122},
        {Qt::Key_Left, kKeyCodeLeftArrow},
        {Qt::Key_Right, kKeyCodeRightArrow},
        {Qt::Key_Down, kKeyCodeDownArrow},
        {Qt::Key_Up, kKeyCodeUpArrow},
    };
    const auto it = codes.find(qtKey);
    return it == codes.end() ? -1 : it->second;
}

QtApplication::QtApplication(QtRunLoop& runLoop) : runLoop_(runLoop) {
    QApplication::setQuitOnLastWindowClosed(false);
    qApp->installEventFilter(this);
}

QtApplication::~QtApplication() {
    if (qApp)
        qApp->removeEventFilter(this);
    onScreen_.clear();
    hosts_.clear();
}

void QtApplication::activateIgnoringOtherApps(bool) {
    if (key_) {
        if (QWidget* widget = widgetOf(*key_)) {
            widget->raise();
            widget->activateWindow();
        }
    }
}

namespace {

// The alert's texts, icon, accessory and buttons, in a dialog not yet shown.
void fillAlertDialog(AlertDialog& dialog, Alert& alert) {
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setWindowTitle(QApplication::applicationDisplayName());

    auto* columns = new QHBoxLayout(&dialog);
    auto* icon = new QLabel;
    const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(dialog.style()->standardIcon(alertIcon(alert.style)).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);
    columns->addWidget(icon);

    auto* text = new QVBoxLayout;
    columns->addLayout(text);
    auto* message = new QLabel(QString::fromStdString(alert.messageText));
    message->setTextFormat(Qt::PlainText);
    message->setFont(qtFont(Font::boldSystemFont(13)));
    message->setWordWrap(true);
    message->setMinimumWidth(260);
    text->addWidget(message);
    if (!alert.informativeText.empty()) {
        auto* informative = new QLabel(QString::fromStdString(alert.informativeText));
        informative->setTextFormat(Qt::PlainText);
        informative->setFont(qtFont(Font::systemFont(11)));
        informative->setWordWrap(true);
        text->addWidget(informative);
    }
    QWidget* accessory = nullptr;
    if (alert.accessory) {
        const Rect frame = alert.accessory->frame();
        auto* holder = new QWidget;
        holder->setFixedSize(static_cast<int>(frame.maxX()), static_cast<int>(frame.maxY()));
        accessory = createPeer(alert.accessory, holder);
        text->addWidget(holder);
    }

    const std::vector<std::string> titles =
        alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    auto* row = new QHBoxLayout;
    row->addStretch();
    // The first button is the default and sits at the right end.
    for (size_t i = titles.size(); i-- > 0;) {
        auto* button = new QPushButton(QString::fromStdString(titles[i]));
        const int answer = kAlertFirstButtonReturn + static_cast<int>(i);
        QObject::connect(button, &QPushButton::clicked, &dialog,
                         [&dialog, answer] { dialog.done(answer); });
        if (i == 0)
            button->setDefault(true);
        if (titles[i] == "Cancel" || titles.size() == 1)
            dialog.cancelAnswer = answer;
        row->addWidget(button);
    }
    text->addLayout(row);

    if (accessory)
        accessory->setFocus();
}

} // namespace

int QtApplication::runModal(Alert& alert) {
    QWidget* owner = key_ ? widgetOf(*key_) : nullptr;
    AlertDialog dialog(owner);
    fillAlertDialog(dialog, alert);
    return dialog.exec();
}

void QtApplication::showAlert(Alert alert) {
    QWidget* owner = key_ ? widgetOf(*key_) : nullptr;
    auto* dialog = new AlertDialog(owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    fillAlertDialog(*dialog, alert);
    dialog->show();
}

void QtApplication::addLocalKeyDownMonitor(KeyMonitor monitor) {
    monitors_.push_back(std::move(monitor));
}

bool QtApplication::eventFilter(QObject* watched, QEvent* event) {
    // Key presses reach a window before its widgets: seen there, each press is
    // seen exactly once, ahead of every widget of the application.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType() || monitors_.empty())
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    std::optional<KeyEvent> keyEvent =
        KeyEvent{kEventTypeKeyDown, 0, virtualKeyCode(key->key()), key->text().toStdString()};
    // Copy: a monitor may add another while it runs.
    const auto monitors = monitors_;
    for (const auto& monitor : monitors) {
        keyEvent = monitor(*keyEvent);
        if (!keyEvent)
            return true;
    }
    return false;
}

void QtApplication::runAnimationGroup(double duration, const std::function<void()>& changes,
                                      std::function<void()> completion) {
    {
        AnimationScope scope(duration);
        changes();
    }
    if (completion)
        runLoop_.asyncAfter(duration, std::move(completion));
}

void QtApplication::terminate() {
    terminating_ = true;
    // exit() rather than quit(): quit() would first ask every window to close.
    QCoreApplication::exit(0);
}

WindowHost& QtApplication::hostFor(const std::shared_ptr<Window>& window) {
    auto& host = hosts_[window.get()];
    if (!host)
        host = std::make_unique<WindowHost>(window, *this);
    return *host;
}

// The logic lets go of a window by dropping its model (the chroma key tool's
// windows, when the next launch replaces the tool); the host's reference is
// then the last, and without this the native window and its full-screen
// backing store would stay until the process ends, once per launch.
void QtApplication::releaseUnusedHosts() {
    for (auto it = hosts_.begin(); it != hosts_.end();) {
        if (it->second->model().use_count() > 1) {
            ++it;
            continue;
        }
        if (key_ == it->first)
            key_ = nullptr;
        // Later: this may run inside an event that one of its widgets is delivering.
        it->second.release()->deleteLater();
        it = hosts_.erase(it);
    }
}

QWidget* QtApplication::widgetOf(const Window& window) const {
    const auto it = hosts_.find(&window);
    return it == hosts_.end() ? nullptr : it->second.get();
}

std::vector<Window*> QtApplication::windowsOnScreen() const {
    std::vector<Window*> windows;
    for (const auto& w : onScreen_)
        windows.push_back(w.get());
    return windows;
}

void QtApplication::windowOrderedIn(const std::shared_ptr<Window>& window, bool makeKey) {
    releaseUnusedHosts();
    WindowHost& host = hostFor(window);
    if (Window* parent = window->parentWindow()) {
        if (QWidget* parentWidget = widgetOf(*parent)) {
            host.winId();
            parentWidget->winId();
            host.windowHandle()->setTransientParent(parentWidget->windowHandle());
        }
    }
    std::erase_if(onScreen_, [&](const auto& w) { return w.get() == window.get(); });
    onScreen_.push_back(window);
    // Ordering a window in brings it back from being minimised too; show()
    // alone would leave it iconified.
    if (host.windowState() & Qt::WindowMinimized)
        host.setWindowState(host.windowState() & ~Qt::WindowMinimized);
    host.show();
    host.raise();
    raiseChildren(*window);
    if (makeKey) {
        key_ = window.get();
        host.activateWindow();
    }
}

void QtApplication::raiseChildren(Window& window) {
    for (const auto& weak : window.childWindows()) {
        if (auto child = weak.lock(); child && child->isVisible()) {
            if (QWidget* widget = widgetOf(*child)) {
                widget->raise();
                raiseChildren(*child);
            }
        }
    }
}

void QtApplication::windowOrderedOut(Window& window) {
    if (QWidget* widget = widgetOf(window))
        widget->hide();
    // Held until the end of this call: the window may be going away with it.
    std::shared_ptr<Window> keep;
    for (const auto& w : onScreen_)
        if (w.get() == &window)
            keep = w;
    std::erase_if(onScreen_, [&](const auto& w) { return w.get() == &window; });
    if (key_ == &window) {
        key_ = onScreen_.empty() ? nullptr : onScreen_.back().get();
        if (key_)
            if (QWidget* widget = widgetOf(*key_))
                widget->activateWindow();
    }
}

void QtApplication::windowClosed(Window&) {
    if (onScreen_.empty() && shouldTerminate_ && shouldTerminate_())
        terminate();
}

} // namespace kelvaro::desktop
