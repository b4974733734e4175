#include "windows/controls/Controls.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyleOptionComboBox>

#include <limits>

namespace ui {

int textWidth(const QFontMetrics &metrics, const QString &text)
{
    // A letter's ink may reach past its advance (the round of a final "e").
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

void place(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

void setFixedInnerSize(QWidget *window, int width, int height)
{
    window->setFixedSize(twips(width), twips(height));
}

void centre(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    window->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

QFont font(const QString &family, double points, bool bold, bool italic)
{
    QFont f(family);
    f.setStyleHint(family.contains(QLatin1String("Times")) || family.contains(QLatin1String("Bookman"))
                       ? QFont::Serif
                       : QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

void setColours(QWidget *widget, const QColor &background, const QColor &text)
{
    QPalette p = widget->palette();
    p.setColor(widget->backgroundRole(), background);
    if (widget->backgroundRole() != QPalette::Window)
        p.setColor(QPalette::Window, background);
    if (text.isValid()) {
        p.setColor(widget->foregroundRole(), text);
        p.setColor(QPalette::WindowText, text);
    }
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

QLabel *label(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

void fitCaption(QLabel *label)
{
    const QString text = label->text();
    const QRect room = label->contentsRect();
    const auto fits = [&](const QFont &f) {
        const QFontMetrics metrics(f);
        return textWidth(metrics, text) <= room.width() && metrics.height() <= room.height();
    };
    QFont f = label->font();
    if (fits(f))
        return;
    const double asked = f.pointSizeF();
    for (double size = asked; size >= asked * 0.8; size -= 0.25) {
        f.setPointSizeF(size);
        if (QFontMetrics(f).height() > room.height())
            continue;
        for (int spacing = 100; spacing >= 90; --spacing) {
            f.setLetterSpacing(QFont::PercentageSpacing, spacing);
            if (fits(f)) {
                label->setFont(f);
                return;
            }
        }
    }
    // Nothing fitted: the smallest and narrowest tried, the closest there is.
    label->setFont(f);
}

void nameForReaders(QWidget *control, const QString &name, QLabel *label)
{
    control->setAccessibleName(name);
    if (label)
        label->setBuddy(control);
}

// ---------------------------------------------------------------- ComboBox

ComboBox::ComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false);
    // activated comes only from the user; the program's selections go through setListIndex.
    connect(this, &QComboBox::activated, this, &ComboBox::click);
}

void ComboBox::setListIndex(int index)
{
    setCurrentIndex(index);
    emit click();
}

void ComboBox::fill(const QStringList &items)
{
    clear();
    addItems(items);
    setCurrentIndex(-1);
    fitItems();
}

void ComboBox::resizeEvent(QResizeEvent *event)
{
    QComboBox::resizeEvent(event);
    fitItems();
}

void ComboBox::fitItems()
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws the choice a pixel in from each side of the text field.
    const int room =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    if (m_fitted == Fitted{room, font(), items})
        return;
    QFont f = font();
    const auto fits = [&](int spacing) {
        f.setLetterSpacing(QFont::PercentageSpacing, spacing);
        const QFontMetrics metrics(f);
        for (const QString &item : std::as_const(items))
            if (textWidth(metrics, item) > room)
                return false;
        return true;
    };
    // The widest spacing from 100% down to 86% at which every choice fits, else 85%. Narrower
    // spacing never makes a text wider, so halving the range finds it.
    int fitting = 85;
    for (int low = 86, high = 100; low <= high;) {
        const int middle = (low + high) / 2;
        if (fits(middle)) {
            fitting = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    f.setLetterSpacing(QFont::PercentageSpacing, fitting);
    if (f != font())
        setFont(f);
    m_fitted = {room, font(), std::move(items)};
}

// ---------------------------------------------------------------- TextBox

TextBox::TextBox(QWidget *parent)
    : QLineEdit(parent)
{
    // Any other text set in the box (a short one, or cleared) ends a long one first.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_showingPart && !m_whole.isNull()) {
            m_whole = QString();
            setReadOnly(m_ownReadOnly);
        }
    });
    // textChanged comes only when the text really differs, from typing or from setText.
    connect(this, &QLineEdit::textChanged, this, &TextBox::change);
    setCursor(Qt::IBeamCursor);
    // A line edit cuts its text at 32767 characters unless told otherwise; a
    // field of the phone book has no such limit, and a text cut on its way
    // into a box would be saved cut.
    setMaxLength(std::numeric_limits<int>::max());
}

void TextBox::setTextByProgram(const QString &text)
{
    if (text == this->text())
        return;
    if (text.size() <= EditableLength) {
        if (m_whole.isNull()) {
            setText(text);
            return;
        }
        // From a long text to a short one: the box takes typing again.
        m_whole = QString();
        setReadOnly(m_ownReadOnly);
        if (text == QLineEdit::text())
            emit change(); // the part that was shown is the new text
        else
            setText(text);
        return;
    }
    if (m_whole.isNull())
        m_ownReadOnly = isReadOnly();
    m_whole = text;
    setReadOnly(true);
    // Never half a character at the cut.
    const QString part = text.left(text.at(ShownLength - 1).isHighSurrogate() ? ShownLength - 1 : ShownLength);
    if (part == QLineEdit::text()) {
        emit change(); // the whole text changed, the part shown did not
        return;
    }
    m_showingPart = true;
    setText(part);
    m_showingPart = false;
}

void TextBox::takeFocus()
{
    if (m_holdsFocus && window()->focusWidget() == this)
        return;
    m_sawFocusIn = false;
    setFocus(Qt::OtherFocusReason);
    // An inactive window gets the focus event only when it is activated, and a box that is
    // already its window's focus widget gets none at all; the program's move counts now.
    if (!m_sawFocusIn && window()->focusWidget() == this) {
        m_holdsFocus = true;
        emit gotFocus();
    }
}

void TextBox::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    m_sawFocusIn = true;
    // Focus given back as the program's window comes to the front again from another
    // application, or as a popup closes, is the focus the box had: no new focus. Coming from
    // another of the program's own windows, or from another control, it is.
    const bool back = event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    if (back && m_holdsFocus)
        return;
    m_holdsFocus = true;
    emit gotFocus();
}

void TextBox::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Another application taking the front keeps the box's focus for when the window comes
    // back (there is no active window of ours then); a popup of ours does too. Another of the
    // program's windows, or another control, takes it.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    if (event->reason() == Qt::ActiveWindowFocusReason) {
        const QWidget *active = QApplication::activeWindow();
        if (!active || active == window())
            return;
    }
    m_holdsFocus = false;
}

void TextBox::hideEvent(QHideEvent *event)
{
    QLineEdit::hideEvent(event);
    // A window the program hides takes the focus from its box, although the box stays the
    // window's focus widget. Minimizing (a hide by the window system) does not.
    if (!event->spontaneous())
        m_holdsFocus = false;
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    const int k = event->key();
    const bool modifierOnly =
        k == Qt::Key_Control || k == Qt::Key_Shift || k == Qt::Key_Alt || k == Qt::Key_Meta || k == Qt::Key_AltGr;
    const bool held = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Enter and Esc belong to the window's default and cancel buttons, and Delete is an
    // editing key: none of them is a typed character, although each comes with one.
    const bool windowKey =
        !held
        && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape
            || (k == Qt::Key_Delete && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier));
    if (m_keyFilter && !modifierOnly && !windowKey) {
        // Every key that makes a character, and every key held with Ctrl or Alt or that
        // edits through the clipboard or the undo history, goes through the filter: with
        // Ctrl or Alt it is a control character, which a filter of typed characters refuses.
        // Keys that only move the cursor (arrows, Home, End) pass.
        const QString typed = event->text();
        const bool editing = event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)
                             || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
        if (held || editing || !typed.isEmpty()) {
            QChar key = typed.isEmpty() ? QChar(0) : typed.at(0);
            if (held || editing)
                key = key.isPrint() || key.isNull() ? QChar(0) : key;
            if (!m_keyFilter(key)) {
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- Button

Button::Button(const QString &caption, QWidget *parent)
    : QPushButton(caption, parent)
{
    setAutoDefault(false);
}

} // namespace ui
