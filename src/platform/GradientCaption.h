#pragma once
// The caption bar every window of the program draws itself: a gradient from
// the window's start colour, its title in the window's caption font, the
// window-menu icon and the caption buttons.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

namespace quorvel {

class WindowFrame;

// The system colours the captions start from.
QColor ActiveCaptionColor();
QColor GradientActiveCaptionColor();
QColor InactiveCaptionColor();
QColor GradientInactiveCaptionColor();
QColor InactiveCaptionTextColor();
QColor ButtonFaceColor();

// One raised caption button with its glyph.
class CaptionButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Minimize, Maximize, Restore, Close };
    CaptionButton(Kind kind, QWidget* parent);
    Kind kind() const { return kind_; }
    void setKind(Kind kind);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
};

class GradientCaption : public QWidget {
    Q_OBJECT
public:
    GradientCaption(WindowFrame* frame, QWidget* window);

    // The left colour of the gradient (clActiveCaption unless a window says).
    QColor startColor() const { return startColor_; }
    void setStartColor(const QColor& color);
    QColor endColor() const { return endColor_; }
    void setEndColor(const QColor& color);
    // Colour of the title while the window is active.
    QColor fontColor() const { return fontColor_; }
    void setFontColor(const QColor& color);
    // The title is the window's title.
    QString caption() const;
    void setCaption(const QString& text);

    // Drawn from our own state: activation events flicker during a move.
    bool isActive() const { return active_; }
    void setActive(bool active);

    QRect iconRect() const;
    QRect titleRect() const;
    CaptionButton* closeButton() const { return close_; }
    CaptionButton* maximizeButton() const { return maximize_; }
    CaptionButton* minimizeButton() const { return minimize_; }
    // Shows, enables and places the buttons after the frame's state.
    void updateButtons();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool showsIcon() const;
    int buttonsLeft() const;

    WindowFrame* frame_;
    QWidget* window_;
    QColor startColor_;
    QColor endColor_;
    QColor fontColor_{Qt::white};
    bool active_ = false;
    CaptionButton* minimize_;
    CaptionButton* maximize_;
    CaptionButton* close_;
};

} // namespace quorvel
