#include "platform/LinkLabel.h"

#include "platform/Bitmap.h"

#include <QDesktopServices>
#include <QMouseEvent>

namespace platform {
namespace {

LinkOpener& Opener() {
    static LinkOpener opener;
    return opener;
}

} // namespace

bool OpenLink(const QUrl& link) {
    const QString scheme = link.scheme();
    if (!link.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return false;
    if (Opener())
        return Opener()(link);
    return QDesktopServices::openUrl(link);
}

void SetLinkOpener(LinkOpener opener) {
    Opener() = std::move(opener);
}

TLinkLabel::TLinkLabel(QWidget* parent, QRect bounds, const QString& caption, const QFont& font, TColor color,
                       TColor hotColor)
    : QLabel(caption, parent), m_color(color), m_hotColor(hotColor) {
    setGeometry(bounds);
    setFont(font);
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    SetHot(false);
}

bool TLinkLabel::Click() const {
    return !m_link.isEmpty() && OpenLink(m_link);
}

void TLinkLabel::SetHot(bool hot) {
    m_hot = hot;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ToQColor(hot ? m_hotColor : m_color));
    setPalette(pal);
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
    SetHot(true);
    QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
    SetHot(false);
    QLabel::leaveEvent(event);
}

// The press is taken, so that its release comes back here.
void TLinkLabel::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

// Only a release that ends this label's own press clicks: a press that
// someone else took (to move the window, say) ends in no click.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool pressed = m_pressed;
    m_pressed = false;
    if (pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Click();
}

} // namespace platform
