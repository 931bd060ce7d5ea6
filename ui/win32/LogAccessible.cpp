/*
 * Answers IAccessible for an owner-drawn list box that holds no text, by wrapping the system's
 * standard account of it. Calls about the list itself, and all IDispatch calls, go to that
 * account. Names, roles, states and places of rows come from the LogRows callbacks and the list
 * box's own messages. Child ids count from 1 and rows from 0, and rowOf maps between them. After
 * detach, system_ is null and calls fail with RPC_E_DISCONNECTED instead of touching the list, so
 * the object can outlive its list while a screen reader still holds it.
 */
#include "LogAccessible.h"

namespace ui::win32 {

namespace {

// The answers rowOf gives besides a row: kSelf for the list itself and kNoChild for an id that
// names no row. Both are negative, so a row test is row >= 0.
constexpr long kSelf = -1;
constexpr long kNoChild = -2;

// Copies the text into a new BSTR that the caller owns and frees; an empty text still gives a
// non-null string.
HRESULT Text(const std::wstring& text, BSTR* out) {
    if (!out) return E_INVALIDARG;
    *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A VARIANT holding a 32-bit integer, the form in which roles and state bits are returned.
VARIANT Long(long value) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

}  // namespace

// Builds on the system's account of the list's client area. The result holds the one reference
// that references_ starts with, and the caller releases it.
LogAccessible* LogAccessible::Make(HWND list, std::wstring name, LogRows rows) {
    IAccessible* system = nullptr;
    if (FAILED(::CreateStdAccessibleObject(list, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&system))) || !system)
        return nullptr;
    return new LogAccessible(list, system, std::move(name), std::move(rows));
}

LogAccessible::LogAccessible(HWND list, IAccessible* system, std::wstring name, LogRows rows)
    : list_(list), system_(system), name_(std::move(name)), rows_(std::move(rows)) {}

LogAccessible::~LogAccessible() {
    if (system_) system_->Release();
}

// Drops the list, the callbacks and the system account, so later calls neither touch the window
// nor call into the list's owner. The object itself lives until its last Release.
void LogAccessible::detach() {
    list_ = nullptr;
    rows_ = {};
    if (system_) system_->Release();
    system_ = nullptr;
}

// Example: lVal 0 (CHILDID_SELF) gives kSelf. lVal 3 gives row 2 when there are at least 3 rows,
// and kNoChild otherwise. A non-integer VARIANT also gives kNoChild, as does an empty count
// callback after detach.
long LogAccessible::rowOf(const VARIANT& child) const {
    if (child.vt != VT_I4) return kNoChild;
    if (child.lVal == CHILDID_SELF) return kSelf;
    const long row = child.lVal - 1;
    return row >= 0 && rows_.count && row < rows_.count() ? row : kNoChild;
}

// IUnknown

HRESULT LogAccessible::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible)) {
        *object = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG LogAccessible::AddRef() { return ++references_; }

// The count is read before the object deletes itself on its last reference, since this is gone
// afterwards.
ULONG LogAccessible::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

// IDispatch

#define PP_SYSTEM_OR_GONE(call) return system_ ? system_->call : RPC_E_DISCONNECTED

HRESULT LogAccessible::GetTypeInfoCount(UINT* count) { PP_SYSTEM_OR_GONE(GetTypeInfoCount(count)); }
HRESULT LogAccessible::GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) { PP_SYSTEM_OR_GONE(GetTypeInfo(index, locale, info)); }
HRESULT LogAccessible::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) {
    PP_SYSTEM_OR_GONE(GetIDsOfNames(riid, names, count, locale, ids));
}
HRESULT LogAccessible::Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* exception, UINT* argError) {
    PP_SYSTEM_OR_GONE(Invoke(id, riid, locale, flags, params, result, exception, argError));
}

// IAccessible: the list as the system tells it, with the rows' names, roles, states and places ours

HRESULT LogAccessible::get_accParent(IDispatch** parent) { PP_SYSTEM_OR_GONE(get_accParent(parent)); }

// The count comes from the rows callback, not from the list box.
HRESULT LogAccessible::get_accChildCount(long* count) {
    if (!count) return E_POINTER;
    if (!system_) return RPC_E_DISCONNECTED;
    *count = rows_.count();
    return S_OK;
}

// S_FALSE with a null object sends the client back to the list with the same child id.
HRESULT LogAccessible::get_accChild(VARIANT child, IDispatch** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!system_) return RPC_E_DISCONNECTED;
    // A row is a simple element of the list, answered for through the list.
    return rowOf(child) >= 0 ? S_FALSE : E_INVALIDARG;
}

HRESULT LogAccessible::get_accName(VARIANT child, BSTR* name) {
    if (!system_) return RPC_E_DISCONNECTED;
    const long row = rowOf(child);
    if (row == kNoChild) return E_INVALIDARG;
    return Text(row == kSelf ? name_ : rows_.line(row), name);
}

// Rows have no value or description; only the list's own are passed through.
HRESULT LogAccessible::get_accValue(VARIANT child, BSTR* value) {
    if (!system_) return RPC_E_DISCONNECTED;
    if (value) *value = nullptr;
    return rowOf(child) == kSelf ? system_->get_accValue(child, value) : DISP_E_MEMBERNOTFOUND;
}

HRESULT LogAccessible::get_accDescription(VARIANT child, BSTR* description) {
    if (!system_) return RPC_E_DISCONNECTED;
    if (description) *description = nullptr;
    return rowOf(child) == kSelf ? system_->get_accDescription(child, description) : DISP_E_MEMBERNOTFOUND;
}

HRESULT LogAccessible::get_accRole(VARIANT child, VARIANT* role) {
    if (!role) return E_POINTER;
    if (!system_) return RPC_E_DISCONNECTED;
    const long row = rowOf(child);
    if (row == kNoChild) return E_INVALIDARG;
    *role = Long(row == kSelf ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_LISTITEM);
    return S_OK;
}

HRESULT LogAccessible::get_accState(VARIANT child, VARIANT* state) {
    if (!state) return E_POINTER;
    if (!system_) return RPC_E_DISCONNECTED;
    const long row = rowOf(child);
    if (row == kNoChild) return E_INVALIDARG;
    if (row == kSelf) return system_->get_accState(child, state);
    long s = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_MULTISELECTABLE | STATE_SYSTEM_EXTSELECTABLE | STATE_SYSTEM_FOCUSABLE;
    // LB_GETSEL is positive for a selected row and LB_ERR, a negative value, on failure, hence the
    // > 0 test.
    if (::SendMessageW(list_, LB_GETSEL, static_cast<WPARAM>(row), 0) > 0) s |= STATE_SYSTEM_SELECTED;
    // A row is focused only when the list has the keyboard focus and its caret is on that row.
    if (::GetFocus() == list_ && ::SendMessageW(list_, LB_GETCARETINDEX, 0, 0) == row) s |= STATE_SYSTEM_FOCUSED;
    RECT item{}, client{};
    ::SendMessageW(list_, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    ::GetClientRect(list_, &client);
    // A row is off-screen when it lies wholly outside the client area: with a client 0 to 100
    // high, a row from 100 to 116 is below it.
    if (item.bottom <= client.top || item.top >= client.bottom) s |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
    *state = Long(s);
    return S_OK;
}

HRESULT LogAccessible::get_accHelp(VARIANT child, BSTR* help) { PP_SYSTEM_OR_GONE(get_accHelp(child, help)); }
HRESULT LogAccessible::get_accHelpTopic(BSTR* file, VARIANT child, long* topic) { PP_SYSTEM_OR_GONE(get_accHelpTopic(file, child, topic)); }
HRESULT LogAccessible::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) {
    PP_SYSTEM_OR_GONE(get_accKeyboardShortcut(child, shortcut));
}
HRESULT LogAccessible::get_accFocus(VARIANT* child) { PP_SYSTEM_OR_GONE(get_accFocus(child)); }
HRESULT LogAccessible::get_accSelection(VARIANT* children) { PP_SYSTEM_OR_GONE(get_accSelection(children)); }
HRESULT LogAccessible::get_accDefaultAction(VARIANT child, BSTR* action) { PP_SYSTEM_OR_GONE(get_accDefaultAction(child, action)); }
HRESULT LogAccessible::accSelect(long flags, VARIANT child) { PP_SYSTEM_OR_GONE(accSelect(flags, child)); }

// A row's place is its item rectangle in screen coordinates; the list's place is the system's.
HRESULT LogAccessible::accLocation(long* left, long* top, long* width, long* height, VARIANT child) {
    if (!left || !top || !width || !height) return E_POINTER;
    if (!system_) return RPC_E_DISCONNECTED;
    const long row = rowOf(child);
    if (row == kNoChild) return E_INVALIDARG;
    if (row == kSelf) return system_->accLocation(left, top, width, height, child);
    RECT item{};
    // LB_ERR: the list box has no such item.
    if (::SendMessageW(list_, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) == LB_ERR) return E_FAIL;
    ::MapWindowPoints(list_, HWND_DESKTOP, reinterpret_cast<POINT*>(&item), 2);
    *left = item.left;
    *top = item.top;
    *width = item.right - item.left;
    *height = item.bottom - item.top;
    return S_OK;
}

HRESULT LogAccessible::accNavigate(long direction, VARIANT start, VARIANT* end) { PP_SYSTEM_OR_GONE(accNavigate(direction, start, end)); }
HRESULT LogAccessible::accHitTest(long x, long y, VARIANT* child) { PP_SYSTEM_OR_GONE(accHitTest(x, y, child)); }
HRESULT LogAccessible::accDoDefaultAction(VARIANT child) { PP_SYSTEM_OR_GONE(accDoDefaultAction(child)); }
// Names and values are read-only here.
HRESULT LogAccessible::put_accName(VARIANT, BSTR) { return E_NOTIMPL; }
HRESULT LogAccessible::put_accValue(VARIANT, BSTR) { return E_NOTIMPL; }

#undef PP_SYSTEM_OR_GONE

}  // namespace ui::win32
