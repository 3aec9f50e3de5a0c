#pragma once
// Tray entries and the image list that turns bitmaps into masked icons.
#include "platform/Bitmap.h"
#include "platform/Forms.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QSystemTrayIcon;

namespace platform {

class TPopupMenu;
class TStatusNotifierItem;
class TXEmbedIcon;
struct TSizedPixels;

// 16 x 16 pixels row by row, 0xAARRGGBB; a masked picture has alpha 0
// (and all bits 0) where it is transparent and 255 elsewhere.
using TIconPixels = std::array<std::uint32_t, 16 * 16>;
// Any thread: a 16 x 16 bitmap whose pixels of exactly maskColor become
// transparent, all others opaque.
void MaskedPixels(const TBitmap& bitmap, TColor maskColor, TIconPixels& pixels);
QImage IconImage(const TIconPixels& pixels);

// The sides of the pictures a StatusNotifierItem entry's icon holds, pixels:
// a host that asks for one of them gets it as it was drawn.
inline constexpr std::array<int, 6> StatusNotifierIconSides{16, 22, 24, 32, 48, 64};
// An icon holding these square pictures as they are. A size asked for gets
// the largest picture that fits into it, never enlarged; one smaller than
// all of them gets the smallest, reduced.
QIcon IconOfImages(QList<QImage> images);

// 16 x 16 masked images. A pixel is transparent where the mask says so.
class TImageList {
public:
    static constexpr int Size = 16;
    // Adds a bitmap whose pixels of exactly maskColor become transparent, all
    // others opaque. Returns the new image's index.
    int AddMasked(const TBitmap& bitmap, TColor maskColor);
    // Adds an image that carries its own alpha (0 transparent, 255 opaque).
    int Add(const QImage& image);
    int Count() const { return static_cast<int>(m_images.size()); }
    // Image i as an icon: colours with alpha 0 or 255. Null when i is out of range.
    QImage Icon(int index) const;
    void Clear() { m_images.clear(); }

private:
    std::vector<QImage> m_images;
};

// How an entry reaches the notification area.
enum class TTrayBackend {
    Automatic, // follows the desktop's tray hosts: see TSysTray
    Toolkit,   // the toolkit's tray icon, for the whole run
    XEmbed,    // our own window in an XEmbed tray, for the whole run
};

// One entry in the desktop's notification area. Automatic entries follow the
// desktop for the whole run: while a StatusNotifierItem host is on the
// session bus our own StatusNotifierItem carries the entry (registered again
// with each new watcher); otherwise our own XEmbed icon, which docks into
// whatever XEmbed tray there is, as soon as one comes. With neither the
// entry waits, showing nothing. Entries made earlier come first in the
// tray: their items register first, and their XEmbed icons dock first. A
// tray that still puts an earlier entry's XEmbed icon after a later one's
// (right of it, or below) gets the entries' pictures, hints and handlers
// swapped between the icons, so that the icons read in the entries' order.
class TSysTray {
public:
    // The first hint is also the entry's name, which a StatusNotifierItem
    // host shows as its title and knows it by in every run (SetName).
    explicit TSysTray(QString hint, TTrayBackend backend = TTrayBackend::Automatic);
    ~TSysTray();
    TSysTray(const TSysTray&) = delete;
    TSysTray& operator=(const TSysTray&) = delete;

    // The entry's icon; a null image shows the application's icon. The new
    // icon shows at once and the previous one is released.
    void SetIcon(const QImage& icon);
    // The same with pictures of several sizes (IconOfImages), for a host that
    // shows the icon larger than 16 x 16; its 16 x 16 picture is what Icon()
    // reports and our own XEmbed icon shows.
    void SetIcon(const QIcon& icon);
    // What the entry shows: the last icon set or uploaded, 16 x 16. A move to
    // another host takes it along.
    QImage Icon() const;
    // Any thread: our own XEmbed icon shows the pixels at once (true), also
    // while it waits for a tray; with `sized`, the same icon drawn for
    // XEmbedSide(), which it shows while the tray gives it that side. The
    // toolkit's entry takes icons on the interface thread only (false:
    // nothing happens, SetIcon it there).
    bool UploadIcon(const TIconPixels& pixels, const TSizedPixels* sized = nullptr);
    // Any thread: the side our own XEmbed icon is drawn at, pixels
    // (TXEmbedIcon::Side); 16 for an entry without one.
    int XEmbedSide() const;
    // Test seam: how many icons SetIcon has been given, changed or not.
    int IconsGiven() const { return m_iconsGiven; }

    // The name of the StatusNotifierItems made from now on (an item there is
    // keeps its own): set it before the entry shows. At most 63 characters.
    void SetName(const QString& name);
    const QString& Name() const { return m_name; }

    // At most 63 characters; a longer text is cut.
    void SetHint(const QString& hint);
    const QString& Hint() const { return m_hint; }
    // The text the tray entry itself carries.
    QString ShownHint() const;

    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    // Interface thread: a tray that can show this entry is there now. An
    // automatic entry asks for a StatusNotifierItem host or an XEmbed tray,
    // the others for their own kind.
    bool HostThere() const;

    // The entry's menu, not owned: opened by a right click, and over
    // StatusNotifierItem also handed to a host that draws menus itself.
    void SetPopupMenu(TPopupMenu* menu);
    // A double click on the entry; where a StatusNotifierItem host shows it,
    // its activation (a host's click), since such a host has no double click.
    // Such a host may turn both clicks of a double click into activations:
    // an activation within the desktop's double-click time of the one before
    // is dropped, so one gesture runs the handler once.
    void SetOnDblClick(Handler onDblClick) { m_onDblClick = std::move(onDblClick); }
    // The mouse moved over the entry. Only our own XEmbed icon reports this.
    void SetOnMouseMove(Handler onMouseMove) { m_onMouseMove = std::move(onMouseMove); }

    // Any thread: not our XEmbed icon but the toolkit's icon or our
    // StatusNotifierItem carries the entry, which hears of no mouse motion
    // and takes icons on the interface thread only.
    bool ToolkitCarries() const;

    // Test seam: the toolkit's icon of a TTrayBackend::Toolkit entry.
    QSystemTrayIcon* Native() const { return m_tray.get(); }
    // Test seam: our StatusNotifierItem while it carries the entry and the
    // entry is visible, else null.
    TStatusNotifierItem* Item() const { return m_item.get(); }
    // Test seam: our own icon; an automatic entry keeps it for its whole
    // life, docked only while no StatusNotifierItem host is there.
    TXEmbedIcon* XEmbed() const { return m_xembed.get(); }

private:
    // Hands our XEmbed icons to the entries by where they sit in the tray:
    // the first icon (ComesBefore) to the entry made first, and so on.
    static void PlaceIcons();
    // The icon's clicks, moves and places reach this entry.
    void AttachXEmbed();
    void Follow();
    void MakeToolkitIcon();
    // Our item, made while it carries the entry and the entry is visible:
    // a hidden item is one the watcher no longer knows.
    void ShowItem(bool show);
    // A host's activation: the double-click handler, once per gesture.
    void Activated();
    void ApplyIcon();
    // The icon the toolkit's icon or our item shows: the entry's picture,
    // else the application's icon.
    QIcon EntryIcon() const;
    // The entry's menu while it is there (the program frees it at its exit).
    TPopupMenu* LiveMenu() const { return m_menuWindow ? m_menu : nullptr; }

    const TTrayBackend m_backend;
    QString m_name;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<TStatusNotifierItem> m_item;
    std::unique_ptr<TXEmbedIcon> m_xembed;
    // Which carries the entry (XEmbed, or Toolkit for the toolkit's icon or
    // our StatusNotifierItem), and m_icon,
    // change under m_switch, so that pixels uploaded from another thread
    // either reach our icon before a move to the toolkit, which takes them
    // along, or are refused after it. Written on the interface thread only.
    mutable std::mutex m_switch;
    TTrayBackend m_active = TTrayBackend::XEmbed;
    std::uint32_t m_watcher = 0; // the StatusNotifierItem watcher our item registered with
    QMetaObject::Connection m_follow;
    TPopupMenu* m_menu = nullptr;
    QPointer<QObject> m_menuWindow; // m_menu's window: gone once the menu is freed
    Handler m_onMouseMove;
    QImage m_icon;
    QIcon m_sizedIcon;                   // what SetIcon(QIcon) gave, null after SetIcon(QImage)
    std::atomic<bool> m_uploaded{false}; // the XEmbed icon shows uploaded pixels, not m_icon
    QString m_hint;
    bool m_visible = false;
    int m_iconsGiven = 0;
    Handler m_onDblClick;
    QElapsedTimer m_lastActivation; // since the last activation that opened
};

} // namespace platform
