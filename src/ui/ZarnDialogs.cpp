#include "ui/ZarnDialogs.h"
#include "platform/ProgramLook.h"

#include "formats/FileFilters.h"
#include "formats/PictureFormats.h"
#include "platform/Environment.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel {

QString OpenFilterTail;
QString SaveFilter;
int OpenFilterIndex = 1;
int SaveFilterIndex = 2;

namespace {

std::string_view TextIn(const t_RPL& row, std::uint8_t language) {
    return row.text[language < 2 ? language : 0];
}

QString InLanguage(const t_RPL& row, std::uint8_t language) {
    return Utf8(TextIn(row, language));
}

TextWidthFn MessageFontWidth() {
    const QFont font = NonClientMetrics.MessageFont;
    return [font](std::string_view text) { return TextPixelWidth(Utf8(text), font); };
}

// LanguageIndex set to the dialog language while the message window (which
// reads its button texts at LanguageIndex) asks a question of the dialog.
class LanguageScope {
public:
    explicit LanguageScope(std::uint8_t language) : saved_(LanguageIndex) {
        LanguageIndex = language;
    }
    ~LanguageScope() { LanguageIndex = saved_; }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    std::uint8_t saved_;
};

// Qt's own texts of the file dialog (column headers, "Computer", context menus)
// in the dialog language, for as long as the dialog lives. English needs none.
class QtTextsScope {
public:
    explicit QtTextsScope(std::uint8_t language) {
        if (language != 1) return;
        if (translator_.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"),
                             QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            installed_ = QCoreApplication::installTranslator(&translator_);
    }
    ~QtTextsScope() {
        if (installed_) QCoreApplication::removeTranslator(&translator_);
    }
    QtTextsScope(const QtTextsScope&) = delete;
    QtTextsScope& operator=(const QtTextsScope&) = delete;

private:
    QTranslator translator_;
    bool installed_ = false;
};

// Icons and type names from file names alone. Qt's own provider reads a file
// whose name says nothing, and a file that only looks regular (/proc/kmsg)
// blocks that read for good, freezing the dialog.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override {
        if (info.isDir()) return QFileIconProvider::icon(info);
        const QMimeType mime = ByName(info);
        QIcon themed = QIcon::fromTheme(mime.iconName());
        if (themed.isNull()) themed = QIcon::fromTheme(mime.genericIconName());
        return themed.isNull() ? QFileIconProvider::icon(File) : themed;
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir() || !info.exists()) return QFileIconProvider::type(info);
        const QMimeType mime = ByName(info);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    static QMimeType ByName(const QFileInfo& info) {
        return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
};

// What a preview decode hands back: the picture reduced to fit the pane and
// its full size in pixels; a null image when the loader refused the file.
struct PreviewResult {
    QString path;
    QImage reduced;
    QSize size;
};

PreviewResult DecodeForPreview(const QString& path, int box, const LoadOptions& load) {
    PreviewResult result{path, {}, {}};
    try {
        const Picture picture = LoadPictureFile(QFile::encodeName(path).toStdString(), load);
        if (picture.empty()) return result;
        const QImage view(reinterpret_cast<const uchar*>(picture.data()), picture.width(),
                          picture.height(), qsizetype(picture.bytesPerLine()),
                          QImage::Format_RGB32);
        // Both branches copy: the picture's pixels die with this function.
        result.reduced = view.width() > box || view.height() > box
                             ? view.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : view.copy();
        result.size = view.size();
    } catch (...) {
        // A file the loader refuses simply has no preview; opening it reports why.
    }
    return result;
}

// Width of a type list that shows its longest entry whole.
int TypeListWidth(const QComboBox* combo) {
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(combo);
    return combo->style()
        ->sizeFromContents(QStyle::CT_ComboBox, &option,
                           QSize(widest, combo->fontMetrics().height()), combo)
        .width();
}

// The pane a decode reports to; cleared under the lock when the pane goes, so a
// decode that outlives its dialog reports to nobody.
struct PreviewLink {
    std::mutex mutex;
    QObject* pane = nullptr;
};

// The highlighted picture, scaled down, and its size in pixels. Decoding runs
// on the thread pool, one file at a time, once the highlight has rested a
// moment: running through a folder decodes only where the user stops, and a
// large or slow file never holds up the dialog. Files over PreviewDecodeLimit
// show their size on disk only.
class PicturePreview : public QWidget {
public:
    explicit PicturePreview(QWidget* parent)
        : QWidget(parent), link_(std::make_shared<PreviewLink>()) {
        link_->pane = this;
        setObjectName(QLatin1String(PreviewPaneName));
        image_ = new QLabel(this);
        image_->setObjectName(QLatin1String(PreviewImageName));
        image_->setFixedSize(kBox, kBox);
        image_->setAlignment(Qt::AlignCenter);
        image_->setFrameShape(QFrame::StyledPanel);
        caption_ = new QLabel(this);
        caption_->setObjectName(QLatin1String(PreviewCaptionName));
        caption_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(image_);
        layout->addWidget(caption_);
        layout->addStretch(1);
        delay_.setSingleShot(true);
        delay_.setInterval(120);
        QObject::connect(&delay_, &QTimer::timeout, this, [this] { load(); });
    }
    ~PicturePreview() override {
        const std::lock_guard<std::mutex> lock(link_->mutex);
        link_->pane = nullptr;
    }
    PicturePreview(const PicturePreview&) = delete;
    PicturePreview& operator=(const PicturePreview&) = delete;

    void showFile(const QString& path) {
        wanted_ = path;
        delay_.start();
    }
    // The picture as opening it would show it.
    void setLoadOptions(const LoadOptions& load) { load_ = load; }

private:
    static constexpr int kBox = 160;

    void display(const QString& path, const QImage& reduced, const QString& caption) {
        shown_ = path;
        if (reduced.isNull())
            image_->clear();
        else
            image_->setPixmap(QPixmap::fromImage(reduced));
        caption_->setText(caption);
    }

    void load() {
        if (wanted_ == shown_ || busy_) return; // a running decode calls again when done
        const QFileInfo info(wanted_);
        // Regular files only: the size 0 of /proc and /sys files marks what only looks so.
        if (!info.isFile() || info.size() == 0 ||
            !FormatFromPath(QFile::encodeName(wanted_).toStdString())) {
            display(wanted_, {}, {});
            return;
        }
        if (info.size() > PreviewDecodeLimit) {
            display(wanted_, {}, QStringLiteral("%1 KB").arg((info.size() + 1023) / 1024));
            return;
        }
        busy_ = true;
        QThreadPool::globalInstance()->start([link = link_, path = wanted_, load = load_] {
            PreviewResult result = DecodeForPreview(path, kBox, load);
            const std::lock_guard<std::mutex> lock(link->mutex);
            if (!link->pane) return;
            auto* pane = static_cast<PicturePreview*>(link->pane);
            QMetaObject::invokeMethod(
                pane, [pane, result = std::move(result)] { pane->decoded(result); },
                Qt::QueuedConnection);
        });
    }

    void decoded(const PreviewResult& result) {
        busy_ = false;
        if (result.path == wanted_)
            display(
                result.path, result.reduced,
                result.size.isEmpty()
                    ? QString()
                    : QStringLiteral("%1 x %2").arg(result.size.width()).arg(result.size.height()));
        else
            load();
    }

    std::shared_ptr<PreviewLink> link_;
    QLabel* image_ = nullptr;
    QLabel* caption_ = nullptr;
    QTimer delay_;
    QString wanted_;    // the file highlighted or named last
    QString shown_;     // the file the pane shows now
    bool busy_ = false; // a decode runs
    LoadOptions load_;
};

// Qt's file dialog with our filters, texts, preview, and the checks of the
// typed name done on the name the caller will use.
class PictureDialog : public QFileDialog {
public:
    PictureDialog(QWidget* owner, QFileDialog::AcceptMode mode, std::uint8_t language)
        : QFileDialog(owner), language_(language) {
        setOption(QFileDialog::DontUseNativeDialog, true);
        setAcceptMode(mode);
        setFileMode(mode == AcceptOpen ? ExistingFile : AnyFile);
        // The replace question is ours: it must name the file actually written.
        setOption(QFileDialog::DontConfirmOverwrite, true);
        setSizeGripEnabled(true);
        // One for all dialogs: the model's gatherer thread may outlive a dialog's members.
        static NameOnlyIconProvider names;
        setIconProvider(&names);
        setWindowTitle(InLanguage(sPleaseSelectSourceGraphicsFile, language));

        nameEdit_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        typeCombo_ = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            acceptButton_ =
                box->button(mode == AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save);
        if (auto* label = findChild<QLabel*>(QStringLiteral("lookInLabel")))
            label->setBuddy(findChild<QWidget*>(QStringLiteral("lookInCombo")));
        if (auto* label = findChild<QLabel*>(QStringLiteral("fileTypeLabel")))
            label->setBuddy(typeCombo_);

        auto* grid = qobject_cast<QGridLayout*>(layout());
        preview_ = new PicturePreview(this);
        if (grid) grid->addWidget(preview_, 0, grid->columnCount(), grid->rowCount(), 1);
        if (mode == AcceptOpen) {
            // Shown ticked as the system's dialog shows it; the program never writes the
            // file it opens, so nobody reads it.
            auto* readOnly = new QCheckBox(InLanguage(sOpenAsReadOnly, language), this);
            readOnly->setChecked(true);
            if (grid) grid->addWidget(readOnly, grid->rowCount(), 1);
        }
        connect(this, &QFileDialog::currentChanged, preview_,
                [this](const QString& path) { preview_->showFile(path); });
        if (nameEdit_)
            connect(nameEdit_, &QLineEdit::textChanged, preview_,
                    [this] { preview_->showFile(typedPath()); });
        if (mode == AcceptOpen && acceptButton_) {
            acceptButton_->installEventFilter(this);
            if (nameEdit_)
                connect(nameEdit_, &QLineEdit::textChanged, this, [this] { syncAcceptButton(); });
        }
        if (mode == AcceptSave && acceptButton_) {
            // With a folder named, Qt relabels Save as its own "&Open" for a moment.
            const auto relabel = [this] {
                QTimer::singleShot(0, this, [this] {
                    if (acceptButton_->text() == QFileDialog::tr("&Open"))
                        acceptButton_->setText(InLanguage(sOpen, language_));
                });
            };
            if (nameEdit_) connect(nameEdit_, &QLineEdit::textChanged, this, relabel);
            connect(this, &QFileDialog::currentChanged, this, relabel);
        }
        installEventFilter(this);
    }

    // Entries from a "desc|patterns|..." filter; the type list shows the
    // descriptions with their padding, which Qt's own filter texts would lose.
    void setFilter(const QString& filter, int filterIndex) {
        entries_ = ParseFilter(filter.toStdString());
        QStringList names;
        for (std::size_t i = 0; i < entries_.size(); ++i)
            names << QStringLiteral("%1 (%2)").arg(Utf8(entries_[i].description).simplified(),
                                                   Utf8(JoinPatterns(entries_[i])));
        setNameFilters(names);
        const int index = ValidFilterIndex(filterIndex, int(names.size()));
        if (!names.isEmpty()) selectNameFilter(names.at(index - 1));
        if (typeCombo_) {
            // The font the padding was measured in.
            typeCombo_->setFont(NonClientMetrics.MessageFont);
            for (int i = 0; i < typeCombo_->count() && i < int(entries_.size()); ++i)
                typeCombo_->setItemText(i, Utf8(entries_[std::size_t(i)].description));
            // Wide enough for the whole of the longest type, patterns included.
            typeCombo_->setMinimumWidth(TypeListWidth(typeCombo_));
        }
    }

    int filterIndex() const { return typeCombo_ ? typeCombo_->currentIndex() + 1 : 1; }
    const QString& chosenPath() const { return chosen_; }

    // The texts that differ between the two dialogs: OK button, type label, folder label.
    void setLoadOptions(const LoadOptions& load) { preview_->setLoadOptions(load); }

    void setTexts(const t_RPL& ok, const t_RPL& type, const t_RPL& folder) {
        okText_ = &ok;
        typeText_ = &type;
        folderText_ = &folder;
    }

    std::function<void()> onShown;
    std::function<QString(int filterIndex)> refusal;

    void accept() override {
        if (!nameEdit_) {
            QFileDialog::accept();
            return;
        }
        const QString typed = typedPath();
        if (typed.isEmpty()) return;
        const QFileInfo typedInfo(typed);
        if (typedInfo.isDir()) {
            setDirectory(typedInfo.absoluteFilePath());
            nameEdit_->clear();
            return;
        }
        if (nameEdit_->text().trimmed().endsWith(QLatin1Char('/'))) {
            // A folder was meant, and there is none of that name.
            tell(typed + QLatin1Char('\r') + InLanguage(sPathNotFound, language_), 1);
            return;
        }
        if (acceptMode() == AcceptOpen) {
            if (!typedInfo.isFile()) {
                tell(typed + QLatin1Char('\r') + InLanguage(sFileNotFound, language_), 1);
                return;
            }
            chosen_ = typedInfo.absoluteFilePath();
        } else {
            // A name typed with the extension of another save type selects it.
            const std::string typedName = QFile::encodeName(typed).toStdString();
            const int index = SaveIndexOfTypedName(typedName, filterIndex());
            if (index != filterIndex() && typeCombo_ && index - 1 < typeCombo_->count())
                typeCombo_->setCurrentIndex(index - 1);
            const QString path =
                QFile::decodeName(ForceExtension(typedName, SaveExtensions(filterIndex())).c_str());
            const QFileInfo info(path);
            if (!QFileInfo(info.absolutePath()).isDir()) {
                tell(info.absolutePath() + QLatin1Char('\r') + InLanguage(sPathNotFound, language_),
                     1);
                return;
            }
            if (info.isDir()) {
                setDirectory(info.absoluteFilePath());
                nameEdit_->clear();
                return;
            }
            if (refusal) {
                QString reason;
                {
                    LanguageScope scope(language_);
                    reason = refusal(filterIndex());
                }
                if (!reason.isEmpty()) {
                    tell(reason, 1);
                    return;
                }
            }
            const t_RPL& question =
                info.exists() ? sFileExistsReplaceFmt : sFileDoesNotExistCreateFmt;
            const QString text =
                Utf8(FormatText(TextIn(question, language_), {info.fileName().toStdString()}));
            // A stray Return may create a file but never destroys one.
            if (!tell(text, info.exists() ? 2 : 3,
                      info.exists() ? MsgKeys::StartOnSecond : MsgKeys::StartOnYes))
                return;
            chosen_ = info.absoluteFilePath();
        }
        QDialog::accept();
    }

protected:
    bool event(QEvent* event) override {
        const bool handled = QFileDialog::event(event);
        // Qt's button box puts its own Cancel and Save texts back when Qt's
        // translation comes (told through the owner window during exec):
        // ours again, once it has.
        if (event->type() == QEvent::LanguageChange) applyTexts();
        return handled;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == this && event->type() == QEvent::Show) {
            applyTexts();
            fitSidebar();
            if (onShown) {
                // Posted, so that whoever is told finds the dialog placed and on screen.
                QTimer::singleShot(0, this, [this] {
                    if (isVisible()) onShown();
                });
            }
        } else if (watched == acceptButton_ && event->type() == QEvent::EnabledChange) {
            syncAcceptButton();
        }
        return QFileDialog::eventFilter(watched, event);
    }

private:
    // The name box as a full path ("" when empty); a quoted name loses its quotes.
    QString typedPath() const {
        QString text = nameEdit_->text().trimmed();
        if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) &&
            text.endsWith(QLatin1Char('"')))
            text = text.mid(1, text.size() - 2);
        if (text.isEmpty()) return {};
        if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
            text = QDir::homePath() + text.mid(1);
        return QDir::cleanPath(directory().absoluteFilePath(text));
    }

    // Qt enables Open only for files its type filter shows, and may judge by a
    // list selection the name box no longer names. A typed name decides: Open
    // is enabled exactly when it names an existing file or folder.
    void syncAcceptButton() {
        if (syncing_ || !acceptButton_ || !nameEdit_) return;
        const QString typed = typedPath();
        if (typed.isEmpty()) return;
        const bool exists = QFileInfo::exists(typed);
        if (acceptButton_->isEnabled() == exists) return;
        syncing_ = true;
        acceptButton_->setEnabled(exists);
        syncing_ = false;
    }

    // The places list as wide as its longest entry ("Компьютер" was cut).
    void fitSidebar() {
        auto* sidebar = findChild<QListView*>(QStringLiteral("sidebar"));
        auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter"));
        if (!sidebar || !splitter || splitter->indexOf(sidebar) != 0) return;
        // Its items' hint leaves the text touching the edge: some room beyond.
        constexpr int Room = 8;
        const int needed = sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + Room;
        QList<int> sizes = splitter->sizes();
        if (sizes.size() < 2 || sizes[0] >= needed) return;
        sizes[1] = std::max(0, sizes[1] - (needed - sizes[0]));
        sizes[0] = needed;
        splitter->setSizes(sizes);
    }

    void applyTexts() {
        if (!okText_) return;
        setLabelText(QFileDialog::Accept, InLanguage(*okText_, language_));
        setLabelText(QFileDialog::Reject, InLanguage(sClose, language_));
        setLabelText(QFileDialog::FileType, InLanguage(*typeText_, language_));
        setLabelText(QFileDialog::FileName, InLanguage(sFileNameLabel, language_));
        setLabelText(QFileDialog::LookIn, InLanguage(*folderText_, language_));
    }

    bool tell(const QString& text, int kind, MsgKeys keys = MsgKeys::StartOnYes) {
        LanguageScope scope(language_);
        return ShowMsgAt(OwnerPlacementOf(this), text, kind, false, keys);
    }

    std::uint8_t language_;
    std::vector<FilterEntry> entries_;
    QLineEdit* nameEdit_ = nullptr;
    QComboBox* typeCombo_ = nullptr;
    QPushButton* acceptButton_ = nullptr;
    PicturePreview* preview_ = nullptr;
    const t_RPL* okText_ = nullptr;
    const t_RPL* typeText_ = nullptr;
    const t_RPL* folderText_ = nullptr;
    QString chosen_;
    bool syncing_ = false;
};

QString FolderOf(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

} // namespace

QString BuildOpenFilter(int extraWidth) {
    return Utf8(BuildOpenFilterBody(MessageFontWidth(), extraWidth));
}

QString BuildSaveFilter(int extraWidth) {
    return Utf8(BuildSaveFilterBody(MessageFontWidth(), extraWidth));
}

std::optional<QString> RunOpenDialog(QWidget* owner, const QString& picturePath,
                                     const LoadOptions& load) {
    if (OpenFilterTail.isEmpty()) OpenFilterTail = BuildOpenFilter(DefaultFilterExtraWidth);
    const std::uint8_t language = DialogLanguage();
    const QtTextsScope qtTexts(language);
    PictureDialog dialog(owner, QFileDialog::AcceptOpen, language);
    dialog.setLoadOptions(load);
    dialog.setTexts(sOpen, sFilesOfType, sLookInFolder);
    dialog.setFilter(InLanguage(sAllSupportedFiles, language) + OpenFilterTail, OpenFilterIndex);
    if (!picturePath.isEmpty()) {
        dialog.setDirectory(FolderOf(picturePath));
        dialog.selectFile(picturePath);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.chosenPath().isEmpty()) return std::nullopt;
    OpenFilterIndex = dialog.filterIndex();
    return dialog.chosenPath();
}

std::optional<SaveChoice> RunSaveDialog(QWidget* owner, const QString& savePath,
                                        const SaveDialogHooks& hooks) {
    if (SaveFilter.isEmpty()) SaveFilter = BuildSaveFilter(DefaultFilterExtraWidth);
    const std::uint8_t language = DialogLanguage();
    const QtTextsScope qtTexts(language);
    PictureDialog dialog(owner, QFileDialog::AcceptSave, language);
    dialog.setTexts(sSaveEllipsis, sSaveAsType, sSaveInFolder);
    dialog.setFilter(SaveFilter, SaveFilterIndex);
    const auto suffixOf = [](int index) { return Utf8(SaveExtensions(index)).mid(1); };
    dialog.setDefaultSuffix(suffixOf(dialog.filterIndex()));
    if (!savePath.isEmpty()) dialog.setDirectory(FolderOf(savePath));

    dialog.refusal = hooks.refusal;
    dialog.onShown = [&dialog, &hooks] {
        if (hooks.shown) hooks.shown(dialog.filterIndex(), &dialog);
        // The options window beside the dialog must not keep the keyboard.
        if (!dialog.isActiveWindow()) dialog.activateWindow();
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &hooks, suffixOf] {
        const int index = dialog.filterIndex();
        dialog.setDefaultSuffix(suffixOf(index));
        if (hooks.typeChanged) hooks.typeChanged(index);
    });
    const int result = dialog.exec();
    if (hooks.closed) hooks.closed();
    if (result != QDialog::Accepted || dialog.chosenPath().isEmpty()) return std::nullopt;
    SaveFilterIndex = dialog.filterIndex();
    return SaveChoice{dialog.chosenPath(), SaveFilterIndex};
}

} // namespace quorvel
