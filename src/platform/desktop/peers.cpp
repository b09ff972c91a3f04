#include "platform/desktop/peers.h"

#include "platform/desktop/graphics.h"
#include "platform/desktop/screens.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QRegion>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace kelvaro::desktop {

namespace {

double animationSeconds = 0;

Qt::Alignment qtAlignment(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case TextAlignment::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case TextAlignment::Natural:
    case TextAlignment::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QString qtString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Styled runs as rich text; every run carries its own font and colour.
QString runsToHtml(const std::vector<TextRun>& runs, const QPalette& palette) {
    QString html;
    for (const TextRun& run : runs) {
        const QFont font = qtFont(run.font);
        const QColor color = qtColor(run.color, palette);
        QString text = qtString(run.text).toHtmlEscaped();
        text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        html += QStringLiteral("<span style=\"font-family:'%1'; font-size:%2px; font-weight:%3; "
                               "color:rgba(%4,%5,%6,%7);\">%8</span>")
                    .arg(font.family())
                    .arg(font.pixelSize())
                    .arg(font.weight())
                    .arg(color.red())
                    .arg(color.green())
                    .arg(color.blue())
                    .arg(color.alphaF())
                    .arg(text);
    }
    return html;
}

// Frames are laid out for the system's own font; a wider desktop font would cut
// a title short. Such a title is narrowed instead, down to 75 %, never cut.
QFont fittedFont(QFont font, const QString& text, int available) {
    if (text.isEmpty() || available <= 0)
        return font;
    const int needed = QFontMetrics(font).horizontalAdvance(text);
    if (needed <= available)
        return font;
    const int stretch = std::max(75, available * 100 / needed);
    font.setStretch(stretch);
    // Rounded stretch can still miss by a pixel or two: step down until it fits.
    for (int s = stretch - 2; s >= 75 && QFontMetrics(font).horizontalAdvance(text) > available;
         s -= 2)
        font.setStretch(s);
    return font;
}

// The room a button leaves for its title.
int titleRoom(const QAbstractButton& button) {
    const QStyle* style = button.style();
    if (qobject_cast<const QCheckBox*>(&button))
        return button.width() - style->pixelMetric(QStyle::PM_IndicatorWidth) -
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) - 2;
    if (qobject_cast<const QRadioButton*>(&button))
        return button.width() - style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) -
               style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) - 2;
    return button.width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin);
}

// Sliders jump to the pointer on a click, as the system's sliders do, instead of paging.
class SliderStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* sliderStyle() {
    static QPointer<SliderStyle> style;
    if (!style) {
        style = new SliderStyle;
        style->setParent(qApp);
    }
    return style;
}

// What every peer shares: geometry with the flip, hidden, enabled, alpha,
// redraw requests and subviews added later.
class ViewPeer : public Peer {
public:
    ViewPeer(std::shared_ptr<View> model, QWidget* self) : model_(std::move(model)), self_(self) {
        model_->setPeer(this);
    }
    ~ViewPeer() override {
        if (model_->peer() == this)
            model_->setPeer(nullptr);
    }

    void modelChanged() override {
        syncGeometry();
        if (self_->isHidden() != model_->isHidden())
            self_->setVisible(!model_->isHidden());
        if (auto* control = dynamic_cast<Control*>(model_.get()))
            self_->setEnabled(control->isEnabled());
        syncAlpha();
        sync();
        for (const auto& child : model_->subviews())
            if (auto* peer = dynamic_cast<ViewPeer*>(child->peer()))
                peer->syncGeometry();
    }
    void needsDisplay() override { self_->update(); }
    void subviewAdded(const std::shared_ptr<View>& child) override { createPeer(child, self_); }

    void syncGeometry() {
        const View* parent = model_->superview();
        const QWidget* parentWidget = self_->parentWidget();
        const double parentHeight =
            parent ? parent->frame().height
                   : (parentWidget ? parentWidget->height() : model_->frame().height);
        const QRect rect = toQtChildRect(model_->frame(), parentHeight);
        if (self_->geometry() != rect)
            self_->setGeometry(rect);
    }

protected:
    virtual void sync() {}

    std::shared_ptr<View> model_;
    QWidget* self_;

private:
    void syncAlpha() {
        const double target = model_->alphaValue();
        if (target == targetAlpha_)
            return;
        targetAlpha_ = target;
        if (animation_)
            animation_->stop(); // deletes itself
        if (animationSeconds > 0) {
            auto* animation = new QVariantAnimation(self_);
            animation->setStartValue(shownAlpha_);
            animation->setEndValue(target);
            animation->setDuration(static_cast<int>(std::lround(animationSeconds * 1000)));
            QObject::connect(animation, &QVariantAnimation::valueChanged, self_,
                             [this](const QVariant& value) { applyOpacity(value.toDouble()); });
            animation_ = animation;
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            applyOpacity(target);
        }
    }

    void applyOpacity(double alpha) {
        shownAlpha_ = alpha;
        if (alpha >= 1) {
            if (self_->graphicsEffect())
                self_->setGraphicsEffect(nullptr);
            return;
        }
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(self_->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect;
            self_->setGraphicsEffect(effect);
        }
        effect->setOpacity(std::max(0.0, alpha));
    }

    double targetAlpha_ = 1;
    double shownAlpha_ = 1;
    QPointer<QVariantAnimation> animation_;
};

template <class Model> Model& as(const std::shared_ptr<View>& view) {
    return static_cast<Model&>(*view);
}

class LabelPeer : public QLabel, public ViewPeer {
public:
    LabelPeer(std::shared_ptr<View> model, QWidget* parent)
        : QLabel(parent), ViewPeer(std::move(model), this) {}

protected:
    void sync() override {
        const TextField& field = as<TextField>(model_);
        const QString plain = qtString(field.stringValue());
        setFont(field.attributedStringValue().empty() && !plain.contains(QLatin1Char('\n'))
                    ? fittedFont(qtFont(field.font()), plain, width() - 2)
                    : qtFont(field.font()));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, qtColor(field.textColor(), QApplication::palette()));
        setPalette(palette);
        setAlignment(qtAlignment(field.alignment()));
        if (field.attributedStringValue().empty()) {
            setTextFormat(Qt::PlainText);
            setText(plain);
        } else {
            setTextFormat(Qt::RichText);
            setText(runsToHtml(field.attributedStringValue(), QApplication::palette()));
        }
        update();
    }

    void paintEvent(QPaintEvent* event) override {
        const TextField& field = as<TextField>(model_);
        const Color& background = field.backgroundColor();
        if (field.drawsBackground() && background.alpha > 0) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(qtColor(background, QApplication::palette()));
            const double radius = field.wantsLayer() ? field.cornerRadius() : 0;
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
        }
        QLabel::paintEvent(event);
    }
};

class FieldPeer : public QLineEdit, public ViewPeer {
public:
    FieldPeer(std::shared_ptr<View> model, QWidget* parent)
        : QLineEdit(parent), ViewPeer(std::move(model), this) {
        connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
            as<TextField>(model_).setStringValueFromUser(text.toStdString());
        });
    }

protected:
    void sync() override {
        const TextField& field = as<TextField>(model_);
        const QString text = qtString(field.stringValue());
        if (this->text() != text)
            setText(text);
        setReadOnly(!field.isEditable());
        setFrame(field.isBordered());
        setFont(qtFont(field.font()));
        setAlignment(qtAlignment(field.alignment()));
    }
};

// The model owns the state of check boxes and radios: Qt's own toggle is off,
// a click goes to performClick(), which groups radios and sends the action.
template <class Base> class ButtonPeer : public Base, public ViewPeer {
public:
    ButtonPeer(std::shared_ptr<View> model, QWidget* parent)
        : Base(parent), ViewPeer(std::move(model), this) {
        if constexpr (std::is_same_v<Base, QRadioButton>)
            this->setAutoExclusive(false);
        // A clicked push button keeps no keyboard focus, or a stray Space would
        // press it again ("Exit" closing the test card); Tab still reaches it.
        if constexpr (std::is_same_v<Base, QPushButton>)
            this->setFocusPolicy(Qt::TabFocus);
        QObject::connect(this, &QAbstractButton::clicked, this,
                         [this] { as<Button>(model_).performClick(); });
    }

protected:
    void nextCheckState() override {}

    void sync() override {
        const Button& button = as<Button>(model_);
        const QString title = qtString(button.title());
        this->setText(title);
        this->setFont(fittedFont(qtFont(Font::systemFont()), title, titleRoom(*this)));
        if (this->isCheckable())
            this->setChecked(button.isOn());
    }
};

class SliderPeer : public QSlider, public ViewPeer {
public:
    static constexpr int kSteps = 100000;

    SliderPeer(std::shared_ptr<View> model, QWidget* parent)
        : QSlider(Qt::Horizontal, parent), ViewPeer(std::move(model), this) {
        setStyle(sliderStyle());
        setRange(0, kSteps);
        setSingleStep(kSteps / 100);
        setPageStep(kSteps / 10);
        connect(this, &QSlider::valueChanged, this, [this](int position) {
            if (!syncing_)
                as<Slider>(model_).setDoubleValueFromUser(toValue(position));
        });
    }

protected:
    // The wheel is not a way to set a value here: a notch while scrolling past
    // would change a colour or a stored setting nobody meant to touch.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

    void sync() override {
        const Slider& slider = as<Slider>(model_);
        const Rect frame = slider.frame();
        setOrientation(frame.height > frame.width ? Qt::Vertical : Qt::Horizontal);
        syncing_ = true;
        setValue(toPosition(slider.doubleValue()));
        syncing_ = false;
    }

private:
    double toValue(int position) const {
        const Slider& slider = as<Slider>(model_);
        return slider.minValue() +
               (slider.maxValue() - slider.minValue()) * position / static_cast<double>(kSteps);
    }
    int toPosition(double value) const {
        const Slider& slider = as<Slider>(model_);
        const double span = slider.maxValue() - slider.minValue();
        if (!(span > 0))
            return 0;
        return static_cast<int>(std::lround((value - slider.minValue()) / span * kSteps));
    }

    bool syncing_ = false;
};

class PopUpPeer : public QComboBox, public ViewPeer {
public:
    PopUpPeer(std::shared_ptr<View> model, QWidget* parent)
        : QComboBox(parent), ViewPeer(std::move(model), this) {
        connect(this, &QComboBox::activated, this, [this](int index) {
            as<PopUpButton>(model_).selectItemFromUser(itemText(index).toStdString());
        });
    }

protected:
    // As for sliders: only a click and a choice in the menu pick an item.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

    void sync() override {
        const PopUpButton& popUp = as<PopUpButton>(model_);
        const QSignalBlocker blocker(this);
        if (popUp.items() != shownItems_) {
            clear();
            for (const PopUpButton::Item& item : popUp.items()) {
                if (item.separator)
                    insertSeparator(count());
                else
                    addItem(qtString(item.title));
            }
            shownItems_ = popUp.items();
        }
        setCurrentIndex(popUp.indexOfSelectedItem());
    }

private:
    std::vector<PopUpButton::Item> shownItems_;
};

class SeparatorPeer : public QFrame, public ViewPeer {
public:
    SeparatorPeer(std::shared_ptr<View> model, QWidget* parent)
        : QFrame(parent), ViewPeer(std::move(model), this) {
        setFrameShadow(QFrame::Plain);
        setLineWidth(1);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::Mid));
        setPalette(palette);
    }

protected:
    void sync() override {
        const Rect frame = model_->frame();
        setFrameShape(frame.height > frame.width ? QFrame::VLine : QFrame::HLine);
    }
};

class GroupPeer : public QGroupBox, public ViewPeer {
public:
    GroupPeer(std::shared_ptr<View> model, QWidget* parent)
        : QGroupBox(parent), ViewPeer(std::move(model), this) {}

protected:
    void sync() override {
        const Box& box = as<Box>(model_);
        setTitle(qtString(box.title()));
        // The title font must not reach the controls inside: each of them sets its own.
        setFont(qtFont(box.titleFont()));
    }
};

// With KELVARO_PAINT_LOG naming a file, each paint of a view that draws itself
// appends a line there: the widget's size, then every rectangle repainted, in
// the widget's own (logical) pixels. Black-box tests read it to see how much of
// the screen a frame touched; nothing in the application depends on it.
void logPaint(const QWidget& widget, const QRegion& region) {
    static std::FILE* log = [] {
        const char* path = std::getenv("KELVARO_PAINT_LOG");
        return path && *path ? std::fopen(path, "a") : nullptr;
    }();
    if (!log)
        return;
    std::fprintf(log, "%dx%d", widget.width(), widget.height());
    for (const QRect& r : region)
        std::fprintf(log, " %d,%d,%d,%d", r.x(), r.y(), r.width(), r.height());
    std::fputc('\n', log);
    std::fflush(log);
}

// At a fractional device pixel ratio a logical edge falls inside a device pixel,
// which Qt may leave out of the repainted area; a logical pixel more on each
// side takes in the pixel that an edge only partly covers.
bool fractionalScale(const QWidget& widget) {
    const qreal ratio = widget.devicePixelRatioF();
    return ratio != std::floor(ratio);
}

// Plain views and the views that draw themselves. A view whose drawing is opaque
// paints over what it showed before, without the window's background being
// painted below it first, and a redraw of a part of it repaints that part only.
class CustomPeer : public QWidget, public ViewPeer {
public:
    CustomPeer(std::shared_ptr<View> model, QWidget* parent)
        : QWidget(parent), ViewPeer(std::move(model), this) {
        syncOpaque();
    }

    void needsDisplay() override {
        syncOpaque();
        update();
    }

    void needsDisplayInRect(const Rect& rect) override {
        syncOpaque();
        QRect area = QRectF(rect.x, height() - (rect.y + rect.height), rect.width, rect.height)
                         .toAlignedRect();
        if (fractionalScale(*this))
            area.adjust(-1, -1, 1, 1);
        update(area);
    }

protected:
    void sync() override { syncOpaque(); }

    void paintEvent(QPaintEvent* event) override {
        if (!model_->drawsItself())
            return;
        logPaint(*this, event->region());
        QPainter painter(this);
        QtGraphics graphics(painter, height());
        QRect r = event->rect();
        // Whatever the scale, the dirty rectangle takes in every device pixel Qt
        // repaints, so a view filling only its dirty rectangle covers them all.
        if (fractionalScale(*this))
            r = r.adjusted(-1, -1, 1, 1) & rect();
        const Rect dirty{static_cast<double>(r.x()),
                         static_cast<double>(height() - (r.y() + r.height())),
                         static_cast<double>(r.width()), static_cast<double>(r.height())};
        // One batch a paint: the raster then paints the calls band by band.
        graphics.drawBatched([&](Graphics& batch) { model_->draw(batch, dirty); });
    }

private:
    // A view may turn opaque and back as its content changes (a pattern window
    // going from a full-screen fill to side-by-side bars).
    void syncOpaque() {
        const bool opaque = model_->drawsItself() && model_->isOpaque();
        if (testAttribute(Qt::WA_OpaquePaintEvent) != opaque)
            setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    }
};

} // namespace

QFont qtFont(const Font& font) {
    QFont result = QApplication::font();
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(font.size))));
    switch (font.weight) {
    case Font::Weight::Regular:
        result.setWeight(QFont::Normal);
        break;
    case Font::Weight::Medium:
        result.setWeight(QFont::Medium);
        break;
    case Font::Weight::Bold:
        result.setWeight(QFont::Bold);
        break;
    }
    return result;
}

QColor qtColor(const Color& color, const QPalette& palette) {
    // Label colours follow the theme's text colour at the system's emphasis.
    if (color.name == "label" || color.name == "secondaryLabel" || color.name == "tertiaryLabel") {
        QColor text = palette.color(QPalette::WindowText);
        text.setAlphaF(static_cast<float>(color.alpha));
        return text;
    }
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

QWidget* createPeer(const std::shared_ptr<View>& view, QWidget* parent) {
    QWidget* widget = nullptr;
    switch (view->kind()) {
    case View::Kind::Label:
        if (as<TextField>(view).isEditable())
            widget = new FieldPeer(view, parent);
        else
            widget = new LabelPeer(view, parent);
        break;
    case View::Kind::Button:
        switch (as<Button>(view).type()) {
        case Button::Type::Push:
            widget = new ButtonPeer<QPushButton>(view, parent);
            break;
        case Button::Type::CheckBox:
            widget = new ButtonPeer<QCheckBox>(view, parent);
            break;
        case Button::Type::Radio:
            widget = new ButtonPeer<QRadioButton>(view, parent);
            break;
        }
        break;
    case View::Kind::Slider:
        widget = new SliderPeer(view, parent);
        break;
    case View::Kind::PopUpButton:
        widget = new PopUpPeer(view, parent);
        break;
    case View::Kind::Box:
        if (as<Box>(view).boxType() == Box::Type::Separator)
            widget = new SeparatorPeer(view, parent);
        else
            widget = new GroupPeer(view, parent);
        break;
    case View::Kind::Plain:
        widget = new CustomPeer(view, parent);
        break;
    }
    // Every peer sets its own font so that a titled box's font stays in its title.
    widget->setFont(qtFont(Font::systemFont()));
    dynamic_cast<ViewPeer&>(*widget).modelChanged();
    for (const auto& child : view->subviews())
        createPeer(child, widget);
    return widget;
}

AnimationScope::AnimationScope(double seconds) : previous_(animationSeconds) {
    animationSeconds = seconds;
}

AnimationScope::~AnimationScope() {
    animationSeconds = previous_;
}

} // namespace kelvaro::desktop
