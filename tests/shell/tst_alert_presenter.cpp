#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "DesktopAlertPresenter.h"

class TestAlertPresenter : public QObject
{
    Q_OBJECT

    static QMessageBox *openBox()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

private slots:
    void reportsThePressedButtonsIndex()
    {
        DesktopAlertPresenter presenter;
        QList<int> choices;
        presenter.present({QStringLiteral("Full Disk Access needed"), QStringLiteral("<b>why</b>"),
                           AlertRequest::Style::Warning, {}, {},
                           {QStringLiteral("Open Settings"), QStringLiteral("Continue Limited"), QStringLiteral("Cancel")}},
                          [&](int index) { choices.append(index); });
        QTRY_VERIFY(openBox());
        QMessageBox *box = openBox();
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("Open Settings"));
        const auto buttons = box->findChildren<QPushButton *>();
        QPushButton *limited = nullptr;
        for (QPushButton *button : buttons) {
            if (button->text() == QStringLiteral("Continue Limited"))
                limited = button;
        }
        QVERIFY(limited);
        limited->click();
        QTRY_COMPARE(choices, QList<int>({1}));
        QTRY_VERIFY(!openBox());
    }

    void closingWithoutAButtonReportsMinusOne()
    {
        DesktopAlertPresenter presenter;
        QList<int> choices;
        presenter.present({QStringLiteral("Note"), {}, AlertRequest::Style::Informational, {}, {}, {QStringLiteral("OK")}},
                          [&](int index) { choices.append(index); });
        QTRY_VERIFY(openBox());
        openBox()->reject();
        QTRY_COMPARE(choices, QList<int>({-1}));
    }
};

QTEST_MAIN(TestAlertPresenter)
#include "tst_alert_presenter.moc"
