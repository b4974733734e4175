#pragma once

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

// The window system as the program expects it: a change made by program runs
// the same handling as the user's, built once here rather than in each window.
namespace ui {

// 15 twips make one device-independent pixel.
constexpr int twips(int t)
{
    return (t + 7) / 15;
}
// Places a widget by its left, top, width and height in twips.
void place(QWidget *widget, int left, int top, int width, int height);
// Sets a window's inner size in twips and keeps it fixed.
void setFixedInnerSize(QWidget *window, int width, int height);
// Centres a window, frame included, on the screen it is on (the primary one before it is shown).
void centre(QWidget *window);
// The family asked for, hinted serif or sans serif so that a stand-in looks alike; size in points.
QFont font(const QString &family, double points, bool bold = false, bool italic = false);
// Width of a text as drawn: its advance, or more where a letter's ink reaches past it.
int textWidth(const QFontMetrics &metrics, const QString &text);
// Fills a widget's background with a colour of its own; sets its text colour when one is given.
void setColours(QWidget *widget, const QColor &background, const QColor &text = QColor());

// A choice-only drop-down list. Click runs on the user's choice and whenever
// the program sets the selection, also to the item already selected and also
// while the drop-down is disabled.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);
    // Sets the selected index by program and runs Click.
    void setListIndex(int index);
    int listIndex() const { return currentIndex(); }
    // Fills the list and leaves nothing selected.
    void fill(const QStringList &items);

signals:
    void click();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Narrows the letter spacing a little where a wider stand-in for the window's
    // font would not fit the longest choice in the text field.
    void fitItems();

    // The room, the font fitted and the choices, when the spacing was last fitted: while
    // they stay the same, the font already has the spacing that fits.
    struct Fitted {
        int room = -1;
        QFont font;
        QStringList items;
        bool operator==(const Fitted &) const = default;
    };
    Fitted m_fitted;
};

// A one-line text box. Change runs only when the text really changes; got-focus
// runs only when the box gains the focus, also when the program moves it there and
// when the focus comes from another of the program's windows, but not when the
// window comes back to the front from another application.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    // A text longer than this, set by program, is shown only in part (its first
    // ShownLength characters) and takes no typing: a line edit lays out all of its
    // text, seconds for millions of characters. text() gives the whole of it, kept
    // until the box gets another text.
    static constexpr qsizetype EditableLength = 100000;
    static constexpr qsizetype ShownLength = 1000;

    explicit TextBox(QWidget *parent = nullptr);
    // Sets the text by program; setting the same text runs nothing.
    void setTextByProgram(const QString &text);
    // The whole text, also one too long to show.
    QString text() const { return m_whole.isNull() ? QLineEdit::text() : m_whole; }
    // Moves the focus here by program; runs got-focus unless the box had it.
    void takeFocus();
    // Decides which typed characters pass; a refused key is dropped.
    void setKeyFilter(std::function<bool(QChar)> filter) { m_keyFilter = std::move(filter); }

signals:
    void change();
    void gotFocus();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<bool(QChar)> m_keyFilter;
    bool m_sawFocusIn = false;
    // The box has the focus as the program counts it: from its got-focus until the focus
    // goes to another control or another of the program's windows, or the window hides.
    bool m_holdsFocus = false;
    QString m_whole;            // the text too long to show, or null
    bool m_ownReadOnly = false; // read-only as the window made it, apart from a long text
    bool m_showingPart = false; // setting the part of a long text that is shown
};

// A plain text button. press() runs Click by program, also while hidden.
class Button : public QPushButton {
    Q_OBJECT
public:
    explicit Button(const QString &caption, QWidget *parent = nullptr);
    void press() { emit clicked(); }
};

// A label that shows its text as plain text, never as rich text.
QLabel *label(const QString &text, QWidget *parent);
// Fits a label's caption into its box when the font the machine picked for the one asked
// for is wider or taller than the box: a little narrower letter spacing first, then a
// slightly smaller size, never below 80% of the size asked for. A caption that fits keeps
// its font.
void fitCaption(QLabel *label);

// Names a control for screen readers and ties the label shown beside it to it
// (the label relation is how a drop-down is named on Linux).
void nameForReaders(QWidget *control, const QString &name, QLabel *label = nullptr);

} // namespace ui
