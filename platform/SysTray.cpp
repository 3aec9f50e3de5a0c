#include "platform/SysTray.h"

#include "platform/Dialogs.h"
#include "platform/Menus.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QStyle>
#include <QSystemTrayIcon>

namespace platform {

namespace {
constexpr int MaxHintLength = 63;
}

int TImageList::AddMasked(const TBitmap& bitmap, TColor maskColor) {
    QImage image(Size, Size, QImage::Format_ARGB32);
    for (int y = 0; y < Size; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < Size; ++x) {
            const TColor color = bitmap.GetPixel(x, y);
            line[x] = color == maskColor
                          ? qRgba(0, 0, 0, 0)
                          : qRgba(common::RedOf(color), common::GreenOf(color), common::BlueOf(color), 255);
        }
    }
    m_images.push_back(std::move(image));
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

TSysTray::TSysTray(QString hint) : m_tray(std::make_unique<QSystemTrayIcon>()) {
    SetHint(hint);
    QObject::connect(m_tray.get(), &QSystemTrayIcon::activated, m_tray.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::DoubleClick && m_onDblClick)
                             Guarded(m_onDblClick);
                     });
    ApplyIcon();
}

TSysTray::~TSysTray() {
    m_tray->hide();
}

void TSysTray::SetIcon(const QImage& icon) {
    // The desktop pays for every icon it is sent: pass on only a changed one.
    if (icon == m_icon && !icon.isNull())
        return;
    m_icon = icon;
    ApplyIcon();
}

void TSysTray::ApplyIcon() {
    if (m_icon.isNull()) {
        QIcon fallback = QApplication::windowIcon();
        if (fallback.isNull())
            fallback = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
        m_tray->setIcon(fallback);
    } else {
        m_tray->setIcon(QIcon(QPixmap::fromImage(m_icon)));
    }
}

void TSysTray::SetHint(const QString& hint) {
    const QString cut = hint.left(MaxHintLength);
    if (cut == m_hint)
        return;
    m_hint = cut;
    m_tray->setToolTip(m_hint);
}

void TSysTray::SetVisible(bool visible) {
    m_visible = visible;
    m_tray->setVisible(visible);
}

void TSysTray::SetPopupMenu(TPopupMenu* menu) {
    m_tray->setContextMenu(menu ? menu->Menu() : nullptr);
}

} // namespace platform
