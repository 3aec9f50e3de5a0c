#pragma once
// A tray icon window of our own, embedded into an XEmbed system tray on X11
// through the toolkit's own X connection. Its pixels can be changed from any
// thread; everything else belongs to the interface thread.
#include "common/IconGeometry.h"
#include "platform/Bitmap.h"
#include "platform/Forms.h"

#include <QAbstractNativeEventFilter>
#include <QString>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace platform {

// An icon drawn for one side (common::MinIconSide..MaxIconSide pixels): its
// first Side * Side pixels, row by row, 0xAARRGGBB.
struct TSizedPixels {
    int Side = 0;
    std::array<std::uint32_t, common::MaxIconSide * common::MaxIconSide> Argb{};
};

// Where a window sits on the screen, pixels.
struct TPlace {
    int X = 0, Y = 0, Width = 0, Height = 0;
};
// The order a person reads two icons of a tray in: side by side (their rows
// overlap) the left one first, else the upper one (a vertical tray, or the
// rows of a tray of several).
bool ComesBefore(const TPlace& a, const TPlace& b);

class TXEmbedIcon final : public QAbstractNativeEventFilter {
public:
    static constexpr int Size = 16;
    // The window asks the tray for this much room (pixels a side) and shows
    // the icon centred, the tray's background around it. Trays that force a
    // size of their own (most panels) give the window that instead; one that
    // forces only its panel's thickness is then asked for a square of it.
    static constexpr int Slot = 22;
    // Pixels row by row, 0xAARRGGBB. Without a 32-bit tray visual, alpha
    // below 128 shows the tray's background and anything else is opaque.
    using TPixels = std::array<std::uint32_t, Size * Size>;

    // True when the toolkit runs on X11 and someone owns the system tray
    // selection of the default screen.
    static bool TrayPresent();

    TXEmbedIcon();
    ~TXEmbedIcon() override;
    TXEmbedIcon(const TXEmbedIcon&) = delete;
    TXEmbedIcon& operator=(const TXEmbedIcon&) = delete;

    // Any thread. A changed icon goes to the window at once; the same pixels
    // again send nothing. `sized`, when given, is the same icon drawn for a
    // side other than 16: the window shows it while Side() is its side, and
    // the 16 x 16 pixels otherwise.
    void SetIcon(const TPixels& argb, const TSizedPixels* sized = nullptr);
    // Any thread: the side the icon should be drawn at, pixels: the smaller
    // of the window's width and height as the tray last gave them, limited
    // to common::MinIconSide..MaxIconSide; Slot before the tray sized it.
    int Side() const { return m_side.load(std::memory_order_relaxed); }
    // Any thread: the pixels last set (all 0 before the first).
    TPixels Pixels() const;
    // Pixels of exactly `transparent` show the tray; the rest are opaque.
    // The bitmap must be 16 x 16 and must not change during the call.
    void SetIcon(const TBitmap& bitmap, TColor transparent = common::clFuchsia);

    // Interface thread only from here on.
    // True docks the icon (now, or as soon as a tray appears); false takes
    // it out of the tray and destroys its window. Icons dock in the order
    // they were made, also into a new tray: one asks to be docked only once
    // each icon made before it that wants to be shown is embedded, or after
    // DockWaitMs in case a tray never embeds that one.
    void SetVisible(bool visible);
    bool Visible() const { return m_wanted; }
    // The icon's window, 0 while there is none.
    std::uint32_t Window() const;
    // The tray took the window in (reparented it or said so).
    bool Embedded() const { return m_embedded; }
    static constexpr int DockWaitMs = 2000;

    // Shown next to the pointer while it rests over the icon.
    void SetHint(const QString& hint);
    const QString& Hint() const { return m_hint; }

    void SetOnDblClick(Handler handler) { m_onDblClick = std::move(handler); }
    // The right button went down over the icon.
    void SetOnContextMenu(Handler handler) { m_onContextMenu = std::move(handler); }
    void SetOnMouseMove(Handler handler) { m_onMouseMove = std::move(handler); }
    // The tray took the window in, or moved or resized it or a window it
    // lies in: from the event loop, once for the events that came together.
    void SetOnPlaced(Handler handler) { m_onPlaced = std::move(handler); }
    // Where the embedded window sits on the screen now (asked of the X
    // server); none while the icon is not embedded.
    std::optional<TPlace> Place() const;
    // The pictures (16 x 16 and sized) the window shows, to give to another
    // icon; false before the first.
    bool Picture(TPixels& pixels, TSizedPixels& sized) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // inOrder: wait for the icons made before this one.
    void Dock(bool inOrder = true);
    bool EarlierIconWaits() const;
    void SetEmbedded();
    // Docks the icons that waited for one that is embedded or hidden now.
    static void DockWaiting();
    void DestroyWindow();
    void DrawLocked(bool fullRedraw);
    void SetSizeLocked(int width, int height);
    void AskLocked(int side);
    void HideTip();
    // Listens to the windows the icon lies in, up to the root window's child:
    // the tray moves those, not ours, when it lays out its icons.
    void FollowAncestors();
    void Placed();

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_rootVisual = 0;
    std::uint32_t m_selection = 0; // _NET_SYSTEM_TRAY_S<screen>
    std::uint32_t m_opcode = 0;
    std::uint32_t m_trayVisual = 0;
    std::uint32_t m_xembedInfo = 0;
    std::uint32_t m_manager = 0;
    std::uint32_t m_managerAtom = 0;
    std::uint32_t m_xembed = 0; // _XEMBED
    bool m_wanted = false;
    bool m_embedded = false;
    bool m_dockWaiting = false; // a tray is there, this icon waits for an earlier one
    QTimer m_dockWait;

    // Guarded by m_mutex: the window and what is drawn into it.
    mutable std::mutex m_mutex;
    std::uint32_t m_window = 0;
    std::uint32_t m_gc = 0;
    std::uint32_t m_colormap = 0;
    int m_width = Slot;
    int m_height = Slot;
    int m_asked = Slot;                // the side the window asks the tray for
    std::array<int, 2> m_oblong{0, 0}; // the last oblong width and height the tray gave
    bool m_argb = false;               // a 32-bit visual: alpha goes to the tray
    std::uint8_t m_depth = 24;
    // How a pixel value is laid out in the window's visual.
    struct Channel {
        int Shift = 0;
        int Bits = 0;
    };
    Channel m_red, m_green, m_blue, m_alpha;
    int m_bitsPerPixel = 32;
    int m_scanlinePad = 32;
    bool m_msbFirst = false;
    TPixels m_pixels{};
    bool m_havePixels = false;
    TSizedPixels m_sized{}; // Side 0: none
    std::atomic<int> m_side{Slot};
    // The side of the picture the window shows (0: none yet), and which of
    // its pixels it shows opaque; the others show the tray.
    int m_shownSide = 0;
    std::array<bool, common::MaxIconSide * common::MaxIconSide> m_shownOpaque{};
    // Room for one drawing: the picture in the window's pixel format, and its
    // runs of opaque pixels (laid out as xcb_rectangle_t), at most side / 2 + 1 a row.
    struct Run {
        std::int16_t x, y;
        std::uint16_t width, height;
    };
    std::array<std::uint8_t, common::MaxIconSide * common::MaxIconSide * 4> m_data{};
    std::array<Run, common::MaxIconSide*(common::MaxIconSide / 2 + 1)> m_runs{};

    QString m_hint;
    QTimer m_tipTimer;
    bool m_tipShown = false;
    std::optional<std::uint32_t> m_lastLeftPress; // server time, ms
    Handler m_onDblClick;
    Handler m_onContextMenu;
    Handler m_onMouseMove;
    Handler m_onPlaced;
    QTimer m_placed;
    std::vector<std::uint32_t> m_ancestors; // from the parent up, while embedded
};

} // namespace platform
