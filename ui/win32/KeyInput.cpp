/*
 * Subclasses an edit so each WM_CHAR becomes a pressKey call on its model edit, made through the
 * view's entry. The outcome then decides whether the edit handles the character itself, drops it,
 * or only moves its cursor.
 */
#include "KeyInput.h"

namespace ui::win32 {

namespace {

constexpr UINT_PTR kSubclassId = 0x5050;

struct Typing {
    tk::LabeledEdit& model;
    Entry entry;
};

LRESULT CALLBACK EditProc(HWND edit, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* typing = reinterpret_cast<Typing*>(data);
    // The Typing record lives as long as the subclass and is freed here, when the edit is
    // destroyed.
    if (msg == WM_NCDESTROY) {
        ::RemoveWindowSubclass(edit, EditProc, kSubclassId);
        delete typing;
        return ::DefSubclassProc(edit, msg, wp, lp);
    }
    if (msg != WM_CHAR) return ::DefSubclassProc(edit, msg, wp, lp);

    DWORD start = 0, end = 0;
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The model takes (start, length): a selection from 3 to 7 gives {3, 4}.
    const tk::Selection selection{static_cast<int>(start), static_cast<int>(end - start)};
    tk::KeyResult result;
    tk::LabeledEdit& model = typing->model;
    // A false entry means an error ended the call, and the character is dropped.
    if (!typing->entry([&] { result = model.pressKey(StrokeForChar(wp), selection); })) return 0;
    switch (result.outcome) {
    case tk::KeyOutcome::NotOffered:
    case tk::KeyOutcome::EditorAction: return ::DefSubclassProc(edit, msg, wp, lp);
    case tk::KeyOutcome::Discarded: return 0;
    case tk::KeyOutcome::Typed: break;
    }
    // The model's text is on the edit already; the cursor goes where the typing left it,
    // unless a change handler put another text in its place.
    if (model.text() == result.text) ::SendMessageW(edit, EM_SETSEL, result.cursor, result.cursor);
    return 0;
}

}  // namespace

tk::KeyStroke StrokeForChar(WPARAM ch) { return tk::KeyStroke::ForChar(static_cast<char16_t>(ch)); }

void ForwardTyping(HWND edit, tk::LabeledEdit& model, Entry entry) {
    auto* typing = new Typing{model, std::move(entry)};
    // If the subclass fails, nothing else would free the record.
    if (!::SetWindowSubclass(edit, EditProc, kSubclassId, reinterpret_cast<DWORD_PTR>(typing))) delete typing;
}

}  // namespace ui::win32
