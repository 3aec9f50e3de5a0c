/*
 * Puts a tray entry on the session bus and keeps a host's view of it current. The constructor
 * renders the icon to pixel arrays, exports the item and its menu on a private connection and then
 * claims a bus name; Register queues the item, and a queue shared by the process sends one
 * registration at a time. A host reads the properties afterwards, and again when a change signal
 * tells it to. PNG copies of the pictures are written only when the icon name is read, into a
 * theme folder whose lifetime is counted by the items. Queue and folder are plain statics without
 * locks.
 */
#include "platform/StatusNotifierItem.h"

#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

// The order of the fields is the wire format (iiay), and the reading operator below must take them
// in the same order.
QDBusArgument& operator<<(QDBusArgument& out, const platform::TSniPixmap& pixmap) {
    out.beginStructure();
    out << pixmap.Width << pixmap.Height << pixmap.Data;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, platform::TSniPixmap& pixmap) {
    in.beginStructure();
    in >> pixmap.Width >> pixmap.Height >> pixmap.Data;
    in.endStructure();
    return in;
}

// The nested list of pictures goes through the TSniPixmap operators, so a change to those changes
// this type's signature too.
QDBusArgument& operator<<(QDBusArgument& out, const platform::TSniToolTip& tip) {
    out.beginStructure();
    out << tip.IconName << tip.Icon << tip.Title << tip.Text;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, platform::TSniToolTip& tip) {
    in.beginStructure();
    in >> tip.IconName >> tip.Icon >> tip.Title >> tip.Text;
    in.endStructure();
    return in;
}

namespace platform {

namespace {

const char* const WatcherService = "org.kde.StatusNotifierWatcher";
const char* const WatcherPath = "/StatusNotifierWatcher";
const char* const ItemPath = "/StatusNotifierItem";
const char* const MenuObjectPath = "/MenuBar";
// Bounds how long a watcher that does not answer can hold up the items still waiting.
constexpr int RegisterTimeoutMs = 1000;
constexpr int SmallestSize = 16; // pixels a side, when the icon names no size
// The icon files' quality: no compression, the least work for a file that
// lives a tick or two in memory.
constexpr int FastestPng = 100;

// The items waiting to register, first first; the first is being registered
// while `Busy`. Interface thread only.
struct Registrations {
    std::deque<TStatusNotifierItem*> Waiting;
    bool Busy = false;
};

Registrations& Queue() {
    static Registrations queue;
    return queue;
}

// Our icon theme's folder, shared by the items: made on the first one's
// picture, removed with the last item. Interface thread only.
struct ThemeFolder {
    int Items = 0;
    QString Path;              // empty: there is none
    // Outlives the single icons: a side stays listed after the files of that size are replaced.
    std::set<int> IndexSides;  // the sides the folder's index names
    std::set<QString> Folders; // the side folders made
};

ThemeFolder& Theme() {
    static ThemeFolder folder;
    return folder;
}

// $XDG_RUNTIME_DIR/quellix-<pid>, ours alone (0700); empty when it cannot be had.
QString MakeThemeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    const QByteArray path = runtime + "/quellix-" + QByteArray::number(static_cast<qint64>(::getpid()));
    // A folder that already exists is accepted only if it is a real directory (lstat does not
    // follow a link), belongs to this user and has exactly mode 0700. Otherwise the result is
    // empty and the items offer their pictures without files.
    if (::mkdir(path.constData(), 0700) != 0) {
        struct stat found {};
        if (errno != EEXIST || ::lstat(path.constData(), &found) != 0 || !S_ISDIR(found.st_mode) ||
            found.st_uid != ::getuid() || (found.st_mode & 0777) != 0700)
            return {};
    }
    return QString::fromLocal8Bit(path);
}

QString AcquireTheme() {
    ThemeFolder& theme = Theme();
    // The count rises even when no folder can be made, so each call needs exactly one
    // ReleaseTheme. After a failure the path stays empty for the items that join, until the count
    // has gone back to 0 and a new first item tries again.
    if (theme.Items++ == 0)
        theme.Path = MakeThemeFolder();
    return theme.Path;
}

void ReleaseTheme() {
    ThemeFolder& theme = Theme();
    if (--theme.Items > 0)
        return;
    // An empty path must not get here: QDir takes it as the current directory, which would then be
    // deleted.
    if (!theme.Path.isEmpty())
        QDir(theme.Path).removeRecursively();
    theme.Path.clear();
    // Both sets describe what is on disk. Left filled, they would make a later first item skip
    // creating folders and writing the index.
    theme.IndexSides.clear();
    theme.Folders.clear();
}

// Gives "16x16/apps" for 16 by 16. The file paths and the index both use it, as a host joins the
// index's entry to the theme folder to find a picture.
QString SideFolder(int width, int height) {
    return QStringLiteral("%1x%2/apps").arg(width).arg(height);
}

// The theme's index names every side written so far, so that a host finds
// them where the desktop has no index of its own for "hicolor".
bool WriteThemeIndex(ThemeFolder& theme, const TSniPixmaps& pixmaps) {
    bool added = false;
    // Only square pictures get an index entry. Each square side is inserted, not just the first
    // new one: with 16 and 22 known, an icon of 16, 24 and 32 adds two sides, and the index is
    // rewritten whole with four.
    for (const TSniPixmap& pixmap : pixmaps)
        added |= pixmap.Width == pixmap.Height && theme.IndexSides.insert(pixmap.Width).second;
    if (!added)
        return true;
    QString index = QStringLiteral("[Icon Theme]\nName=Hicolor\nDirectories=");
    QString sections;
    for (const int side : theme.IndexSides) {
        const QString folder = SideFolder(side, side);
        index += folder + QLatin1Char(',');
        sections += QStringLiteral("\n[%1]\nSize=%2\nType=Fixed\n").arg(folder).arg(side);
    }
    // QSaveFile replaces the index only on commit, so a host never reads half of one. The hicolor
    // folder must exist by now; WriteIconFiles makes it along with the side folders.
    QSaveFile file(theme.Path + QStringLiteral("/hicolor/index.theme"));
    return file.open(QIODevice::WriteOnly) && file.write((index + QLatin1Char('\n') + sections).toUtf8()) >= 0 &&
           file.commit();
}

// The reverse of the packing in SniPixmapsOf: four bytes a pixel in the order A, R, G, B. Data
// must hold Width * Height * 4 bytes, which is not checked here.
QImage ImageOf(const TSniPixmap& pixmap) {
    QImage image(pixmap.Width, pixmap.Height, QImage::Format_ARGB32);
    const auto* in = reinterpret_cast<const unsigned char*>(pixmap.Data.constData());
    for (int y = 0; y < pixmap.Height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pixmap.Width; ++x, in += 4)
            line[x] = qRgba(in[1], in[2], in[3], in[0]);
    }
    return image;
}

void RegisterTypes() {
    // The initialiser of the static runs once per process. The constructor gets here before it
    // exports the object, as QtDBus can only send custom types it has been told of.
    static const bool registered = [] {
        qDBusRegisterMetaType<TSniPixmap>();
        qDBusRegisterMetaType<TSniPixmaps>();
        qDBusRegisterMetaType<TSniToolTip>();
        return true;
    }();
    (void)registered;
}

} // namespace

void TStatusNotifierItem::RegisterNext() {
    Registrations& queue = Queue();
    if (queue.Busy || queue.Waiting.empty())
        return;
    TStatusNotifierItem* item = queue.Waiting.front();
    // Taken out before the call is sent, so an item that asks again while its call is on its way
    // is queued anew.
    queue.Waiting.pop_front();
    queue.Busy = true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(WatcherService), QString::fromLatin1(WatcherPath), QString::fromLatin1(WatcherService),
        QStringLiteral("RegisterStatusNotifierItem"));
    call << item->m_service;
    // Sent on the item's own connection, as a watcher may take the caller for
    // the item. Its answer (or none within the time) lets the next one go.
    auto* pending = new QDBusPendingCallWatcher(
        QDBusConnection(item->m_connectionName).asyncCall(call, RegisterTimeoutMs), QCoreApplication::instance());
    // The signal also comes for an error or a timeout. The handler touches only the queue, never
    // the item, which may be gone by then; Busy must be cleared first, or RegisterNext would
    // return at once.
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, pending, [](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        Queue().Busy = false;
        RegisterNext();
    });
}

TSniPixmaps SniPixmapsOf(const QIcon& icon) {
    QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty())
        sizes = {QSize(SmallestSize, SmallestSize)};
    std::sort(sizes.begin(), sizes.end(),
              [](QSize a, QSize b) { return a.width() * a.height() < b.width() * b.height(); });
    TSniPixmaps pixmaps;
    for (const QSize size : sizes) {
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        // An icon may give a smaller picture than the size asked for. If 22 and 24 both yield 22 x
        // 22, the second is dropped; comparing with the last one kept is enough for such
        // neighbours, thanks to the sorting.
        if (image.isNull() ||
            (!pixmaps.isEmpty() && pixmaps.back().Width == image.width() && pixmaps.back().Height == image.height()))
            continue;
        TSniPixmap pixmap{image.width(), image.height(), QByteArray()};
        // Widened before multiplying, so the product is not computed in int. A 24 x 24 picture
        // takes 2304 bytes.
        pixmap.Data.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<unsigned char*>(pixmap.Data.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Written byte by byte from the pixel's value, so the result does not depend on
                // the machine's byte order.
                const QRgb p = line[x];
                *out++ = static_cast<unsigned char>(qAlpha(p));
                *out++ = static_cast<unsigned char>(qRed(p));
                *out++ = static_cast<unsigned char>(qGreen(p));
                *out++ = static_cast<unsigned char>(qBlue(p));
            }
        }
        pixmaps.push_back(std::move(pixmap));
    }
    return pixmaps;
}

QString SniIdOf(const QString& name) {
    QString id = QStringLiteral("quellix");
    // Starting as a gap puts the '-' after the prefix. A '-' is added only ahead of a letter or
    // digit, so trailing signs leave none: " CPU (2) " gives "quellix-cpu-2", and a name without
    // letters or digits just "quellix".
    bool gap = true;
    for (const QChar c : name) {
        if (c.isLetterOrNumber()) {
            if (gap)
                id += QLatin1Char('-');
            id += c.toLower();
            gap = false;
        } else {
            gap = true;
        }
    }
    return id;
}

TStatusNotifierItem::TStatusNotifierItem(const QString& name, const QString& toolTip, const QIcon& icon)
    : m_id(SniIdOf(name)), m_title(name), m_toolTip(toolTip), m_icon(icon), m_pixmaps(SniPixmapsOf(icon)),
      m_themePath(AcquireTheme()) {
    RegisterTypes();
    static int made = 0;
    // Counts up and is never reused in the process: connectToBus would hand back an existing
    // connection for a name already in use.
    const int number = ++made;
    m_connectionName = QStringLiteral("quellix-item-%1").arg(number);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    if (!bus.isConnected())
        return;
    const QString service =
        QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(static_cast<qint64>(::getpid())).arg(number);
    // Both objects are exported before the name is claimed, so whoever sees the name appear can
    // already read them.
    if (!bus.registerObject(QString::fromLatin1(ItemPath), this,
                            QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots |
                                QDBusConnection::ExportAllSignals) ||
        !bus.registerObject(QString::fromLatin1(MenuObjectPath), &m_menu, QDBusConnection::ExportAllContents) ||
        !bus.registerService(service))
        return;
    // Set only once everything has succeeded; an empty service is how Register knows that there is
    // nothing to announce.
    m_service = service;
}

TStatusNotifierItem::~TStatusNotifierItem() {
    Registrations& queue = Queue();
    // The queue holds bare pointers, and RegisterNext would otherwise follow this one after the
    // item is gone.
    queue.Waiting.erase(std::remove(queue.Waiting.begin(), queue.Waiting.end(), this), queue.Waiting.end());
    // Our name goes with the connection: the watcher drops the item.
    QDBusConnection::disconnectFromBus(m_connectionName);
    // Must precede ReleaseTheme only in spirit of order: while other items remain the shared
    // folder stays, so this item's own files have to be removed one by one.
    RemoveIconFiles();
    ReleaseTheme();
}

const QString& TStatusNotifierItem::IconName() {
    if (!m_iconWritten) {
        // Set before writing, so a failed attempt is not repeated at each read of the property;
        // only SetIcon with different pictures allows another.
        m_iconWritten = true;
        WriteIconFiles();
    }
    return m_iconName;
}

void TStatusNotifierItem::WriteIconFiles() {
    if (m_themePath.isEmpty())
        return;
    ThemeFolder& theme = Theme();
    // A name never used before in this run, also by an item of the same Id
    // before this one: a host keeps what it loaded by name.
    static int serial = 0;
    const QString name = QStringLiteral("%1-%2").arg(m_id).arg(++serial);
    QStringList written;
    bool done = !m_pixmaps.isEmpty();
    for (const TSniPixmap& pixmap : m_pixmaps) {
        const QString folder = m_themePath + QStringLiteral("/hicolor/") + SideFolder(pixmap.Width, pixmap.Height);
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        // Each side folder is created once and then remembered for all the items.
        const bool made =
            theme.Folders.contains(folder) || (QDir().mkpath(folder) && theme.Folders.insert(folder).second);
        if (!made || !ImageOf(pixmap).save(path, "PNG", FastestPng)) {
            done = false;
            break;
        }
        written.push_back(path);
    }
    done = done && WriteThemeIndex(theme, m_pixmaps);
    // The old files go whether or not the new ones succeeded. This has to come before the new name
    // and list are stored, since it clears both members.
    RemoveIconFiles();
    if (!done) {
        // The pictures alone, then.
        for (const QString& path : written)
            QFile::remove(path);
        return;
    }
    m_iconFiles = std::move(written);
    m_iconName = name;
}

void TStatusNotifierItem::RemoveIconFiles() {
    for (const QString& path : m_iconFiles)
        QFile::remove(path);
    m_iconFiles.clear();
    m_iconName.clear();
}

void TStatusNotifierItem::Register() {
    if (m_service.isEmpty())
        return;
    Registrations& queue = Queue();
    // An item still waiting keeps its place instead of being queued twice.
    if (std::find(queue.Waiting.begin(), queue.Waiting.end(), this) == queue.Waiting.end())
        queue.Waiting.push_back(this);
    RegisterNext();
}

void TStatusNotifierItem::SetIcon(const QIcon& icon) {
    m_icon = icon;
    TSniPixmaps pixmaps = SniPixmapsOf(icon);
    // Compares the rendered pixels, so a new QIcon object with the same pictures sends nothing and
    // keeps the files.
    if (pixmaps == m_pixmaps)
        return;
    m_pixmaps = std::move(pixmaps);
    // Cleared before the signal: a host answers NewIcon by reading IconName, which must then write
    // files under a fresh name.
    m_iconWritten = false;
    emit NewIcon();
}

void TStatusNotifierItem::SetToolTip(const QString& text) {
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    emit NewToolTip();
}

void TStatusNotifierItem::Activate(int, int) {
    if (m_onActivate)
        Guarded(m_onActivate);
}

// Does nothing, like Scroll below, but being an exported slot it gives a host's call a normal
// reply instead of an unknown-method error.
void TStatusNotifierItem::SecondaryActivate(int, int) {}

QDBusObjectPath TStatusNotifierItem::MenuPath() const {
    return QDBusObjectPath(QString::fromLatin1(MenuObjectPath));
}

void TStatusNotifierItem::ContextMenu(int x, int y) {
    if (!m_onContextMenu)
        return;
    int side = SmallestSize;
    for (const TSniPixmap& pixmap : m_pixmaps)
        side = std::max({side, pixmap.Width, pixmap.Height});
    // The limit is the largest side among the pictures, at least 16. With pictures of 16 and 24,
    // (10, 5) opens the menu at the pointer, while (24, 5) is taken as a place on the screen, as
    // are negative coordinates.
    const bool withinIcon = x >= 0 && y >= 0 && x < side && y < side;
    const QPoint at = withinIcon ? QCursor::pos() : QPoint(x, y);
    Guarded([&] { m_onContextMenu(at); });
}

void TStatusNotifierItem::Scroll(int, const QString&) {}

} // namespace platform
