// The open and save picture dialogs, driven as a user drives them: their texts
// in each language setting, the type lists, the remembered type, the names
// typed, the questions asked, the hooks and the preview pane.

#include "UiTestSupport.h"
#include "formats/FileFilters.h"
#include "platform/Environment.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnBitBtn.h"
#include "ui/ZarnDialogs.h"
#include "ui/ZarnMessages.h"
#include "workspace/ZarnImageParametersForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <cstdlib>
#include <functional>

using namespace quorvel;

namespace {

using uitest::Shoot;
using uitest::WhenModal;

QPushButton* AcceptButton(QFileDialog* d) {
    auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!box) return nullptr;
    if (auto* b = box->button(QDialogButtonBox::Open)) return b;
    return box->button(QDialogButtonBox::Save);
}

QPushButton* RejectButton(QFileDialog* d) {
    auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return box ? box->button(QDialogButtonBox::Cancel) : nullptr;
}

QString LabelText(QFileDialog* d, const char* name) {
    auto* label = d->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

QComboBox* TypeCombo(QFileDialog* d) {
    return d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

QLineEdit* NameEdit(QFileDialog* d) {
    return d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// The names the folder's list shows, sorted.
QStringList Listed(QFileDialog* d) {
    auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
    QStringList names;
    for (int row = 0; list && row < list->model()->rowCount(list->rootIndex()); ++row)
        names << list->model()->index(row, 0, list->rootIndex()).data().toString();
    names.sort();
    return names;
}

// The user picks a type: arrow keys in the list emit the same signals a click does.
void PickType(QFileDialog* d, int filterIndex) {
    QComboBox* combo = TypeCombo(d);
    while (combo->currentIndex() + 1 < filterIndex) QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() + 1 > filterIndex) QTest::keyClick(combo, Qt::Key_Up);
}

// Types into the name box as a user does: once the folder is listed, with the
// box focused (the dialog rewrites an unfocused box from the list's selection).
void TypeName(QFileDialog* d, const QString& name) {
    auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
    QTRY_VERIFY(list && list->model()->rowCount(list->rootIndex()) > 0);
    QLineEdit* edit = NameEdit(d);
    d->activateWindow();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->clear();
    QTest::keyClicks(edit, name);
    QCOMPARE(edit->text(), name);
}

void SetCodePageFromLocale(const char* locale) {
    setenv("LC_ALL", locale, 1);
    DetectCodePageLanguage();
}

struct DialogTexts {
    QString title, ok, cancel, type, name, folder;
};

DialogTexts ReadTexts(QFileDialog* d) {
    return {d->windowTitle(),
            AcceptButton(d)->text(),
            RejectButton(d)->text(),
            LabelText(d, "fileTypeLabel"),
            LabelText(d, "fileNameLabel"),
            LabelText(d, "lookInLabel")};
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(path("pic.png")));
        QVERIFY(picture.save(path("old.png")));
        QVERIFY(picture.save(path("photo.JPEG"), "JPEG"));
        QFile text(path("photo.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture\n");
        text.close();
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("my.pictures")));
        QFile big(path("big.png")); // sparse: costs no disk
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(PreviewDecodeLimit + 1));
        // Qt's file dialog keeps its state (the places list's width) in the
        // user's settings: here, not in the user's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        FetchNonClientMetrics();
        OpenFilterTail = BuildOpenFilter(7);
        SaveFilter = BuildSaveFilter(7);
    }
    void init() {
        SetCodePageFromLocale("en_US.UTF-8");
        LanguageIndex = 0;
    }
    void cleanup() {
        LanguageIndex = 0;
        CodePageLanguage = 0;
    }

    void texts_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("open"); // title, OK, cancel, type, name, folder, first type
        QTest::addColumn<QStringList>("save");
        const QStringList englishOpen{"Please select source graphics file",
                                      "Open",
                                      "Close",
                                      "Files of type:",
                                      "File name:",
                                      "Look in folder:",
                                      "All Supported Files"};
        const QStringList englishSave{"Please select source graphics file",
                                      "Save...",
                                      "Close",
                                      "Save as type:",
                                      "File name:",
                                      "Save in folder:"};
        QTest::newRow("english interface")
            << QByteArray("en_US.UTF-8") << 0 << englishOpen << englishSave;
        QTest::newRow("russian on a western system")
            << QByteArray("de_DE.UTF-8") << 1 << englishOpen << englishSave;
        QTest::newRow("russian on a cyrillic system")
            << QByteArray("ru_RU.UTF-8") << 1
            << QStringList{"Пожалуйста, выберите графический файл",
                           "Открыть",
                           "Закрыть",
                           "Тип файлов:",
                           "Имя файла:",
                           "Искать в папке:",
                           "Все поддерживаемые файлы"}
            << QStringList{"Пожалуйста, выберите графический файл",
                           "Сохранить...",
                           "Закрыть",
                           "Сохранить как:",
                           "Имя файла:",
                           "Сохранить в:"};
        QTest::newRow("english on a cyrillic system")
            << QByteArray("ru_RU.UTF-8") << 0 << englishOpen << englishSave;
    }
    void texts() {
        QFETCH(QByteArray, locale);
        QFETCH(int, language);
        QFETCH(QStringList, open);
        QFETCH(QStringList, save);
        SetCodePageFromLocale(locale.constData());
        LanguageIndex = std::uint8_t(language);

        QStringList seen;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            const DialogTexts t = ReadTexts(d);
            seen = {t.title, t.ok, t.cancel, t.type, t.name, t.folder, TypeCombo(d)->itemText(0)};
            Shoot(d, QStringLiteral("open %1.png").arg(QTest::currentDataTag()));
            d->reject();
        });
        QVERIFY(!RunOpenDialog(nullptr, QString()));
        QCOMPARE(seen, open);
        QCOMPARE(LanguageIndex, std::uint8_t(language)); // the interface language is kept

        seen.clear();
        QStringList okTexts;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            const DialogTexts t = ReadTexts(d);
            seen = {t.title, t.ok, t.cancel, t.type, t.name, t.folder};
            // A folder's name turns Save into Open, in the same language, and back.
            d->setDirectory(dir_.path());
            TypeName(d, "my.pictures");
            QTRY_COMPARE(AcceptButton(d)->text(), open[1]);
            okTexts << AcceptButton(d)->text();
            TypeName(d, "cut");
            QTRY_COMPARE(AcceptButton(d)->text(), save[1]);
            okTexts << AcceptButton(d)->text();
            Shoot(d, QStringLiteral("save %1.png").arg(QTest::currentDataTag()));
            d->reject();
        });
        QVERIFY(!RunSaveDialog(nullptr, QString(), {}));
        QCOMPARE(seen, save);
        QCOMPARE(okTexts, (QStringList{open[1], save[1]}));
    }

    // With an owner window, through which Qt's translation reaches a dialog
    // while it runs, the buttons keep the program's texts ("Закрыть", not Qt's
    // "Отмена"; "Сохранить..." also while Save is off) and the places list
    // shows its entries whole ("Компьютер").
    void ownedDialogsKeepTheirTexts_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("texts"); // open's OK, save's OK, cancel
        QTest::newRow("English") << 0 << QStringList{"Open", "Save...", "Close"};
        QTest::newRow("Russian") << 1 << QStringList{"Открыть", "Сохранить...", "Закрыть"};
    }
    void ownedDialogsKeepTheirTexts() {
        QFETCH(int, language);
        QFETCH(QStringList, texts);
        SetCodePageFromLocale("ru_RU.UTF-8");
        LanguageIndex = std::uint8_t(language);
        QWidget owner;
        owner.resize(400, 300);
        owner.show();
        QStringList seen;
        bool saveEnabled = true;
        const auto read = [&](QFileDialog* d) {
            // Let the posted language change arrive.
            QTest::qWait(100);
            seen << AcceptButton(d)->text() << RejectButton(d)->text();
            auto* sidebar = d->findChild<QListView*>(QStringLiteral("sidebar"));
            QVERIFY(sidebar && sidebar->model()->rowCount() > 0);
            // The widest entry's icon and text, not elided, and some room.
            QVERIFY2(sidebar->viewport()->width() >= sidebar->sizeHintForColumn(0) + 4,
                     qPrintable(QStringLiteral("%1 < %2 + 4")
                                    .arg(sidebar->viewport()->width())
                                    .arg(sidebar->sizeHintForColumn(0))));
            if (d->acceptMode() == QFileDialog::AcceptSave) {
                saveEnabled = AcceptButton(d)->isEnabled();
                Shoot(d, QStringLiteral("save owned %1.png").arg(QTest::currentDataTag()));
            }
            d->reject();
        };
        // The places list as narrow as a dialog in the other language may
        // have left it (Qt keeps its width from dialog to dialog).
        const auto narrowPlaces = [] {
            QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
            qt.setValue(QStringLiteral("FileDialog/sidebarWidth"), 40);
            // The places Qt shows by default, the computer first.
            qt.setValue(QStringLiteral("FileDialog/shortcuts"),
                        QStringList{QStringLiteral("file:"),
                                    QUrl::fromLocalFile(QDir::homePath()).toString()});
        };
        narrowPlaces();
        WhenModal<QFileDialog>(read);
        QVERIFY(!RunOpenDialog(&owner, QString()));
        narrowPlaces();
        WhenModal<QFileDialog>(read);
        QVERIFY(!RunSaveDialog(&owner, QString(), {}));
        QCOMPARE(seen, (QStringList{texts[0], texts[2], texts[1], texts[2]}));
        QVERIFY(!saveEnabled); // no name typed: Save is off, and keeps its dots
    }

    void openTypeListAndRememberedIndex() {
        const auto entries = ParseFilter(("All Supported Files" + OpenFilterTail).toStdString());
        OpenFilterIndex = 1;
        QStringList items;
        int current = 0;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            for (int i = 0; i < TypeCombo(d)->count(); ++i) items << TypeCombo(d)->itemText(i);
            current = TypeCombo(d)->currentIndex() + 1;
            d->setDirectory(dir_.path()); // the user goes to the pictures' folder
            PickType(d, 3);
            // The JPEG entry filters the folder's list with both of its patterns.
            auto* model = d->findChild<QFileSystemModel*>();
            QVERIFY(model);
            QCOMPARE(model->nameFilters(), (QStringList{"*.jpg", "*.jpeg"}));
            QTRY_COMPARE(Listed(d), QStringList{"my.pictures"} << "photo.JPEG"); // any case
            TypeName(d, "pic.png");
            AcceptButton(d)->click();
        });
        const auto chosen = RunOpenDialog(nullptr, QString());
        QCOMPARE(current, 1);
        // The four formats the program also saves, then the ones it only opens.
        QCOMPARE(items.size(), 9);
        for (int i = 0; i < 9; ++i)
            QCOMPARE(items[i], QString::fromStdString(entries[std::size_t(i)].description));
        // The padding survives into the list: the patterns of every format start together.
        QVERIFY2(items[1].contains("Format  "), qPrintable(items[1]));
        QVERIFY(chosen);
        QCOMPARE(*chosen, path("pic.png"));
        QCOMPARE(OpenFilterIndex, 3);

        // Next time: the same folder and name, the same type; a cancel changes nothing.
        QString folder, name;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            current = TypeCombo(d)->currentIndex() + 1;
            folder = d->directory().absolutePath();
            name = NameEdit(d)->text();
            PickType(d, 5);
            RejectButton(d)->click();
        });
        QVERIFY(!RunOpenDialog(nullptr, *chosen));
        QCOMPARE(current, 3);
        QCOMPARE(folder, dir_.path());
        QCOMPARE(name, QStringLiteral("pic.png"));
        QCOMPARE(OpenFilterIndex, 3);
    }

    void openAcceptsAnyExistingFileTyped() {
        OpenFilterIndex = 1;
        bool missingEnabled = true, textEnabled = false;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            QTRY_COMPARE(NameEdit(d)->text(), QStringLiteral("pic.png"));
            TypeName(d, "missing.png");
            missingEnabled = AcceptButton(d)->isEnabled();
            TypeName(d, "photo.txt");
            textEnabled = AcceptButton(d)->isEnabled();
            AcceptButton(d)->click();
        });
        const auto chosen = RunOpenDialog(nullptr, path("pic.png"));
        QVERIFY(!missingEnabled);
        QVERIFY(textEnabled);
        QVERIFY(chosen);
        QCOMPARE(*chosen, path("photo.txt"));
    }

    void saveForcesTheTypesExtensionAndCallsTheHooks_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("chosen"); // the type the typed name selects
        QTest::newRow("jpg name, png type") << "cut.jpg" << 4 << "cut.jpg" << 2;
        QTest::newRow("no extension") << "cut" << 4 << "cut.png" << 4;
        QTest::newRow("dotted folder") << "my.pictures/cut" << 3 << "my.pictures/cut.bmp" << 3;
        QTest::newRow("hidden name") << ".cut" << 1 << ".cut.gif" << 1;
        QTest::newRow("jpeg kept") << "cut.JPG" << 2 << "cut.jpg" << 2;
        QTest::newRow("png name, webp type") << "cut.png" << 5 << "cut.png" << 4;
        QTest::newRow("other extension") << "cut.txt" << 5 << "cut.webp" << 5;
    }
    void saveForcesTheTypesExtensionAndCallsTheHooks() {
        QFETCH(QString, typed);
        QFETCH(int, type);
        QFETCH(QString, written);
        QFETCH(int, chosen);
        SaveFilterIndex = 2;
        QStringList calls;
        QWidget* shownDialog = nullptr;
        SaveDialogHooks hooks;
        hooks.shown = [&](int index, QWidget* d) {
            calls << QStringLiteral("shown %1").arg(index);
            shownDialog = d;
        };
        hooks.typeChanged = [&](int index) { calls << QStringLiteral("type %1").arg(index); };
        hooks.closed = [&] { calls << QStringLiteral("closed"); };

        QString question;
        QWidget* dialog = nullptr;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            dialog = d;
            QTRY_VERIFY(!calls.isEmpty()); // shown comes once the dialog is up
            PickType(d, type);
            TypeName(d, typed);
            WhenModal<TfrmZarnMsg>([&](TfrmZarnMsg* m) {
                question = m->lblTitle->text();
                QTest::mouseClick(m->btnOk, Qt::LeftButton);
            });
            AcceptButton(d)->click();
        });
        const auto choice = RunSaveDialog(nullptr, path("old.png"), hooks);
        QVERIFY(choice);
        QCOMPARE(choice->path, path(written));
        QCOMPARE(choice->formatIndex, chosen);
        QCOMPARE(SaveFilterIndex, chosen);
        QCOMPARE(shownDialog, dialog);
        // The question names the file that will be written.
        QVERIFY2(question.startsWith(QFileInfo(written).fileName() + "\n"), qPrintable(question));
        QVERIFY(question.contains("does not exist"));

        // The next save offers the type used last, from the five types alone.
        int offered = 0;
        QStringList types;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            offered = TypeCombo(d)->currentIndex() + 1;
            for (int i = 0; i < TypeCombo(d)->count(); ++i) types << TypeCombo(d)->itemText(i);
            d->reject();
        });
        QVERIFY(!RunSaveDialog(nullptr, choice->path, {}));
        QCOMPARE(offered, chosen);
        QStringList expectedTypes;
        for (const FilterEntry& e : ParseFilter(SaveFilter.toStdString()))
            expectedTypes << QString::fromStdString(e.description);
        QCOMPARE(types, expectedTypes);
        QCOMPARE(types.size(), 5);

        QStringList expected{"shown 2"};
        // The list starts on JPEG (2); the arrow keys pass every type on the way.
        for (int i = 3; i <= type; ++i) expected << QStringLiteral("type %1").arg(i);
        if (type == 1) expected << QStringLiteral("type 1");
        expected << "closed";
        QCOMPARE(calls, expected);
    }

    void saveAsksBeforeReplacingAndKeepsTheIndexOnCancel() {
        SaveFilterIndex = 2;
        QString question;
        bool stillOpen = false;
        int closedCalls = 0;
        SaveDialogHooks hooks;
        hooks.closed = [&] { ++closedCalls; };
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            PickType(d, 4);
            TypeName(d, "old"); // becomes old.png, which exists
            WhenModal<TfrmZarnMsg>([&](TfrmZarnMsg* m) {
                question = m->lblTitle->text();
                QTest::mouseClick(m->btnClose, Qt::LeftButton);
            });
            AcceptButton(d)->click();
            stillOpen = d->isVisible();
            RejectButton(d)->click();
        });
        QVERIFY(!RunSaveDialog(nullptr, path("old.png"), hooks));
        QCOMPARE(question, QStringLiteral("old.png already exists.\nDo you want to replace it?"));
        QVERIFY(stillOpen);
        QCOMPARE(closedCalls, 1);
        QCOMPARE(SaveFilterIndex, 2);
    }

    void saveRefusesAMissingFolder_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("in a missing folder") << "nosuch/cut";
        QTest::newRow("a missing folder") << "nosuch/";
    }
    void saveRefusesAMissingFolder() {
        QFETCH(QString, typed);
        LanguageIndex = 1; // on a western system the dialog's questions stay English
        QString message;
        bool stillOpen = false;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            TypeName(d, typed);
            WhenModal<TfrmZarnMsg>([&](TfrmZarnMsg* m) {
                message = m->lblTitle->text();
                QTest::mouseClick(m->btnClose, Qt::LeftButton);
            });
            AcceptButton(d)->click();
            stillOpen = d->isVisible();
            d->reject();
        });
        QVERIFY(!RunSaveDialog(nullptr, path("old.png"), {}));
        QVERIFY(stillOpen);
        QCOMPARE(message, path("nosuch") + "\nThe system cannot find the path specified");
    }

    void optionsWindowFollowsTheSaveDialog() {
        // The options window as the main window wires it to the hooks.
        SaveFilterIndex = 2;
        SaveDialogHooks hooks;
        hooks.shown = [](int index, QWidget* d) {
            frmImgPrm()->DialogShow(std::uint8_t(index), d);
        };
        hooks.typeChanged = [](int index) { frmImgPrm()->DialogTypeChange(std::uint8_t(index)); };
        hooks.closed = [] { frmImgPrm()->DialogClose(); };
        bool shownForJpeg = false, keysToNameBox = false, hiddenForBmp = false, shownForGif = false;
        int gifPanel = 0;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            TfrmImgPrm* options = frmImgPrm();
            QTRY_VERIFY(options->isVisible());
            shownForJpeg = options->formatIndex() == 2;
            // Typing still goes to the dialog's name box, not to the window beside it.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(NameEdit(d)));
            keysToNameBox = true;
            PickType(d, 3);
            hiddenForBmp = !options->isVisible();
            PickType(d, 1);
            shownForGif = options->isVisible();
            gifPanel = options->formatIndex();
            d->reject();
        });
        QVERIFY(!RunSaveDialog(nullptr, path("old.png"), hooks));
        QVERIFY(shownForJpeg);
        QVERIFY(keysToNameBox);
        QVERIFY(hiddenForBmp);
        QVERIFY(shownForGif);
        QCOMPARE(gifPanel, 1);
        QVERIFY(!frmImgPrm()->isVisible());
        QVERIFY(!frmImgPrm()->parentWidget()); // not taken down with the dialog
    }

    // Qt's own texts in the dialog (the list's column headers) speak the dialog
    // language, and only while that dialog is open.
    void qtTextsInTheDialogLanguage() {
        QVERIFY2(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                               QStringLiteral("/qtbase_ru.qm")),
                 "Qt's Russian texts are not installed");
        QStringList headers;
        const auto readHeaders = [&headers](QFileDialog* d) {
            auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
            headers = view ? QStringList{view->model()->headerData(0, Qt::Horizontal).toString(),
                                         view->model()->headerData(1, Qt::Horizontal).toString()}
                           : QStringList{};
            d->reject();
        };
        SetCodePageFromLocale("ru_RU.UTF-8");
        LanguageIndex = 1;
        WhenModal<QFileDialog>(readHeaders);
        RunOpenDialog(nullptr, QString());
        QCOMPARE(headers, (QStringList{QStringLiteral("Имя"), QStringLiteral("Размер")}));
        WhenModal<QFileDialog>(readHeaders);
        RunSaveDialog(nullptr, QString(), {});
        QCOMPARE(headers, (QStringList{QStringLiteral("Имя"), QStringLiteral("Размер")}));
        LanguageIndex = 0;
        WhenModal<QFileDialog>(readHeaders);
        RunOpenDialog(nullptr, QString());
        QCOMPARE(headers, (QStringList{QStringLiteral("Name"), QStringLiteral("Size")}));
    }

    // Types are told from names alone: a file's content is never read to guess
    // it (a file that only looks regular, as in /proc, would block the read).
    void fileTypesFromNamesOnly() {
        QFile copy(path("pic.png"));
        QVERIFY(copy.copy(path("no-extension")));
        QString named, unnamed;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            QVERIFY(d->iconProvider());
            named = d->iconProvider()->type(QFileInfo(path("pic.png")));
            unnamed = d->iconProvider()->type(QFileInfo(path("no-extension")));
            d->reject();
        });
        RunOpenDialog(nullptr, path("pic.png"));
        QVERIFY(!named.isEmpty());
        QVERIFY2(unnamed != named, qPrintable(unnamed));
        QFile::remove(path("no-extension"));
    }

    void previewShowsThePictureAndItsSize() {
        QString caption, textCaption;
        bool hasPixmap = false, bigHasPixmap = true;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            auto* pane = d->findChild<QWidget*>(QLatin1String(PreviewPaneName));
            QVERIFY(pane && pane->isVisible());
            auto* image = pane->findChild<QLabel*>(QLatin1String(PreviewImageName));
            auto* text = pane->findChild<QLabel*>(QLatin1String(PreviewCaptionName));
            // The folder is read in the background; the last name comes with it.
            QTRY_COMPARE(NameEdit(d)->text(), QStringLiteral("old.png"));
            TypeName(d, "pic.png");
            QTRY_COMPARE(text->text(), QStringLiteral("40 x 30"));
            caption = text->text();
            TypeCombo(d)->showPopup();
            Shoot(d, QStringLiteral("open preview.png"));
            Shoot(TypeCombo(d)->view()->window(), QStringLiteral("open types.png"));
            TypeCombo(d)->hidePopup();
            hasPixmap = !image->pixmap().isNull() && image->pixmap().size() == QSize(40, 30);
            TypeName(d, "big.png");
            QTRY_COMPARE(text->text(), QStringLiteral("16385 KB"));
            bigHasPixmap = !image->pixmap().isNull();
            TypeName(d, "photo.txt");
            QTRY_VERIFY(text->text().isEmpty());
            textCaption = text->text();
            d->reject();
        });
        RunOpenDialog(nullptr, path("old.png"));
        QCOMPARE(caption, QStringLiteral("40 x 30"));
        QVERIFY(hasPixmap);
        QVERIFY(!bigHasPixmap); // too large to decode: its size on disk only
        QVERIFY(textCaption.isEmpty());
    }
};

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
