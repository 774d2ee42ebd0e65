/*
 * Plays sounds through libcanberra with one shared context, made on first use after alsa-lib's
 * error output is silenced. System sounds map a kind to a freedesktop event name. When the theme
 * cannot play one, they ring the display bell instead and count it for tests. Resource sounds are
 * copied from the Qt resources to a private folder on disk, since the player is given a file name,
 * and played from there.
 */
#include "platform/Sound.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <canberra.h>
#include <dlfcn.h>

namespace quorvel {

namespace {

// alsa-lib prints every failure to open a device on stderr unless a handler
// takes it; a machine without sound must stay quiet.
extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
    using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL);
    if (!alsa) return;
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&IgnoreAlsaError);
    // Kept loaded: the handler must outlive every sound played.
}

ca_context* SoundContext() {
    // The context is made once, on the first sound. A failed creation is kept as null and never
    // retried, so every later play takes the fallback.
    static ca_context* context = [] {
        SilenceAlsa();
        ca_context* c = nullptr;
        if (ca_context_create(&c) != CA_SUCCESS) return static_cast<ca_context*>(nullptr);
        ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "Quorvel", CA_PROP_APPLICATION_ID,
                                "org.quorvel.Quorvel", nullptr);
        return c;
    }();
    return context;
}

QString ResourcePath(const QString& name) {
    // The name is tried as given, then in upper case, then in lower case; the first resource that
    // exists wins.
    for (const QString& n : {name, name.toUpper(), name.toLower()}) {
        const QString path = QStringLiteral(":/sounds/") + n + QStringLiteral(".wav");
        if (QFileInfo::exists(path)) return path;
    }
    return {};
}

QString SoundFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString base;
    // The runtime folder is used only when it exists and is writable; otherwise a subfolder of the
    // generic cache location is used.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
        base = runtime + QStringLiteral("/quorvel");
    else
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
               QStringLiteral("/quorvel");
    if (!QDir().mkpath(base)) return {};
    // The folder is restricted to its owner: read, write and enter.
    QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return base;
}

} // namespace

const char* SystemSoundEvent(int kind) {
    switch (kind) {
    case 1:
        return "dialog-information";
    case 2:
        return "dialog-warning";
    case 3:
        return "dialog-error";
    case 4:
        return "dialog-question";
    default:
        return "bell";
    }
}

namespace {

int bellsRung = 0;

// What a desktop without a sound theme still turns into its alert.
void RingDisplayBell() {
    ++bellsRung;
    QApplication::beep();
}

} // namespace

int DisplayBellsRung() {
    return bellsRung;
}

bool PlaySystemSound(int kind) {
    ca_context* c = SoundContext();
    // Without a context the result stays an error, so the display bell rings.
    int result = CA_ERROR_NODRIVER;
    if (c) {
        result = ca_context_play(c, 0, CA_PROP_EVENT_ID, SystemSoundEvent(kind), nullptr);
        // Not every theme has a question sound.
        if (result == CA_ERROR_NOTFOUND && kind == 4)
            result = ca_context_play(c, 0, CA_PROP_EVENT_ID, SystemSoundEvent(1), nullptr);
    }
    if (result == CA_SUCCESS) return true;
    RingDisplayBell();
    return false;
}

QString ResourceSoundFile(const QString& name) {
    const QString resource = ResourcePath(name);
    if (resource.isEmpty()) return {};
    QFile in(resource);
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = in.readAll();
    const QString folder = SoundFolder();
    if (folder.isEmpty()) return {};
    // The file takes the upper-case name, so names that differ only in case share one file.
    const QString target = folder + QLatin1Char('/') + name.toUpper() + QStringLiteral(".wav");
    QFile existing(target);
    // A file that already holds the same bytes is reused without writing. Otherwise QSaveFile
    // writes the whole data and replaces the target only on commit, so a failed write leaves no
    // partial file behind.
    if (existing.open(QIODevice::ReadOnly) && existing.size() == data.size() &&
        existing.readAll() == data)
        return target;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        return {};
    return target;
}

bool PlayResourceSound(const QString& name) {
    const QString file = ResourceSoundFile(name);
    if (file.isEmpty()) return false;
    ca_context* c = SoundContext();
    if (!c) return false;
    return ca_context_play(c, 0, CA_PROP_MEDIA_FILENAME, QFile::encodeName(file).constData(),
                           nullptr) == CA_SUCCESS;
}

} // namespace quorvel
