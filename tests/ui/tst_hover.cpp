// The hover-styled controls: the look they take under the pointer and the
// look they give back when it leaves.

#include "ui/ZarnBitBtn.h"
#include "ui/ZarnCheckBox.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnRxLabel.h"

#include <QApplication>
#include <QTest>

using namespace quorvel;

namespace {

// Gives the local, scene and global positions all as (2,2) and delivers the event at once, so no
// real pointer movement is needed.
void Enter(QWidget* w) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &e);
}

// A bare Leave event, delivered at once, ends the hover.
void Leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

} // namespace

class HoverTest : public QObject {
    Q_OBJECT
private slots:
    // Installed once before the controls are built. controlsMadeInCodeTurnWhite reads their
    // cursors' hot spots.
    void initTestCase() { CursorTable::instance().install(); }

    void buttonShowsItsMoveColourAndGivesBackItsOwn() {
        TZarnBitBtn b;
        b.setText(QStringLiteral("Cancel"));
        b.setFontColor(Qt::red);
        b.setFontColorMove(Qt::magenta);
        // A move style of 0 adds no style under the pointer, so the font stays normal weight.
        b.setFontStyleMove(0);
        Enter(&b);
        QCOMPARE(b.fontColor(), QColor(Qt::magenta));
        QVERIFY(!b.font().bold());
        Leave(&b);
        QCOMPARE(b.fontColor(), QColor(Qt::red));
    }

    void labelTakesStyleAndShadowWhileHovered() {
        TZarnRxLabel l;
        l.setText(QStringLiteral("homepage"));
        QFont f = l.font();
        f.setItalic(true);
        l.setFont(f);
        l.setFontColor(Qt::blue);
        l.setShadowColor(Qt::gray);
        // Under the pointer, the move style replaces the whole font style: bold and underline come
        // on, and the italic set above is dropped until the pointer leaves.
        l.setFontStyleMove(fsBold | fsUnderline);
        l.setShadowColorMove(Qt::white);
        Enter(&l);
        QVERIFY(l.font().bold());
        QVERIFY(l.font().underline());
        QVERIFY(!l.font().italic());
        QCOMPARE(l.shadowColor(), QColor(Qt::white));
        QCOMPARE(l.fontColor(), QColor(Qt::white)); // the default move colour
        Leave(&l);
        QVERIFY(!l.font().bold());
        QVERIFY(!l.font().underline());
        QVERIFY(l.font().italic());
        QCOMPARE(l.shadowColor(), QColor(Qt::gray));
        QCOMPARE(l.fontColor(), QColor(Qt::blue));
    }

    // Controls built with no colours set turn white under the pointer. The label's shadow is white
    // at rest and black while hovered.
    void controlsMadeInCodeTurnWhite() {
        TZarnBitBtn b;
        TZarnCheckBox c;
        TZarnRxLabel l;
        const QFont before = c.font();
        QCOMPARE(l.shadowColor(), QColor(Qt::white));
        for (QWidget* w :
             {static_cast<QWidget*>(&b), static_cast<QWidget*>(&c), static_cast<QWidget*>(&l)})
            Enter(w);
        QCOMPARE(b.fontColor(), QColor(Qt::white));
        QCOMPARE(c.fontColor(), QColor(Qt::white));
        QCOMPARE(l.fontColor(), QColor(Qt::white));
        QCOMPARE(l.shadowColor(), QColor(Qt::black));
        // The check box's bold and underline stay as they were on entry, so its default move style
        // adds nothing.
        QCOMPARE(c.font().bold(), before.bold());
        QCOMPARE(c.font().underline(), before.underline());
        // Clickable controls show the hand of cursor slot 2.
        QCOMPARE(b.cursor().hotSpot(), QPoint(12, 1));
        QCOMPARE(c.cursor().hotSpot(), QPoint(12, 1));
    }

    // The move colour is read when the pointer enters. A change made while hovered shows only on
    // the next entry, and leaving still restores the colour from before the entry.
    void changingTheMoveColourWhileHoveredWaitsForTheNextEntry() {
        TZarnCheckBox c;
        c.setFontColor(Qt::darkGreen);
        c.setFontColorMove(Qt::cyan);
        Enter(&c);
        c.setFontColorMove(Qt::yellow);
        QCOMPARE(c.fontColor(), QColor(Qt::cyan));
        Leave(&c);
        QCOMPARE(c.fontColor(), QColor(Qt::darkGreen));
        Enter(&c);
        QCOMPARE(c.fontColor(), QColor(Qt::yellow));
    }

    // Leaving restores the look recorded at the latest entry, not at the first one. Otherwise the
    // dark blue set between the two visits would turn back to red.
    void lookAtEntryIsTheOneRestored() {
        TZarnBitBtn b;
        b.setFontColor(Qt::red);
        Enter(&b);
        Leave(&b);
        b.setFontColor(Qt::darkBlue); // changed between two visits
        Enter(&b);
        Leave(&b);
        QCOMPARE(b.fontColor(), QColor(Qt::darkBlue));
    }
};

QTEST_MAIN(HoverTest)
#include "tst_hover.moc"
