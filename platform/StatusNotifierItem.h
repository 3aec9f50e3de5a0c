#pragma once
// One tray entry on the session bus as a StatusNotifierItem: the only code
// that knows that protocol's names and types.
#include "platform/DBusMenu.h"
#include "platform/Forms.h"

#include <QByteArray>
#include <QDBusObjectPath>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace platform {

// One picture of an item: (iiay), 0xAARRGGBB in network byte order, row by row.
struct TSniPixmap {
    int Width = 0;
    int Height = 0;
    QByteArray Data;
    bool operator==(const TSniPixmap&) const = default;
};
using TSniPixmaps = QList<TSniPixmap>;
// (sa(iiay)ss): icon name, icon pictures, title, text.
struct TSniToolTip {
    QString IconName;
    TSniPixmaps Icon;
    QString Title;
    QString Text;
};

// One picture for each size the icon holds (16 x 16 when it names none),
// smallest first.
TSniPixmaps SniPixmapsOf(const QIcon& icon);
// The item's Id for an entry's name: "quellix-" and the name in lower case,
// each run of other characters than letters and digits one '-'
// ("Core 0,1" -> "quellix-core-0-1"). The same name gives the same Id in
// every run, so that a host can remember where the user put it.
QString SniIdOf(const QString& name);

// An item on a connection of its own (each item has its object at
// /StatusNotifierItem and its menu at /MenuBar), with the name
// org.kde.StatusNotifierItem-<pid>-<n>.
// Items register with the watcher one after the other, in the order Register
// was called, each once the watcher answered the one before: a host lists
// them in that order. Interface thread only.
class TStatusNotifierItem final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    // The pictures also as files of an icon theme of ours, by a name of
    // their own: a host that looks a name up for the size it shows (as
    // xfce4-panel does, which shrinks the largest of the IconPixmap pictures
    // to its size) finds the picture drawn for that size.
    Q_PROPERTY(QString IconName READ IconName)
    Q_PROPERTY(QString IconThemePath READ IconThemePath)
    Q_PROPERTY(platform::TSniPixmaps IconPixmap READ IconPixmap)
    Q_PROPERTY(platform::TSniToolTip ToolTip READ ToolTip)
    // False: a click activates, a right click opens the menu.
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
    // Where the menu is: a host that draws the menu itself reads it there and
    // never calls ContextMenu; the others call it.
    Q_PROPERTY(QDBusObjectPath Menu READ MenuPath)
    // Nothing of these, but hosts ask for them and log each question that
    // fails.
    Q_PROPERTY(QString OverlayIconName READ NoName)
    Q_PROPERTY(platform::TSniPixmaps OverlayIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionIconName READ NoName)
    Q_PROPERTY(platform::TSniPixmaps AttentionIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ NoName)

public:
    // `name` gives Id and Title; `toolTip` is the hint.
    TStatusNotifierItem(const QString& name, const QString& toolTip, const QIcon& icon);
    ~TStatusNotifierItem() override;
    TStatusNotifierItem(const TStatusNotifierItem&) = delete;
    TStatusNotifierItem& operator=(const TStatusNotifierItem&) = delete;

    // The item's bus name, empty when the session bus could not be had.
    const QString& Service() const { return m_service; }
    // Registers with the watcher there is now, after the items asked before.
    void Register();

    // NewIcon / NewToolTip go out only when what the host reads changed.
    void SetIcon(const QIcon& icon);
    const QIcon& Icon() const { return m_icon; }
    void SetToolTip(const QString& text);
    const QString& ToolTipText() const { return m_toolTip; }

    // A host's click (Activate).
    void SetOnActivate(Handler handler) { m_onActivate = std::move(handler); }
    // A host's right click (ContextMenu): where the menu opens, on the
    // screen. A host that gives a place within the icon's own size (the
    // pointer within the icon, not on the screen; or none, 0, 0) has it open
    // where the pointer is.
    void SetOnContextMenu(std::function<void(QPoint at)> handler) { m_onContextMenu = std::move(handler); }
    // The menu a host that draws it itself shows (TDBusMenu), not owned.
    void SetMenu(TPopupMenu* menu) { m_menu.SetMenu(menu); }
    // Test seam: the menu as the bus has it.
    TDBusMenu& BusMenu() { return m_menu; }

    QString Category() const { return QStringLiteral("Hardware"); }
    const QString& Id() const { return m_id; }
    const QString& Title() const { return m_title; }
    QString Status() const { return QStringLiteral("Active"); }
    int WindowId() const { return 0; }
    // Empty without a usable $XDG_RUNTIME_DIR (then only the pictures). The
    // files are written when a host first asks for the name of a picture:
    // a host that takes the pictures alone costs no files.
    const QString& IconName();
    const QString& IconThemePath() const { return m_themePath; }
    const TSniPixmaps& IconPixmap() const { return m_pixmaps; }
    TSniToolTip ToolTip() const { return {QString(), {}, m_toolTip, QString()}; }
    bool ItemIsMenu() const { return false; }
    QDBusObjectPath MenuPath() const;
    QString NoName() const { return {}; }
    TSniPixmaps NoPixmaps() const { return {}; }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewIcon();
    void NewToolTip();
    void NewTitle();
    void NewStatus(const QString& status);

private:
    // Sends the first waiting registration unless one is on its way.
    static void RegisterNext();
    // The pictures as files under a new name, the files of the name before
    // removed; no name when they cannot be written.
    void WriteIconFiles();
    void RemoveIconFiles();

    QString m_connectionName;
    QString m_service;
    QString m_id;
    QString m_title;
    QString m_toolTip;
    QIcon m_icon;
    TSniPixmaps m_pixmaps;
    // Our icon theme's folder ($XDG_RUNTIME_DIR/quellix-<pid>, shared by
    // the items, gone with the last), the files of IconName there.
    QString m_themePath;
    QString m_iconName;
    QStringList m_iconFiles;
    bool m_iconWritten = false; // the files are those of m_pixmaps
    Handler m_onActivate;
    std::function<void(QPoint)> m_onContextMenu;
    TDBusMenu m_menu;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::TSniPixmap)
Q_DECLARE_METATYPE(platform::TSniToolTip)
