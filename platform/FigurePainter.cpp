#include "platform/FigurePainter.h"

#include "common/TickCode.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace platform {

namespace {

// One line as drawText lays it out for a centred text: left aligned in a
// line of unbounded width (the centring is done afterwards), trailing spaces
// counted in its advance.
QTextLine LayOutLine(QTextLayout& layout) {
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(0x01000000);
    layout.endLayout();
    return line;
}

} // namespace

// What drawText does with one line centred in a box, taken apart: the text
// is shaped (advances rounded to whole pixels by a hinted font, kerning
// applied between neighbours), the line is ascent + descent high and starts
// at the box's top plus half the room left over, and it starts across at
// the box's left plus half the room left by the whole advance (trailing
// spaces included). Here the advances come from shaping each character and
// each pair once; the glyphs from laying out all characters once.
TFigurePainter::TFigurePainter(const QFont& font) : m_font(font) {
    QTextLayout layout(QString::fromUtf16(Chars, CharCount), font);
    const QTextLine line = LayOutLine(layout);
    if (!line.isValid())
        return;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // One run from one font, a glyph per character: no fallback font for
    // any of them and no ligature.
    if (runs.size() != 1 || runs[0].glyphIndexes().size() != CharCount)
        return;
    const QList<quint32> glyphs = runs[0].glyphIndexes();
    for (int i = 0; i < CharCount; ++i) {
        if (glyphs[i] == 0) // the font's "missing" glyph
            return;
        m_glyphs[i] = glyphs[i];
    }
    m_raw = runs[0].rawFont();
    m_ascent = line.ascent();
    m_height = line.ascent() + line.descent();

    const QFontMetricsF metrics(font);
    for (int a = 0; a < CharCount; ++a)
        m_advance[a] = metrics.horizontalAdvance(QString(QChar(Chars[a])));
    QString pair(2, QChar());
    for (int a = 0; a < CharCount; ++a) {
        for (int b = 0; b < CharCount; ++b) {
            pair[0] = QChar(Chars[a]);
            pair[1] = QChar(Chars[b]);
            m_step[a][b] = metrics.horizontalAdvance(pair) - m_advance[b];
        }
    }
    m_run.setRawFont(m_raw);
    m_valid = m_raw.isValid();
}

QUELLIX_SHOWN_CODE int TFigurePainter::CharIndex(char16_t c) {
    for (int i = 0; i < CharCount; ++i) {
        if (Chars[i] == c)
            return i;
    }
    return -1;
}

QUELLIX_SHOWN_CODE bool TFigurePainter::Measure(const QString& text, const QRect& box, qreal& width) {
    const qsizetype length = text.size();
    if (!m_valid || length == 0 || length > MaxLength)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        const int index = CharIndex(text[i].unicode());
        if (index < 0)
            return false;
        m_indexes[i] = static_cast<std::int8_t>(index);
    }
    width = m_advance[m_indexes[length - 1]];
    for (qsizetype i = 0; i + 1 < length; ++i)
        width += m_step[m_indexes[i]][m_indexes[i + 1]];
    // drawText clips a text that does not fit to the box; only drawText
    // draws that.
    return width <= box.width() && m_height <= box.height();
}

QUELLIX_SHOWN_CODE void TFigurePainter::DrawGlyphs(QPainter& painter, const QRect& box, int length, qreal width) {
    qreal x = box.x() + (box.width() - width) / 2;
    const qreal baseline = box.y() + (box.height() - m_height) / 2 + m_ascent;
    for (int i = 0; i < length; ++i) {
        const int index = m_indexes[i];
        m_runGlyphs[i] = m_glyphs[index];
        m_runPositions[i] = QPointF(x, baseline);
        if (i + 1 < length)
            x += m_step[index][m_indexes[i + 1]];
    }
    int drawn = 0;
    if (Stampable(painter)) {
        // One glyph at a time, in order, as the glyph run blends them.
        for (; drawn < length; ++drawn) {
            if (!DrawStamp(painter, m_indexes[drawn], m_runPositions[drawn], m_raw, m_runGlyphs[drawn]))
                break;
        }
    }
    m_lastStamped = drawn == length;
    if (drawn == length)
        return;
    m_run.setRawData(m_runGlyphs.data() + drawn, m_runPositions.data() + drawn, length - drawn);
    painter.drawGlyphRun(QPointF(0, 0), m_run);
}

QUELLIX_SHOWN_CODE bool TFigurePainter::Stampable(const QPainter& painter) const {
    if (m_stampsRefused || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.opacity() != 1.0 || painter.hasClipping())
        return false;
    const QPen& pen = painter.pen();
    if (pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern)
        return false;
    const QTransform& transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy()))
        return false;
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine && engine->type() == QPaintEngine::Raster ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || device->devicePixelRatio() != 1)
        return false;
    const QImage::Format format = static_cast<const QImage*>(device)->format();
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

QUELLIX_SHOWN_CODE bool TFigurePainter::DrawStamp(QPainter& painter, int key, QPointF origin, const QRawFont& font,
                                                  quint32 glyph) {
    TStamp wanted;
    const qreal wholeX = std::floor(origin.x());
    const qreal wholeY = std::floor(origin.y());
    wanted.Key = key;
    wanted.FractionX = origin.x() - wholeX;
    wanted.FractionY = origin.y() - wholeY;
    wanted.Color = painter.pen().color().rgba();
    wanted.Hints = static_cast<int>(painter.renderHints());
    // The stamps of one glyph: one per colour and place within a pixel it
    // was drawn at, seldom more than two.
    const std::size_t slot = key >= 0 ? static_cast<std::size_t>(key) : CharCount + static_cast<std::size_t>(-1 - key);
    const TStamp* stamp = nullptr;
    if (slot < m_stamps.size()) {
        for (const TStamp& kept : m_stamps[slot]) {
            if (kept.FractionX == wanted.FractionX && kept.FractionY == wanted.FractionY &&
                kept.Color == wanted.Color && kept.Hints == wanted.Hints) {
                stamp = &kept;
                break;
            }
        }
    }
    if (!stamp)
        stamp = MakeStamp(painter, wanted, slot, font, glyph);
    if (!stamp)
        return false;
    const QPoint corner(static_cast<int>(wholeX) + stamp->Corner.x(), static_cast<int>(wholeY) + stamp->Corner.y());
    painter.drawImage(corner, stamp->Image);
    return true;
}

const TFigurePainter::TStamp* TFigurePainter::MakeStamp(const QPainter& painter, const TStamp& key, std::size_t slot,
                                                        const QRawFont& font, quint32 glyph) {
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(0, 0)});
    // Room around the outline: antialiasing and hinting reach past it.
    const QRectF ink = run.boundingRect();
    const int left = static_cast<int>(std::floor(ink.left())) - 2;
    const int top = static_cast<int>(std::floor(ink.top())) - 2;
    const QSize size(static_cast<int>(std::ceil(ink.right())) + 3 - left,
                     static_cast<int>(std::ceil(ink.bottom())) + 3 - top);
    const QPointF at(key.FractionX - left, key.FractionY - top);
    const auto drawRun = [&](QImage& image) {
        QPainter glyphs(&image);
        glyphs.setRenderHints(painter.renderHints());
        glyphs.setPen(painter.pen());
        glyphs.drawGlyphRun(at, run);
    };
    TStamp stamp = key;
    stamp.Corner = QPoint(left, top);
    stamp.Image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    stamp.Image.fill(Qt::transparent);
    drawRun(stamp.Image);
    // Over dark, light and middling backgrounds, in the painter's format, the
    // stamp must give what the glyphs give: a blend that is not a plain
    // mix of the coverage (gamma-corrected, or per colour channel) fails.
    const QImage::Format format = static_cast<const QImage*>(painter.paintEngine()->paintDevice())->format();
    for (const QRgb background : {0xFF000000u, 0xFFFFFFFFu, 0xFF808080u, 0xFFE1B486u, 0xFF2050C0u}) {
        QImage glyphs(size, format);
        glyphs.fill(background);
        QImage stamped = glyphs;
        drawRun(glyphs);
        QPainter(&stamped).drawImage(QPoint(0, 0), stamp.Image, stamp.Image.rect());
        if (glyphs != stamped) {
            m_stampsRefused = true;
            m_stamps.clear();
            m_stampCount = 0;
            return nullptr;
        }
    }
    if (m_stampCount >= MaxStamps) {
        m_stamps.clear();
        m_stampCount = 0;
    }
    if (m_stamps.size() <= slot)
        m_stamps.resize(slot + 1);
    ++m_stampCount;
    m_stamps[slot].push_back(std::move(stamp));
    return &m_stamps[slot].back();
}

bool TFigurePainter::LayOut(const QString& text, QSize size) {
    m_laidText = text;
    m_laidSize = size;
    m_laidRuns.clear();
    m_laidGlyphs.clear();
    m_laidPositions.clear();
    // The laid-out text's glyphs are another text's now.
    for (std::size_t slot = CharCount; slot < m_stamps.size(); ++slot) {
        m_stampCount -= m_stamps[slot].size();
        m_stamps[slot].clear();
    }
    if (text.isEmpty())
        return false;
    // Tabs, line breaks and the like are drawText's.
    for (const QChar c : text) {
        if (!c.isPrint())
            return false;
    }
    QTextLayout layout(text, m_font);
    const QTextLine line = LayOutLine(layout);
    if (!line.isValid() || line.naturalTextWidth() > size.width() || line.height() > size.height())
        return false;
    m_laidRuns = layout.glyphRuns();
    if (m_laidRuns.size() == 1) {
        m_laidGlyphs = m_laidRuns[0].glyphIndexes();
        m_laidPositions = m_laidRuns[0].positions();
        m_laidSingle.setRawFont(m_laidRuns[0].rawFont());
    }
    m_laidOffset = QPointF((size.width() - line.horizontalAdvance()) / 2, (size.height() - line.height()) / 2);
    return true;
}

QUELLIX_SHOWN_CODE void TFigurePainter::Draw(QPainter& painter, const QRect& box, const QString& text) {
    qreal width = 0;
    // Right to left, drawText orders the characters otherwise. The figures'
    // characters have no direction of their own, so a painter that takes the
    // direction from the text (one on an image) puts them left to right.
    const Qt::LayoutDirection direction = painter.layoutDirection();
    if (direction == Qt::RightToLeft) {
        m_lastWay = TWay::DrawText;
    } else if (Measure(text, box, width)) {
        m_lastWay = TWay::Glyphs;
        DrawGlyphs(painter, box, static_cast<int>(text.size()), width);
        return;
    } else if (direction == Qt::LayoutDirectionAuto && text.isRightToLeft()) {
        m_lastWay = TWay::DrawText;
    } else if (text == m_laidText && box.size() == m_laidSize) {
        m_lastWay = m_laidRuns.isEmpty() ? TWay::DrawText : TWay::LaidOut;
    } else if (text == m_lastText && box.size() == m_lastSize) {
        // Drawn again unchanged: worth laying out once. A text that changes
        // on every paint is left to drawText.
        m_lastWay = LayOut(text, box.size()) ? TWay::LaidOut : TWay::DrawText;
    } else {
        m_lastWay = TWay::DrawText;
    }
    m_lastText = text;
    m_lastSize = box.size();
    if (m_lastWay == TWay::LaidOut) {
        const QPointF origin = box.topLeft() + m_laidOffset;
        // A text of one face goes as a stamp per glyph (the glyphs of one
        // stamp would be blended over each other first, which rounds
        // otherwise).
        qsizetype drawn = 0;
        const qsizetype count = m_laidGlyphs.size();
        if (m_laidRuns.size() == 1 && Stampable(painter)) {
            const QRawFont& font = m_laidSingle.rawFont();
            for (; drawn < count; ++drawn) {
                if (!DrawStamp(painter, -1 - static_cast<int>(drawn), origin + m_laidPositions[drawn], font,
                               m_laidGlyphs[drawn]))
                    break;
            }
        }
        m_lastStamped = m_laidRuns.size() == 1 && drawn == count;
        if (m_lastStamped)
            return;
        if (drawn > 0) {
            m_laidSingle.setRawData(m_laidGlyphs.constData() + drawn, m_laidPositions.constData() + drawn,
                                    static_cast<int>(count - drawn));
            painter.drawGlyphRun(origin, m_laidSingle);
            return;
        }
        for (const QGlyphRun& run : m_laidRuns)
            painter.drawGlyphRun(origin, run);
        return;
    }
    m_lastStamped = false;
    painter.setFont(m_font);
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace platform
