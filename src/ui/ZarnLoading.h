#pragma once
// The splash window: on screen from the program's first moment until the main
// window is activated for the first time, which frees it.

#include <QPointer>
#include <QWidget>

class QLabel;

namespace quorvel {

class ShadowLabel;

class TfrmLoading : public QWidget {
public:
    explicit TfrmLoading(QWidget* parent = nullptr);

    QWidget* pnlGeneralPanel = nullptr;
    QWidget* pnlGeneralWork = nullptr;
    QLabel* imgIcon = nullptr;
    ShadowLabel* lblLoading = nullptr;

private:
    void FormCreate();
};

// The one splash window of the run; empty once the main window has freed it.
extern QPointer<TfrmLoading> frmLoading;

// Creates the splash, shows it and lets it paint before any slow work starts.
void ShowLoadingWindow();

// Hides the splash, if it still exists, and frees it once the events under way
// have been delivered.
void FreeLoadingWindow();

} // namespace quorvel
