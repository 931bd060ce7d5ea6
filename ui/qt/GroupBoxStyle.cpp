/*
 * Changes only group boxes, through a proxy over Fusion: subControlRect lowers the frame below the
 * top and puts the caption at its left, and drawComplexControl strokes a rounded one-pixel frame
 * clipped around the caption, then draws the caption. One instance is made and parented to the
 * application.
 */
#include "GroupBoxStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>

namespace ui::qt {

namespace {

// The frame's top line lies this far below the box's top; the caption is centred on it.
constexpr int kFrameTop = 6;
// The caption's left edge from the box's; the line stops a little short of it on both sides.
constexpr int kCaptionLeft = 10;
// Clear pixels on each side of the caption where the frame line is cut away.
constexpr int kCaptionGap = 3;
constexpr qreal kCornerRadius = 2;

class FramedGroupStyle : public QProxyStyle {
public:
    FramedGroupStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // For a box at (0,0,200,100): frame (0,6,200,94), contents (1,7,198,92), and the caption at x
    // 10, y 0, as wide as its text and one font height tall. With no text the label rect is empty,
    // so nothing is clipped or drawn.
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* widget) const override {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
        if (cc != CC_GroupBox || !box) return QProxyStyle::subControlRect(cc, opt, sc, widget);
        const QRect frame = box->rect.adjusted(0, kFrameTop, 0, 0);
        switch (sc) {
        case SC_GroupBoxFrame: return frame;
        case SC_GroupBoxContents: return frame.adjusted(1, 1, -1, -1);
        case SC_GroupBoxLabel: {
            if (box->text.isEmpty()) return {};
            return {box->rect.left() + kCaptionLeft, box->rect.top(), box->fontMetrics.horizontalAdvance(box->text),
                    box->fontMetrics.height()};
        }
        default: return QProxyStyle::subControlRect(cc, opt, sc, widget);
        }
    }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* widget) const override {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
        if (cc != CC_GroupBox || !box) {
            QProxyStyle::drawComplexControl(cc, opt, p, widget);
            return;
        }
        const QRect frame = subControlRect(cc, opt, SC_GroupBoxFrame, widget);
        const QRect caption = subControlRect(cc, opt, SC_GroupBoxLabel, widget);
        p->save();
        if (!caption.isEmpty())
            p->setClipRegion(QRegion(box->rect).subtracted(caption.adjusted(-kCaptionGap, 0, kCaptionGap, 0)));
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath line;
        // The half-pixel inset puts the one-pixel pen exactly on whole pixels instead of smearing
        // it over two.
        line.addRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
        p->strokePath(line, QPen(box->palette.color(QPalette::Mid), 1));
        p->restore();
        if (!caption.isEmpty())
            drawItemText(p, caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, box->palette,
                         box->state & State_Enabled, box->text, QPalette::WindowText);
    }
};

}  // namespace

QStyle* GroupBoxStyle() {
    // QPointer resets to null if the application deletes the style, so a later call makes a new
    // one.
    static QPointer<QStyle> style;
    if (!style) {
        style = new FramedGroupStyle;
        style->setParent(qApp);
    }
    return style;
}

}  // namespace ui::qt
