#include "FrameOnTop.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

namespace ui::qt {

namespace {

class FrameOnTop : public QWidget {
public:
    explicit FrameOnTop(QFrame& framed) : QWidget(&framed), framed_(framed) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(framed.rect());
        framed.installEventFilter(this);
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &framed_) {
            if (event->type() == QEvent::Resize) setGeometry(framed_.rect());
            // A child added later (a scroll bar, say) would be stacked above.
            if (event->type() == QEvent::ChildAdded) raise();
        }
        return false;
    }

    // The frame as the widget draws it itself, from the same style and options, but with its
    // one-pixel lines moved half a pixel in: the style centres them on the widget's edge, so at
    // a fractional factor half of each falls outside the device pixels the widget may paint,
    // and where the whole device pixel lies outside, the line is lost.
    void paintEvent(QPaintEvent*) override {
        QStyleOptionFrame opt;
        opt.initFrom(&framed_);
        opt.rect = rect();
        opt.frameShape = framed_.frameShape();
        opt.lineWidth = framed_.lineWidth();
        opt.midLineWidth = framed_.midLineWidth();
        if (framed_.frameShadow() == QFrame::Sunken) opt.state |= QStyle::State_Sunken;
        else if (framed_.frameShadow() == QFrame::Raised) opt.state |= QStyle::State_Raised;
        QPainter p(this);
        p.translate(0.5, 0.5);
        framed_.style()->drawPrimitive(QStyle::PE_Frame, &opt, &p, &framed_);
    }

private:
    QFrame& framed_;
};

}  // namespace

void KeepFrameOnTop(QFrame& framed) { new FrameOnTop(framed); }

}  // namespace ui::qt
