#pragma once
// The keyboard shortcuts window: a two-column list of the program's keys and
// what each does, in the language in force, centred over the main window.
// The action texts come from the main window's own texts and hints, so the
// list always says what the menus say.

#include <QDialog>
#include <QString>

#include "util/Geometry.h"

class QLabel;
class QSizeGrip;
class QTreeWidget;

namespace quorvel {

class TZarnBitBtn;
class WindowFrame;

struct KeysHints { // the main window's current hints of these border-move items
    QString mnMoveRight_L, mnMoveRight_R, mnMoveBottom_D, mnMoveBottom_U, mnMoveLeft_L,
        mnMoveLeft_R, mnMoveUpper_D, mnMoveUpper_U;
};

// Shows the window modally over the owner's area; returns once it has closed.
void ShowKeys(const OwnerPlacement& owner, const KeysHints& hints);

class TfrmKeys : public QDialog {
    Q_OBJECT
public:
    TfrmKeys(const OwnerPlacement& owner, const KeysHints& hints, QWidget* parent = nullptr);
    ~TfrmKeys() override;

    // Appends a row: the key text and, as its one sub-item, the action text.
    void lvAdd(const QString& key, const QString& action);

    WindowFrame* frame() const { return frame_; }

    QWidget* pnlButtons = nullptr;
    QLabel* Label_Key = nullptr;    // hidden: the key column's font and colour
    QLabel* Label_Action = nullptr; // hidden: the action column's font and colour
    QWidget* pnlButton = nullptr;
    QSizeGrip* imgResize = nullptr;
    TZarnBitBtn* btnClose = nullptr;
    QWidget* pnlGeneralPanel = nullptr;
    QTreeWidget* ListView = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(const OwnerPlacement& owner, const KeysHints& hints);
    void FormActivate();
    // What the form does with a key before its controls; true when handled.
    bool FormKeyDown(int key);

    WindowFrame* frame_ = nullptr;
    bool activated_ = false;
};

} // namespace quorvel
