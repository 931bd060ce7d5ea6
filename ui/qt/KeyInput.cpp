/*
 * Translates Qt key events into the toolkit's key strokes and, through an event filter on a line
 * edit, gives the labelled edit's model the first say on each key press and each input-method
 * commit, through the entry it is given. ForwardTyping installs the filter, which is parented to
 * the widget and so is deleted with it.
 */
#include "KeyInput.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

namespace ui::qt {

// Named keys return early with no text or letter. Any other key carries its text, and A to Z carry
// the letter from the key code whatever the shift state: Ctrl+C gives letter 'C', ctrl true,
// Character. A key with neither letter nor text is Other.
tk::KeyStroke ToKeyStroke(const QKeyEvent& event) {
    tk::KeyStroke k;
    const int key = event.key();
    k.ctrl = event.modifiers() & Qt::ControlModifier;
    k.alt = event.modifiers() & Qt::AltModifier;
    switch (key) {
    case Qt::Key_Backspace: k.key = tk::Key::Backspace; return k;
    case Qt::Key_Return:
    case Qt::Key_Enter: k.key = tk::Key::Enter; return k;
    case Qt::Key_Escape: k.key = tk::Key::Escape; return k;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: k.key = tk::Key::Tab; return k;
    case Qt::Key_Delete: k.key = tk::Key::Delete; return k;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: k.key = tk::Key::Navigation; return k;
    default: break;
    }
    k.text = event.text().toStdU16String();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) k.letter = static_cast<char>('A' + (key - Qt::Key_A));
    k.key = k.letter || !k.text.empty() ? tk::Key::Character : tk::Key::Other;
    return k;
}

namespace {

class TypingFilter : public QObject {
public:
    TypingFilter(QLineEdit& widget, tk::LabeledEdit& model, Entry entry)
        : QObject(&widget), widget_(widget), model_(model), entry_(std::move(entry)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == QEvent::KeyPress) return keyPress(*static_cast<QKeyEvent*>(event));
        if (watched == &widget_ && event->type() == QEvent::InputMethod)
            inputMethod(*static_cast<QInputMethodEvent*>(event));
        return false;
    }

private:
    // true: the key was dealt with here and the line edit never sees it.
    bool keyPress(const QKeyEvent& event) {
        const tk::KeyStroke stroke = ToKeyStroke(event);
        const tk::Selection selection = widget_.hasSelectedText()
                                            ? tk::Selection{widget_.selectionStart(), widget_.selectionLength()}
                                            : tk::Selection{widget_.cursorPosition(), 0};
        tk::KeyResult result;
        // When the entry reports failure, the key is swallowed and the line edit never acts on it.
        if (!entry_([&] { result = model_.pressKey(stroke, selection); })) return true;
        switch (result.outcome) {
        // These are left to QLineEdit to handle itself.
        case tk::KeyOutcome::NotOffered:
        case tk::KeyOutcome::EditorAction: return false;
        case tk::KeyOutcome::Discarded: return true;
        case tk::KeyOutcome::Typed: break;
        }
        // The model's text is already on the widget; the cursor goes where the typing left it,
        // unless a change handler put another text in its place.
        if (model_.text() == result.text) widget_.setCursorPosition(result.cursor);
        return true;
    }

    // Text committed by an input method is typed text too; the line edit inserts what is left.
    void inputMethod(QInputMethodEvent& event) {
        // An event with no commit string only changes the preedit, which the model does not see.
        if (event.commitString().isEmpty()) return;
        const std::u16string typed = event.commitString().toStdU16String();
        std::u16string left;
        // When the entry fails, nothing of the commit is inserted.
        if (!entry_([&] { left = model_.filterText(typed); })) left.clear();
        // The replacement range is kept, so only the committed text is changed.
        if (left != typed)
            event.setCommitString(QString::fromStdU16String(left), event.replacementStart(), event.replacementLength());
    }

    QLineEdit& widget_;
    tk::LabeledEdit& model_;
    Entry entry_;
};

}  // namespace

// The filter gets the entry's own copy, so entry stays valid for as long as the widget does.
void ForwardTyping(QLineEdit& widget, tk::LabeledEdit& model, Entry entry) {
    widget.installEventFilter(new TypingFilter(widget, model, std::move(entry)));
}

}  // namespace ui::qt
