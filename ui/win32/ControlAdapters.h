// One adapter per control kind: it makes the control's system window at its designed bounds,
// turns the notifications the window sends into model calls, and mirrors the model's state
// onto it without echo.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/ViewAdapter.h"
#include "ui/WindowDescription.h"
#include "ui/toolkit/Controls.h"
#include "ui/win32/Fonts.h"
#include "ui/win32/KeyInput.h"
#include "ui/win32/Win32Ui.h"

namespace ui::win32 {

class ControlAdapter;

// What the adapters share with the view that holds them.
struct AdapterContext {
    HWND window = nullptr;                  // the main window (the timer's owner)
    Entry entry;                            // the outermost entry into the model
    Entry tick;                             // the entry for a timer tick: held at most once
    std::function<void()> syncRadios;       // mirrors every radio button again
    Fonts* fonts = nullptr;
    // A window of the view's own class: the page of a tab, a group's inside. It passes its
    // controls' notifications on to the view.
    std::function<HWND(HWND parent, int id)> makeContainer;
    std::map<std::string, ControlAdapter*>* byName = nullptr;
};

// The window identifier of a control: its row in the window description, from 1000 on; a
// labelled edit's caption and a group's frame are 1000 further each.
int ControlId(const std::string& name);
inline constexpr int kCaptionIdOffset = 1000;
inline constexpr int kFrameIdOffset = 2000;

// The system's part of an adapter: the windows showing the control and their notifications.
class ControlAdapter : public ViewAdapter {
public:
    using ViewAdapter::ViewAdapter;

    // The window at the control's bounds; null for the timer.
    virtual HWND hwnd() const = 0;
    // Where the control's children go: the page of a tab sheet, the inside of a group.
    virtual HWND container() const { return hwnd(); }
    // The window that shows the control's text (a group's frame); the tab's text is the tab
    // control's.
    virtual HWND textWindow() const { return hwnd(); }
    virtual HWND caption() const { return nullptr; }

    // Mirrors the model's state; whatever the system reports back meanwhile is not input.
    void sync() final;
    // Puts the window at its designed bounds at this scale, in its font.
    virtual void place(const Scale&) {}

    // Notifications from the control's window, through its parent.
    virtual void command(UINT) {}
    virtual void scroll(UINT) {}
    virtual void notify(const NMHDR&) {}
    // WM_DRAWITEM for a window the control draws itself; false when it draws none.
    virtual bool draw(const DRAWITEMSTRUCT&) { return false; }
    // The brush for WM_CTLCOLOR* from one of the control's windows; null for the system's.
    virtual HBRUSH color(HWND, HDC) { return nullptr; }
    // WM_TIMER for the main window, with the timer's identifier.
    virtual void timer(UINT_PTR) {}

protected:
    virtual void mirror() = 0;
    bool syncing() const { return syncing_; }

private:
    bool syncing_ = false;
};

// The adapter for a control of the description, its window made inside parent.
std::unique_ptr<ControlAdapter> MakeAdapter(const ControlDescription& d, tk::Control& control, HWND parent,
                                            const AdapterContext& context);
// The window itself: its caption.
std::unique_ptr<ControlAdapter> MakeFormAdapter(tk::Form& form, HWND window);

}  // namespace ui::win32
