// Every window as drawn: no control sticks out of its window or frame, and no
// caption is cut off in the fonts this machine has.
#include "TestSupport.h"
#include "windows/controls/MessageBox.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QtTest>

using namespace testing;

// Every test starts the program on a two-record book in init and ends it in cleanup, so every
// window a test opens has records to lay out.
class Looks : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everythingFits_data();
    void everythingFits();
    void messageBoxShowsTextAndButtonsOnly();
    void captionFitsItsLabel_data();
    void captionFitsItsLabel();

private:
    // Empty between tests: init builds the run in place and cleanup resets it, so each test gets
    // its own program rather than one shared run for the whole class.
    std::optional<Started> m_run;
};

void Looks::init()
{
    // If the program does not come up on these two records, init fails and the test body does not
    // run.
    QVERIFY(m_run.emplace().on({row(1, "Adams", "Ann", "2310111222"), row(2, "Taylor", "Tom", "2101234567")}));
}

void Looks::cleanup()
{
    m_run.reset();
    // Lets the events left queued by the ended run be handled before the next test's init starts a
    // new one.
    QTest::qWait(1);
}

void Looks::everythingFits_data()
{
    // Each row names a window that openWindow brings up and returns as its top-level widget.
    QTest::addColumn<QString>("window");
    QTest::newRow("main") << QStringLiteral("main");
    QTest::newRow("entry, new record") << QStringLiteral("new");
    QTest::newRow("entry, editing") << QStringLiteral("edit");
    QTest::newRow("dialer") << QStringLiteral("dialer");
    QTest::newRow("About") << QStringLiteral("about");
}

void Looks::everythingFits()
{
    QFETCH(QString, window);
    QWidget *shown = openWindow(window);
    QVERIFY(shown && shown->isVisible());

    // Walks every descendant, not just direct children; controls hidden within the window and
    // separate windows parented to it are skipped.
    for (QWidget *w : shown->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(shown) || w->isWindow())
            continue;
        // The object name, or the class name when it has none, labels the failure message.
        const QString what =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        // Controls placed on the window or in a frame stay inside it.
        if (w->parentWidget() == shown || w->parentWidget()->parentWidget() == shown) {
            // Geometry is in the parent's coordinates, so it must lie within the parent's own
            // rect; only controls one or two levels below the window are held to this.
            QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), qPrintable(what + " sticks out"));
        }
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty()) {
            // The text is measured in the label's own font against the room left inside its frame
            // and margins, as a single line.
            const QRect room = label->contentsRect();
            const QFontMetrics fm = label->fontMetrics();
            QVERIFY2(fm.horizontalAdvance(label->text()) <= room.width(), qPrintable(what + " is cut off"));
            QVERIFY2(fm.height() <= room.height(), qPrintable(what + " is cut off"));
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // Every choice fits the drop-down's text field, whichever is shown.
            QStyleOptionComboBox option;
            // initFrom takes the state, font metrics and rect from the combo, so the edit field is
            // placed as the live style would place it.
            option.initFrom(combo);
            option.editable = combo->isEditable();
            // It is drawn a pixel in from each side of the text field.
            const QRect room = combo->style()
                                   ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                                   .adjusted(1, 0, -1, 0);
            // Every item is measured, not just the current one, since the user can pick any of
            // them.
            for (int i = 0; i < combo->count(); ++i) {
                QVERIFY2(ui::textWidth(combo->fontMetrics(), combo->itemText(i)) <= room.width(),
                         qPrintable(what + ": \"" + combo->itemText(i) + "\" is cut off"));
            }
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            QStyleOptionButton option;
            option.initFrom(button);
            const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            // An '&' only marks the mnemonic and is not drawn, so it is removed before measuring.
            const QString caption = QString(button->text()).remove(QLatin1Char('&'));
            QVERIFY2(button->fontMetrics().horizontalAdvance(caption) <= room.width(),
                     qPrintable(what + " is cut off"));
        }
    }
}

namespace {
// A style that puts pictures on the standard buttons of dialogs, as some desktops' do.
class PicturedButtons : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Only the hint for dialog button icons is overridden; every other hint comes from the wrapped
    // style.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

void Looks::messageBoxShowsTextAndButtonsOnly()
{
    // The pictured style wraps a fresh style of the same name, so only the icon hint differs from
    // what is normally drawn.
    const QString styleName = QApplication::style()->name();
    QApplication::setStyle(new PicturedButtons(QStyleFactory::create(styleName)));
    ui::setMsgBoxHandler({}); // the real box
    QStringList seen;
    // msgBox blocks in the box's own event loop, so this zero-delay timer runs once the box is up:
    // it records the text, any pictures, and each button, then presses the first button to end the
    // loop.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen << box->text();
        if (!box->iconPixmap().isNull())
            seen << QStringLiteral("a picture beside the text");
        for (QAbstractButton *b : box->buttons()) {
            seen << b->text();
            if (!b->icon().isNull())
                seen << QStringLiteral("a picture on ") + b->text();
        }
        box->buttons().value(0)->click();
    });
    const ui::Answer answer = ui::msgBox(QStringLiteral("You want not to store the changes?"), ui::Buttons::YesNo);
    // A plain style of the same name replaces the pictured one, so later tests draw normally.
    QApplication::setStyle(QStyleFactory::create(styleName));
    QCOMPARE(answer, ui::Answer::Yes);
    // No picture entries in the list means neither the box nor any button showed an icon, even
    // with the style asking for them.
    QCOMPARE(seen, QStringList({"You want not to store the changes?", "&Yes", "&No"}));
}

// A width of 0.95 makes the box 5% narrower than the caption in the asked font; 1.5 makes it half
// again as tall.
void Looks::captionFitsItsLabel_data()
{
    // The box as a share of the caption's width and height in the font asked for.
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("fits");
    QTest::newRow("room to spare: the font is kept") << 1.2 << 1.5 << true;
    QTest::newRow("a little too wide") << 0.95 << 1.5 << true;
    QTest::newRow("a little too low") << 1.2 << 0.9 << true;
    QTest::newRow("both") << 0.95 << 0.9 << true;
    QTest::newRow("far too small: no smaller than 80%") << 0.4 << 0.4 << false;
}

void Looks::captionFitsItsLabel()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(bool, fits);
    QWidget window;
    QLabel *label = ui::label(QStringLiteral("Kestrum Ver 1.0 (First try)"), &window);
    QFont asked = ui::font(QStringLiteral("Bookman Old Style"), 14.25);
    asked.setWeight(QFont::DemiBold);
    label->setFont(asked);
    const QFontMetrics before(asked);
    const int textWidth = ui::textWidth(before, label->text());
    // For a caption 200 pixels wide, a width share of 1.2 gives a box 240 pixels wide.
    label->setGeometry(0, 0, qRound(textWidth * width), qRound(before.height() * height));

    ui::fitCaption(label);
    const QFontMetrics after = label->fontMetrics();
    // Whether the fitted caption fits after fitting must match the row's expectation; the far too
    // small row must still not fit.
    QCOMPARE(ui::textWidth(after, label->text()) <= label->width() && after.height() <= label->height(), fits);
    // The font never shrinks below 80% of what was asked: for 14.25 points, no less than 11.4.
    QVERIFY(label->font().pointSizeF() >= asked.pointSizeF() * 0.8);
    QCOMPARE(label->font().family(), asked.family());
    QCOMPARE(label->font().weight(), asked.weight());
    // With room in both directions, fitCaption must leave the font exactly as asked.
    if (width >= 1 && height >= 1)
        QCOMPARE(label->font(), asked);
}

QTEST_MAIN(Looks)
#include "tst_looks.moc"
