#include "platform/SysTray.h"

#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Menus.h"
#include "platform/StatusNotifierItem.h"
#include "platform/TrayHost.h"
#include "platform/XEmbedIcon.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleHints>
#include <QSystemTrayIcon>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <vector>

namespace platform {

namespace {
constexpr int MaxHintLength = 63;

// An icon of square images, each drawn as it is. Qt's own icon engine
// files a copy of every pixmap it paints or hands out in the global pixmap
// cache, under a new key each time; with a new icon twice a second the heap
// grows without end (the cache's 10 MiB limit bounds the pixmaps, not what
// the keys leave behind). This one keeps nothing but the images and never
// enlarges one.
class ImageIconEngine final : public QIconEngine {
public:
    explicit ImageIconEngine(QList<QImage> images) : m_images(std::move(images)) {
        std::sort(m_images.begin(), m_images.end(),
                  [](const QImage& a, const QImage& b) { return a.width() < b.width(); });
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const QSize own = Fitting(size).size();
        return own.width() <= size.width() && own.height() <= size.height() ? own
                                                                            : own.scaled(size, Qt::KeepAspectRatio);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const QSize size = actualSize(rect.size(), mode, state);
        const QRect target(rect.x() + (rect.width() - size.width()) / 2, rect.y() + (rect.height() - size.height()) / 2,
                           size.width(), size.height());
        painter->drawImage(target, Fitting(rect.size()));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QImage& image = Fitting(size);
        const QSize actual = actualSize(size, mode, state);
        return QPixmap::fromImage(
            actual == image.size() ? image : image.scaled(actual, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const QImage& image : m_images)
            sizes << image.size();
        return sizes;
    }
    QIconEngine* clone() const override { return new ImageIconEngine(m_images); }
    QString key() const override { return QStringLiteral("ImageIconEngine"); }
    bool isNull() override { return m_images.isEmpty() || m_images.front().isNull(); }

private:
    // The largest image that fits into `size`, else the smallest.
    const QImage& Fitting(const QSize& size) const {
        static const QImage none;
        if (m_images.isEmpty())
            return none;
        const QImage* best = &m_images.front();
        for (const QImage& image : m_images)
            if (image.width() <= size.width() && image.height() <= size.height())
                best = &image;
        return *best;
    }

    QList<QImage> m_images; // by width, smallest first
};

} // namespace

static_assert(std::is_same_v<TIconPixels, TXEmbedIcon::TPixels>);

QIcon IconOfImages(QList<QImage> images) {
    return QIcon(new ImageIconEngine(std::move(images)));
}

void MaskedPixels(const TBitmap& bitmap, TColor maskColor, TIconPixels& pixels) {
    constexpr int size = TImageList::Size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const TColor color = bitmap.GetPixel(x, y);
            pixels[static_cast<std::size_t>(y * size + x)] =
                color == maskColor ? qRgba(0, 0, 0, 0)
                                   : qRgba(common::RedOf(color), common::GreenOf(color), common::BlueOf(color), 255);
        }
    }
}

QImage IconImage(const TIconPixels& pixels) {
    constexpr int size = TImageList::Size;
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
        std::copy_n(pixels.begin() + y * size, size, reinterpret_cast<QRgb*>(image.scanLine(y)));
    return image;
}

int TImageList::AddMasked(const TBitmap& bitmap, TColor maskColor) {
    TIconPixels pixels;
    MaskedPixels(bitmap, maskColor, pixels);
    m_images.push_back(IconImage(pixels));
    return Count() - 1;
}

int TImageList::Add(const QImage& image) {
    m_images.push_back(image.convertToFormat(QImage::Format_ARGB32).scaled(Size, Size));
    return Count() - 1;
}

QImage TImageList::Icon(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return m_images[static_cast<std::size_t>(index)];
}

namespace {
// Every entry there is, in the order they were made. Interface thread only.
std::vector<TSysTray*>& Entries() {
    static std::vector<TSysTray*> entries;
    return entries;
}
} // namespace

TSysTray::TSysTray(QString hint, TTrayBackend backend) : m_backend(backend), m_name(hint.left(MaxHintLength)) {
    Entries().push_back(this);
    if (backend != TTrayBackend::Toolkit) {
        m_xembed = std::make_unique<TXEmbedIcon>();
        AttachXEmbed();
    }
    m_active = backend == TTrayBackend::Toolkit ? TTrayBackend::Toolkit : TTrayBackend::XEmbed;
    if (backend == TTrayBackend::Automatic) {
        TTrayHost& host = TTrayHost::Instance();
        m_follow = QObject::connect(&host, &TTrayHost::Changed, &host, [this] { Follow(); });
        if (host.StatusNotifier()) {
            m_active = TTrayBackend::Toolkit;
            m_watcher = host.Watcher();
        }
    }
    if (backend == TTrayBackend::Toolkit)
        MakeToolkitIcon();
    SetHint(hint);
    ApplyIcon();
}

void TSysTray::AttachXEmbed() {
    m_xembed->SetOnDblClick([this] {
        if (m_onDblClick)
            m_onDblClick();
    });
    m_xembed->SetOnMouseMove([this] {
        if (m_onMouseMove)
            m_onMouseMove();
    });
    m_xembed->SetOnContextMenu([this] {
        if (TPopupMenu* menu = LiveMenu())
            menu->Menu()->popup(QCursor::pos());
    });
    m_xembed->SetOnPlaced([] { PlaceIcons(); });
}

void TSysTray::PlaceIcons() {
    std::vector<TSysTray*> entries;
    std::vector<TPlace> places;
    for (TSysTray* entry : Entries()) {
        if (!entry->m_xembed || entry->m_active == TTrayBackend::Toolkit || !entry->m_visible)
            continue;
        if (const std::optional<TPlace> place = entry->m_xembed->Place()) {
            entries.push_back(entry);
            places.push_back(*place);
        }
    }
    // The icons by place; an insertion sort, as the reading order need not
    // be transitive for icons in no clear rows.
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::size_t j = i;
        for (; j > 0 && ComesBefore(places[i], places[order[j - 1]]); --j)
            order[j] = order[j - 1];
        order[j] = i;
    }
    bool inOrder = true;
    for (std::size_t i = 0; i < order.size(); ++i)
        inOrder = inOrder && order[i] == i;
    if (inOrder)
        return;
    // The pictures stay with their entries; uploads wait meanwhile.
    std::vector<std::unique_lock<std::mutex>> locks;
    for (TSysTray* entry : entries)
        locks.emplace_back(entry->m_switch);
    struct Picture {
        TIconPixels Pixels{};
        TSizedPixels Sized{};
        bool Have = false;
    };
    std::vector<std::unique_ptr<TXEmbedIcon>> icons;
    std::vector<std::unique_ptr<Picture>> pictures;
    for (TSysTray* entry : entries) {
        auto picture = std::make_unique<Picture>();
        picture->Have = entry->m_xembed->Picture(picture->Pixels, picture->Sized);
        pictures.push_back(std::move(picture));
        icons.push_back(std::move(entry->m_xembed));
    }
    for (std::size_t k = 0; k < entries.size(); ++k) {
        TSysTray& entry = *entries[k];
        entry.m_xembed = std::move(icons[order[k]]);
        entry.AttachXEmbed();
        entry.m_xembed->SetHint(entry.m_hint);
        const Picture& picture = *pictures[k];
        if (picture.Have)
            entry.m_xembed->SetIcon(picture.Pixels, picture.Sized.Side != 0 ? &picture.Sized : nullptr);
    }
}

TSysTray::~TSysTray() {
    std::erase(Entries(), this);
    QObject::disconnect(m_follow);
    if (m_tray)
        m_tray->hide();
}

// The toolkit's icon, with everything the entry has: hint, menu, icon,
// clicks, and shown if the entry is.
void TSysTray::MakeToolkitIcon() {
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setToolTip(m_hint);
    if (m_menu)
        m_tray->setContextMenu(m_menu->Menu());
    // An XEmbed tray reports a click and then a double click; a
    // StatusNotifierItem host reports a click as activation and never a
    // double click, so there activation is the double click.
    const bool activationOpens = StatusNotifierTray();
    QObject::connect(m_tray.get(), &QSystemTrayIcon::activated, m_tray.get(),
                     [this, activationOpens](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::DoubleClick ||
                             (activationOpens && reason == QSystemTrayIcon::Trigger))
                             Activated();
                     });
}

void TSysTray::Activated() {
    const int doubleClickMs = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const bool again = m_lastActivation.isValid() && m_lastActivation.elapsed() < doubleClickMs;
    m_lastActivation.start();
    if (!again && m_onDblClick)
        Guarded(m_onDblClick);
}

void TSysTray::ShowItem(bool show) {
    if (!show) {
        m_item.reset();
        return;
    }
    if (m_item)
        return;
    m_item = std::make_unique<TStatusNotifierItem>(m_name, m_hint, EntryIcon());
    // A host's click is the double click, as such a host has none.
    m_item->SetOnActivate([this] { Activated(); });
    m_item->SetOnContextMenu([this](QPoint at) {
        if (TPopupMenu* menu = LiveMenu())
            menu->Menu()->popup(at);
    });
    m_item->SetMenu(LiveMenu());
    m_item->Register();
}

// Moves the entry to the host there is now: our StatusNotifierItem with a
// StatusNotifierItem host (registered again with a new watcher), our XEmbed
// icon otherwise. Each carries on with the picture the other showed last.
void TSysTray::Follow() {
    const TTrayHost& host = TTrayHost::Instance();
    const bool statusNotifier = host.StatusNotifier();
    if (statusNotifier && m_active == TTrayBackend::Toolkit) {
        if (m_watcher != host.Watcher()) {
            m_watcher = host.Watcher();
            if (m_item)
                m_item->Register();
        }
        return;
    }
    if (!statusNotifier && m_active == TTrayBackend::XEmbed)
        return;
    if (!statusNotifier) {
        {
            std::lock_guard lock(m_switch);
            m_active = TTrayBackend::XEmbed;
            m_uploaded.store(false, std::memory_order_relaxed);
            ApplyIcon();
        }
        ShowItem(false);
        m_xembed->SetVisible(m_visible);
        return;
    }
    {
        std::lock_guard lock(m_switch);
        // Pixels uploaded since the last SetIcon are newer than its sizes.
        if (m_uploaded.load(std::memory_order_relaxed))
            m_sizedIcon = QIcon();
        m_icon = Icon();
        m_uploaded.store(false, std::memory_order_relaxed);
        m_active = TTrayBackend::Toolkit;
    }
    m_xembed->SetVisible(false);
    m_watcher = host.Watcher();
    ShowItem(m_visible);
}

void TSysTray::SetIcon(const QImage& icon) {
    ++m_iconsGiven;
    // The desktop pays for every icon it is sent: pass on only a changed one.
    // Our own icon may show uploaded pixels instead; it sends nothing for
    // pixels it already shows.
    if (icon == m_icon && !icon.isNull() && m_active == TTrayBackend::Toolkit)
        return;
    // Cleared first: pixels uploaded meanwhile are what the entry shows.
    m_uploaded.store(false, std::memory_order_release);
    m_icon = icon;
    m_sizedIcon = QIcon();
    ApplyIcon();
}

void TSysTray::SetIcon(const QIcon& icon) {
    ++m_iconsGiven;
    m_uploaded.store(false, std::memory_order_release);
    const int size = TXEmbedIcon::Size;
    m_icon = icon.isNull() ? QImage() : icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
    m_sizedIcon = icon;
    ApplyIcon();
}

int TSysTray::XEmbedSide() const {
    // The icon may change hands on the interface thread (PlaceIcons).
    std::lock_guard lock(m_switch);
    return m_xembed ? m_xembed->Side() : TXEmbedIcon::Size;
}

QImage TSysTray::Icon() const {
    if (m_active != TTrayBackend::Toolkit && m_uploaded.load(std::memory_order_acquire))
        return IconImage(m_xembed->Pixels());
    return m_icon;
}

bool TSysTray::UploadIcon(const TIconPixels& pixels, const TSizedPixels* sized) {
    std::lock_guard lock(m_switch);
    if (!m_xembed || m_active == TTrayBackend::Toolkit)
        return false;
    m_xembed->SetIcon(pixels, sized);
    m_uploaded.store(true, std::memory_order_release);
    return true;
}

void TSysTray::ApplyIcon() {
    if (m_active != TTrayBackend::Toolkit) {
        QImage image = m_icon;
        if (image.isNull()) {
            QIcon fallback = QApplication::windowIcon();
            if (fallback.isNull())
                fallback = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
            image = fallback.pixmap(TXEmbedIcon::Size, TXEmbedIcon::Size).toImage();
        }
        if (image.size() != QSize(TXEmbedIcon::Size, TXEmbedIcon::Size))
            image = image.scaled(TXEmbedIcon::Size, TXEmbedIcon::Size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Centred on a see-through square, in 0xAARRGGBB.
        QImage square(TXEmbedIcon::Size, TXEmbedIcon::Size, QImage::Format_ARGB32);
        square.fill(Qt::transparent);
        {
            QPainter painter(&square);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage((TXEmbedIcon::Size - image.width()) / 2, (TXEmbedIcon::Size - image.height()) / 2,
                              image.convertToFormat(QImage::Format_ARGB32));
        }
        TXEmbedIcon::TPixels argb{};
        for (int y = 0; y < TXEmbedIcon::Size; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(square.constScanLine(y));
            std::copy(line, line + TXEmbedIcon::Size, argb.begin() + y * TXEmbedIcon::Size);
        }
        m_xembed->SetIcon(argb);
        return;
    }
    const QIcon icon = EntryIcon();
    if (m_tray)
        m_tray->setIcon(icon);
    if (m_item)
        m_item->SetIcon(icon);
}

QIcon TSysTray::EntryIcon() const {
    if (!m_icon.isNull())
        return m_sizedIcon.isNull() ? IconOfImages({m_icon}) : m_sizedIcon;
    QIcon fallback = QApplication::windowIcon();
    if (fallback.isNull())
        fallback = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    return fallback;
}

void TSysTray::SetName(const QString& name) {
    m_name = name.left(MaxHintLength);
}

void TSysTray::SetHint(const QString& hint) {
    const QString cut = hint.left(MaxHintLength);
    if (cut == m_hint)
        return;
    m_hint = cut;
    if (m_xembed)
        m_xembed->SetHint(m_hint);
    if (m_tray)
        m_tray->setToolTip(m_hint);
    if (m_item)
        m_item->SetToolTip(m_hint);
}

bool TSysTray::ToolkitCarries() const {
    std::lock_guard lock(m_switch);
    return m_active == TTrayBackend::Toolkit;
}

QString TSysTray::ShownHint() const {
    if (m_active != TTrayBackend::Toolkit)
        return m_xembed->Hint();
    if (m_tray)
        return m_tray->toolTip();
    return m_item ? m_item->ToolTipText() : m_hint;
}

void TSysTray::SetVisible(bool visible) {
    m_visible = visible;
    if (m_tray)
        m_tray->setVisible(visible);
    if (m_backend == TTrayBackend::Automatic)
        ShowItem(visible && m_active == TTrayBackend::Toolkit);
    if (m_xembed)
        m_xembed->SetVisible(visible && m_active != TTrayBackend::Toolkit);
}

bool TSysTray::HostThere() const {
    switch (m_backend) {
    case TTrayBackend::Toolkit: return QSystemTrayIcon::isSystemTrayAvailable();
    case TTrayBackend::XEmbed: return TXEmbedIcon::TrayPresent();
    case TTrayBackend::Automatic: break;
    }
    return TTrayHost::Instance().StatusNotifier() || TXEmbedIcon::TrayPresent();
}

void TSysTray::SetPopupMenu(TPopupMenu* menu) {
    m_menu = menu;
    m_menuWindow = menu ? menu->Menu() : nullptr;
    if (m_item)
        m_item->SetMenu(menu);
    if (m_tray)
        m_tray->setContextMenu(menu ? menu->Menu() : nullptr);
}

} // namespace platform
