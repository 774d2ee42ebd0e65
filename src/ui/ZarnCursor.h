#pragma once
// The program's cursor table: slots 1 to 6 hold the 3-D arrow, hand, wait
// hourglass, north-south and west-east sizers and move arrows. Windows refer to
// a cursor only by its slot. The animated ones are read from memory and run by
// a timer over their frames; no file is ever written to load them.

#include <QCursor>
#include <QObject>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QTimer;
class QWidget;

namespace quorvel {

enum CursorSlot : int {
    crArrow3D = 1,
    crHand3D = 2,
    crWait3D = 3,
    crSizeNS3D = 4,
    crSizeWE3D = 5,
    crMove3D = 6,
};

class CursorTable : public QObject {
    Q_OBJECT
public:
    static constexpr int SlotCount = 6;
    // Where the bytes of a cursor come from, by resource file name.
    using CursorSource = std::function<QByteArray(const QString& fileName)>;

    // The one table of the run; needs the application object.
    static CursorTable& instance();

    // Saves what slots 1..6 hold and installs the program's cursors. A cursor
    // that cannot be read leaves its slot empty: it shows the default pointer.
    void install();
    void install(const CursorSource& source);
    // Puts back what the slots held before install().
    void restore();
    bool installed() const { return installed_; }

    // The picture the slot shows now (the default pointer for an empty slot).
    QCursor cursor(int slot) const;
    // Shows the slot on the widget, animating it while the widget lives and
    // keeps it.
    void apply(QWidget* widget, int slot);
    // The screen's cursor, over every window: a slot, or 0 for none.
    int screenCursor() const { return screenSlot_; }
    void setScreenCursor(int slot);

    // What a slot holds.
    bool isEmpty(int slot) const;
    int frameCount(int slot) const;
    std::vector<std::uint32_t> sequence(int slot) const;
    std::vector<std::uint32_t> rates(int slot) const; // in 1/60 s
    QPoint hotSpot(int slot) const;
    // The step the slot's animation is at.
    int currentStep(int slot) const;

private:
    struct Content {
        std::vector<QCursor> frames; // empty: the default pointer
        std::vector<std::uint32_t> sequence, rates;
        QPoint hot;
    };
    struct User {
        QPointer<QWidget> widget;
        int slot;
    };

    explicit CursorTable(QObject* parent);
    static Content ShapeContent(Qt::CursorShape shape);
    static Content ReadContent(const QByteArray& bytes);
    bool valid(int slot) const { return slot >= 1 && slot <= SlotCount; }
    Content& at(int slot) { return slots_[std::size_t(slot - 1)]; }
    const Content& at(int slot) const { return slots_[std::size_t(slot - 1)]; }
    bool shows(const QWidget* widget, int slot) const;
    // The slot's frame on its widgets (the shown ones only at an animation step).
    void showEverywhere(int slot, bool hiddenToo = false);
    void startAnimation(int slot);
    void advance(int slot);

    std::array<Content, SlotCount> slots_;
    std::array<Content, SlotCount> saved_;
    std::array<int, SlotCount> step_{};
    std::array<QTimer*, SlotCount> timers_{};
    std::vector<User> users_;
    int screenSlot_ = 0;
    bool installed_ = false;
};

// Shorthands: the slot's cursor on a widget, and the screen's cursor.
void SetSlotCursor(QWidget* widget, int slot);
void SetScreenCursor(int slot);
int ScreenCursor();

} // namespace quorvel
