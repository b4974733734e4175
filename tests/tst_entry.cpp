#include <QtTest>

class Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {}
};

QTEST_MAIN(Test)
#include "tst_entry.moc"
