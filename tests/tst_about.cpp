// The About window: opened by the main window, hidden by OK, destroyed by its close box.
#include "TestSupport.h"
#include "windows/frmAbout.h"
#include "windows/frmMain.h"

#include <QtTest>

using namespace testing;

// Each test gets a fresh run holding one record, and it finds the About window through
// frmAbout::instance(), which is null while no window exists.
class About : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensWithItsTexts();
    void okHidesTheSameWindow_data();
    void okHidesTheSameWindow();
    void closeBoxDestroys();

private:
    std::optional<Started> m_run;
};

void About::init()
{
    // m_run holds the running program for one test; on() must report success for a book holding
    // the single row "Adams".
    QVERIFY(m_run.emplace().on({row(1, "Adams")}));
}

void About::cleanup()
{
    // Resetting m_run ends the run. qWait(1) then lets queued deletions happen, so the next init()
    // starts with no window left over.
    m_run.reset();
    QTest::qWait(1);
}

void About::opensWithItsTexts()
{
    // No window exists before the click, so the click below is what makes it.
    QVERIFY(!frmAbout::instance());
    frmMain::instance()->cmd_About->click();
    frmAbout *about = frmAbout::instance();
    QVERIFY(about);
    QVERIFY(about->isVisible());
    QCOMPARE(about->windowTitle(), QStringLiteral("About"));
    QCOMPARE(about->Label6->text(), QStringLiteral("Kestrum Ver 1.0 (First try)"));
    QCOMPARE(about->Label1->text(), QStringLiteral("A Program Created :"));
    QVERIFY(about->Label3->text().startsWith(QStringLiteral("...by ")));
    QCOMPARE(about->Label2->text(), QStringLiteral("...on 23 April 2000"));
    QVERIFY(about->Label5->text().startsWith(QStringLiteral("Email:")));
    // The five labels sit in the frame.
    for (QLabel *l : {about->Label1, about->Label2, about->Label3, about->Label4, about->Label5})
        QCOMPARE(l->parentWidget(), about->Frame1);
    QCOMPARE(about->focusWidget(), about->cmd_OK);
    // Modeless: the main window stays usable.
    QVERIFY(!about->isModal());
    QVERIFY(frmMain::instance()->isVisible());
    QVERIFY(m_run->seams.shown.isEmpty());
}

void About::okHidesTheSameWindow_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("OK clicked") << false;
    QTest::newRow("Enter, OK being the default") << true;
}

void About::okHidesTheSameWindow()
{
    QFETCH(bool, byEnter);
    frmMain::instance()->cmd_About->click();
    // A QPointer turns null once the window is deleted, so the later QVERIFY(about) tells a window
    // that was only hidden from one that was destroyed.
    QPointer<frmAbout> about = frmAbout::instance();
    QVERIFY(about);
    if (byEnter)
        QTest::keyClick(about, Qt::Key_Return);
    else
        QTest::mouseClick(about->cmd_OK, Qt::LeftButton);
    QVERIFY(!about->isVisible());
    // One event pass lets any deletion queued by OK take place before the pointer is checked.
    QTest::qWait(1);
    QVERIFY(about);
    frmMain::instance()->cmd_About->click();
    // The second click must show the very object that OK hid, not a new window.
    QCOMPARE(frmAbout::instance(), about.data());
    QVERIFY(about->isVisible());
}

void About::closeBoxDestroys()
{
    frmMain::instance()->cmd_About->click();
    QPointer<frmAbout> about = frmAbout::instance();
    QVERIFY(about);
    QVERIFY(about->close());
    // instance() is null as soon as close() returns, but the object itself is deleted later, which
    // is why QTRY_VERIFY waits for the pointer to clear.
    QVERIFY(!frmAbout::instance());
    QTRY_VERIFY(!about);
    QVERIFY(frmMain::instance()->isVisible());
    QVERIFY(m_run->seams.ends.isEmpty());

    // After one window has been destroyed, the next click must make a new one with the same texts.
    frmMain::instance()->cmd_About->click();
    QPointer<frmAbout> again = frmAbout::instance();
    QVERIFY(again);
    QVERIFY(again->isVisible());
    QCOMPARE(again->Label6->text(), QStringLiteral("Kestrum Ver 1.0 (First try)"));
}

QTEST_MAIN(About)
#include "tst_about.moc"
