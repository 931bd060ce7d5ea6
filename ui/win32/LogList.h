// The window's log: the system's list box, drawn by us and holding no data of its own
// (LBS_NODATA), one text line a row. A row is drawn from our copy of the lines when it comes into
// sight, so a line costs its bytes and an offset however long the log has run, and adding one
// costs the same at any length. The copy is the list's own because the window may paint while
// a handler off its thread changes the memo it shows.
//
// What a person does with a log works as in a read-only text field: select whole lines with the
// mouse and keys, copy them (Ctrl+C, Ctrl+A, the context menu). Its window text is its lines,
// each ended by CR LF but the last, as the text field gave it to programs that read it. Screen
// readers hear it by its name and each row by its line (LogAccessible).
#pragma once

#include <cstddef>
#include <string>

#include "ui/toolkit/LineBuffer.h"
#include "ui/win32/Win32Ui.h"

namespace ui::win32 {

class LogAccessible;

class LogList {
public:
    // accessibleName: what a screen reader calls the list.
    LogList(HWND parent, int id, DWORD style, std::string accessibleName);
    ~LogList();
    LogList(const LogList&) = delete;
    LogList& operator=(const LogList&) = delete;

    HWND hwnd() const { return w_; }
    const tk::LineBuffer& lines() const { return lines_; }

    // Appends lines[from...]. At the end (or scrolled back to it) the list follows its newest
    // line; scrolled up, it stays where it is.
    void append(const tk::LineBuffer& lines, size_t from);
    // Scrolled up, the same lines stay in sight when older ones go above them.
    void dropOldest(size_t count);
    void reset(const tk::LineBuffer& lines);
    // The rows as high as a line of the list's font; after each WM_SETFONT.
    void fitRowsToFont();

    // WM_DRAWITEM for the list, from its parent.
    void draw(const DRAWITEMSTRUCT& item) const;

    // Every line, and the selected ones in their order, each but the last ended by CR LF.
    std::wstring text() const;
    std::wstring selectedText() const;
    void copy() const;
    void selectAll();

private:
    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR self);
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
    void showMenu(LPARAM at);
    void settle();
    int count() const;
    bool showsEnd() const;

    HWND w_;
    std::string accessibleName_;
    LogAccessible* accessible_ = nullptr;  // made when first asked for, held while the list lives
    tk::LineBuffer lines_;
    bool quiet_ = false;   // rows came unseen; the list is shown again when the window serves it
    bool follow_ = false;  // and then scrolled to its newest row
};

}  // namespace ui::win32
