// Two helpers of bench/pattern_window.sh, a program with a main of its own:
//   bench_pattern_window_x11 count WINDOW SECONDS
//     counts the frames the X server receives for a window (XDamage), and how much
//     of the window each one touched; prints "frames N fps F touched P" (P: the
//     mean share of the window's pixels a frame changed, in per cent).
//   bench_pattern_window_x11 fill
//     the baseline: a full-screen window that fills all of itself with QPainter
//     on every frame, 60 frames a second, the way a window without partial
//     redraws animates.

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace {

int count(unsigned long window, double seconds) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "bench_pattern_window_x11: no X display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
        std::fprintf(stderr, "bench_pattern_window_x11: the X server lacks DAMAGE\n");
        return 1;
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(dpy, window, &attributes)) {
        std::fprintf(stderr, "bench_pattern_window_x11: no window %#lx\n", window);
        return 1;
    }
    const double windowPixels = double(attributes.width) * attributes.height;
    const Damage damage = XDamageCreate(dpy, window, XDamageReportNonEmpty);
    const XserverRegion parts = XFixesCreateRegion(dpy, nullptr, 0);
    XSync(dpy, False);

    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    long frames = 0;
    double touched = 0;
    while (Clock::now() < end) {
        if (!XPending(dpy)) {
            pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            poll(&fd, 1, static_cast<int>(std::max<long>(1, left.count())));
            continue;
        }
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type != damageEvent + XDamageNotify)
            continue;
        // Take the damage away at once: the next frame then reports again.
        XDamageSubtract(dpy, damage, None, parts);
        int n = 0;
        XRectangle bounds;
        if (XRectangle* rects = XFixesFetchRegionAndBounds(dpy, parts, &n, &bounds)) {
            for (int i = 0; i < n; ++i)
                touched += double(rects[i].width) * rects[i].height;
            XFree(rects);
        }
        ++frames;
    }
    std::printf("frames %ld fps %.1f touched %.2f\n", frames, frames / seconds,
                frames ? 100.0 * touched / frames / windowPixels : 0.0);
    XDamageDestroy(dpy, damage);
    XCloseDisplay(dpy);
    return 0;
}

class FillWindow : public QWidget {
public:
    FillWindow() {
        setAttribute(Qt::WA_OpaquePaintEvent);
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            ++frame_;
            update();
            arm();
        });
        arm();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A grey that changes a little each frame, so that every frame is new.
        const int level = 26 + frame_ % 2;
        painter.fillRect(rect(), QColor(level, level, level));
    }

private:
    // 17, 17 and 16 ms: sixty frames a second.
    void arm() { timer_.start(frame_ % 3 == 2 ? 16 : 17); }

    QTimer timer_;
    long frame_ = 0;
};

int fill(int argc, char** argv) {
    QApplication app(argc, argv);
    FillWindow window;
    window.setWindowTitle("plain fill");
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "count") == 0)
        return count(std::strtoul(argv[2], nullptr, 0), std::atof(argv[3]));
    if (argc >= 2 && std::strcmp(argv[1], "fill") == 0)
        return fill(argc, argv);
    std::fprintf(stderr, "usage: bench_pattern_window_x11 count WINDOW SECONDS | fill\n");
    return 2;
}
