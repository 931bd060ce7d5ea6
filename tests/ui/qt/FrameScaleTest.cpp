// The window's frames at the scale factor this run was started with (QT_SCALE_FACTOR; the
// build registers a run for each of 1, 1.25, 1.5 and 1.75): every group box, memo, edit and
// combo box drawn with all four edges. At fractional factors a widget's edges fall between
// device pixels: a line centred on an edge may land wholly outside the pixels the widget may
// paint, and what a child paints is rounded out over its parent's frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QImage>
#include <QAbstractItemView>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabWidget>

#include "ui/FormModel.h"
#include "ui/WindowDescription.h"
#include "ui/qt/FormView.h"

namespace {

using ui::qt::FormView;

// How much darker than the surface beside it a device pixel must be to count as a frame line.
constexpr int kContrast = 24;
// The share of samples along an edge that must find the line (corners and antialiasing aside).
constexpr double kWhole = 0.9;

enum class Side { Top, Right, Bottom, Left };
const char* Name(Side s) {
    switch (s) {
    case Side::Top: return "top";
    case Side::Right: return "right";
    case Side::Bottom: return "bottom";
    case Side::Left: return "left";
    }
    return "?";
}

// A grabbed window and the scale it was drawn at; positions are asked in the window's own
// (device-independent) pixels.
class Picture {
public:
    explicit Picture(const QPixmap& p) : image_(p.toImage()), ratio_(p.devicePixelRatio()) {}
    qreal ratio() const { return ratio_; }

    // The lightness of the device pixel under a window position.
    int lightness(qreal x, qreal y) const {
        const int px = std::clamp(static_cast<int>(std::floor(x * ratio_)), 0, image_.width() - 1);
        const int py = std::clamp(static_cast<int>(std::floor(y * ratio_)), 0, image_.height() - 1);
        return image_.pixelColor(px, py).lightness();
    }

    bool contains(qreal x, qreal y) const {
        return x >= 0 && y >= 0 && x * ratio_ < image_.width() && y * ratio_ < image_.height();
    }

    // Whether a line crosses the segment from a to b (window positions, a few pixels long): some
    // device pixel on the way markedly darker than the surface on either side of it, at `inside`
    // and `outside` (the lighter of the two, as text or a button may lie on one side; `outside`
    // counts only within the window).
    bool lineBetween(QPointF a, QPointF b, QPointF inside, QPointF outside) const {
        int reference = lightness(inside.x(), inside.y());
        if (contains(outside.x(), outside.y())) reference = std::max(reference, lightness(outside.x(), outside.y()));
        const int steps = static_cast<int>(std::ceil(QLineF(a, b).length() * ratio_)) * 2 + 1;
        for (int i = 0; i <= steps; ++i) {
            const QPointF p = a + (b - a) * (static_cast<qreal>(i) / steps);
            if (lightness(p.x(), p.y()) <= reference - kContrast) return true;
        }
        return false;
    }

private:
    QImage image_;
    qreal ratio_;
};

// One frame to look at: its rectangle in the window (the line runs along its outermost
// pixels) and, on top, the stretch a caption takes instead of the line.
struct Frame {
    std::string name;
    QRect rect;
    int captionEnd = 0;  // window x up to which the top edge is a caption's
};

// The share of points along one side where the line is found. Each point looks across the
// side, a pixel either way, against the surface a few pixels to either side.
double Drawn(const Picture& pic, const Frame& f, Side side) {
    constexpr qreal kCorner = 6;  // rounded corners and the ends of neighbouring lines
    constexpr qreal kBeside = 3;
    const QRect& r = f.rect;
    // The middles of the outermost pixel rows and columns.
    const qreal top = r.top() + 0.5, bottom = r.bottom() + 0.5, left = r.left() + 0.5, right = r.right() + 0.5;
    const bool across = side == Side::Top || side == Side::Bottom;
    qreal from = across ? r.left() + kCorner : r.top() + kCorner;
    const qreal to = across ? r.right() - kCorner : r.bottom() - kCorner;
    if (side == Side::Top) from = std::max(from, static_cast<qreal>(f.captionEnd) + 10);  // and the gap after it
    int found = 0, samples = 0;
    for (qreal t = from; t <= to; t += 2) {
        ++samples;
        bool line = false;
        switch (side) {
        case Side::Top: line = pic.lineBetween({t, top - 1}, {t, top + 1}, {t, top + kBeside}, {t, top - kBeside}); break;
        case Side::Bottom:
            line = pic.lineBetween({t, bottom - 1}, {t, bottom + 1}, {t, bottom - kBeside}, {t, bottom + kBeside});
            break;
        case Side::Left: line = pic.lineBetween({left - 1, t}, {left + 1, t}, {left + kBeside, t}, {left - kBeside, t}); break;
        case Side::Right: line = pic.lineBetween({right - 1, t}, {right + 1, t}, {right - kBeside, t}, {right + kBeside, t}); break;
        }
        found += line;
    }
    return samples == 0 ? 0 : static_cast<double>(found) / samples;
}

// The framed controls shown on the window as it is now.
std::vector<Frame> ShownFrames(FormView& view) {
    std::vector<Frame> frames;
    for (const ui::ControlDescription& d : ui::WindowDescription()) {
        QWidget* w = view.widget(d.name);
        if (!w || !w->isVisible()) continue;
        const QPoint at = w->mapTo(&view, QPoint(0, 0));
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            // Where the style draws the frame and the caption, from the style itself.
            QStyleOptionGroupBox opt;
            opt.initFrom(group);
            opt.text = group->title();
            opt.lineWidth = 1;
            opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            opt.textAlignment = group->alignment();
            const QRect frame = group->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, group);
            const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
            frames.push_back({d.name, frame.translated(at), label.translated(at).right()});
        } else if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QLineEdit*>(w) ||
                   qobject_cast<QComboBox*>(w)) {
            frames.push_back({d.name, QRect(at, w->size())});
        }
    }
    return frames;
}

TEST(FramesAtScale, EveryFramedControlHasAllFourEdges) {
    const QByteArray asked = qgetenv("QT_SCALE_FACTOR");
    ASSERT_FALSE(asked.isEmpty()) << "run with QT_SCALE_FACTOR set";
    ui::FormModel model;
    FormView view(model);
    view.show();
    auto* tabs = qobject_cast<QTabWidget*>(view.widget("pcPass"));
    ASSERT_NE(tabs, nullptr);
    std::set<std::string> seen;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        const Picture pic(view.grab());
        // The run really draws at the factor asked for, else it would prove nothing.
        ASSERT_DOUBLE_EQ(pic.ratio(), asked.toDouble());
        for (const Frame& f : ShownFrames(view)) {
            seen.insert(f.name);
            std::ostringstream missing;
            for (Side side : {Side::Top, Side::Right, Side::Bottom, Side::Left}) {
                const double drawn = Drawn(pic, f, side);
                if (drawn < kWhole) missing << " " << Name(side) << " (" << std::lround(drawn * 100) << "% drawn)";
            }
            EXPECT_EQ(missing.str(), "") << f.name << " at scale " << asked.constData() << " misses its edges:" << missing.str();
        }
    }
    // Thirteen groups, the two memos, the five edits and the four combo boxes.
    EXPECT_EQ(seen.size(), 24u);
}

}  // namespace
