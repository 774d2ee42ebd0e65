#pragma once
// The program's message window: one text with a stock icon and one or two
// buttons, a sound, sized to its text and centred over an owner area or on
// the work area. Modal; true only when the user pressed the affirmative button.

#include <QDialog>
#include <QString>

#include "util/Geometry.h"

class QFontMetrics;
class QLabel;

namespace quorvel {

class TZarnBitBtn;

// Every message is answered from the keyboard: its buttons take the focus (Tab
// and the arrow keys move it, Return and Space press it), so that a screen
// reader tells which answer Return gives. A question starts on the button named;
// a message with Close alone starts on Close.
enum class MsgKeys { StartOnYes, StartOnSecond };

// Kinds: 0 information, 1 error, 2 warning query, 3 yes/no question, 4 exit
// confirmation, 5 alert, 6 emphasised question, 7 emphasised notice.
bool ShowMsg(const QString& text, int kind, bool stayOnTop = false);
bool ShowMsgAt(const OwnerPlacement& owner, const QString& text, int kind, bool stayOnTop = false,
               MsgKeys keys = MsgKeys::StartOnYes);
// "Are you sure do you want to close this application ... and Exit from program?"
bool ConfirmExit(const OwnerPlacement& owner);
// Routes the platform layer's messages to this window.
void InstallMessageWindow();

// `text` with line breaks added so that no line is wider than maxWidth: after a
// "/" or a blank where the line has one, else between characters.
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int maxWidth);

// The sound a message made last: "system:<kind>", "wave:<name>" or "" (for
// tests and diagnostics; the sound itself may be silent without a device).
QString LastMessageSound();

class TfrmZarnMsg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmZarnMsg(QWidget* parent = nullptr);

    QWidget* pnlGeneralPanel = nullptr;
    QLabel* imgIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QWidget* pnlButton = nullptr;
    TZarnBitBtn* btnOk = nullptr;
    TZarnBitBtn* btnClose = nullptr;

    // Set up for one message of a kind, as ShowMsgAt does before showing it.
    void Prepare(const QString& text, int kind, MsgKeys keys = MsgKeys::StartOnYes);
    bool result() const { return result_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void btnOkClick();

    bool result_ = false;
    bool activated_ = false;
    MsgKeys keys_ = MsgKeys::StartOnYes;
};

} // namespace quorvel
