/*
 * Builds a plain-text dump of the visible widget tree. describeWidgets walks each visible
 * top-level window and hands it to describe, which writes one line per visible widget, indented
 * two spaces per level, and recurses into child widgets that are not windows of their own.
 * shownText picks the text a person would read for each kind of widget. All lines go into one
 * QString that is converted once at the end.
 */
#include "platform/desktop/widget_dump.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTextDocument>
#include <QWidget>

namespace kelvaro::desktop {

namespace {

QString shownText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->textFormat() == Qt::PlainText)
            return label->text();
        // Any format other than plain, auto-detected text included, is parsed as HTML so tags drop
        // out and entities decode; "<b>On</b>" comes out as "On".
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return field->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    // Tested after the widget kinds, so a top-level label or button reports its own text rather
    // than its window title.
    if (widget->isWindow())
        return widget->windowTitle();
    return {};
}

void describe(const QWidget* widget, const QWidget* window, int depth, QString& out) {
    // A hidden widget ends its branch: none of its children are listed.
    if (!widget->isVisible())
        return;
    // The position is taken in the window's coordinates; for the window itself that is always 0,0,
    // so the line uses the window's own x() and y() instead.
    const QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
    QString text = shownText(widget);
    // Escaping line breaks keeps each widget on exactly one line of output.
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    QString line = QString(depth * 2, QLatin1Char(' ')) + widget->metaObject()->className() +
                   QStringLiteral(" \"%1\" %2,%3,%4,%5")
                       .arg(text)
                       .arg(widget->isWindow() ? widget->x() : r.x())
                       .arg(widget->isWindow() ? widget->y() : r.y())
                       .arg(r.width())
                       .arg(r.height());
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
        button && button->isCheckable())
        line += button->isChecked() ? QStringLiteral(" checked") : QStringLiteral(" unchecked");
    if (const auto* slider = qobject_cast<const QSlider*>(widget))
        line += QStringLiteral(" value=%1/%2").arg(slider->value()).arg(slider->maximum());
    if (!widget->isEnabled())
        line += QStringLiteral(" disabled");
    out += line + QLatin1Char('\n');
    // Child windows are skipped here because topLevelWidgets lists them, so each is described
    // once, from its own origin.
    for (const QObject* child : widget->children())
        if (const auto* w = qobject_cast<const QWidget*>(child); w && !w->isWindow())
            describe(w, window, depth + 1, out);
}

} // namespace

std::string describeWidgets() {
    QString out;
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            describe(window, window, 0, out);
    return out.toStdString();
}

} // namespace kelvaro::desktop
