// The window's place in the desktop session: the menu entry and icon it belongs to, and
// ending with the session or from the terminal (SIGTERM, SIGINT, SIGHUP) the way a click on
// the window's close box does, so FormClose runs and Config.ini keeps the choices.
#pragma once

#include <functional>

#include <QIcon>

namespace ui::qt {

class FormView;

// Names the desktop entry (Wayland's app id, the task bar's grouping). Call once after the
// QApplication is made.
void TakeDesktopIdentity();

// Gives every window the program's icon, windows already shown included. Looking the icon up in
// the theme and making its pixmaps for the window take longer than building the whole window,
// so pp_conf shows its window first and calls this in the event loop's first turn.
void GiveWindowsTheIcon();

// The icon theme's pp_conf icon, else the package's own drawn at the usual sizes.
QIcon WindowIcon();

// Catches SIGTERM, SIGINT and SIGHUP from here on (a signal ignored at start, as under nohup,
// stays ignored); the handler only notes the signal. Call first thing in main, so a signal
// that comes while the window is being built ends the program through its close as well.
// A second signal ends the program at once, should the close hang.
void CatchEndSignals();

// Once a caught signal is noted, closes the window as its close box does, with no error box:
// nobody may be there to press OK. A close that FormClose refuses (the address is no whole
// number) still ends the program; Config.ini then keeps what it held and the reason goes to
// standard error. `end` ends the event loop; tests replace it.
void CloseOnEndSignals(FormView& window, std::function<void()> end = {});

}  // namespace ui::qt
