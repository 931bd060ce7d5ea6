// Device arrivals and removals on Windows: a message-only window of its own thread registered
// for every device interface; each WM_DEVICECHANGE about one signals the event the caller's
// loop waits on. The thread keeps the watch working under any event loop, or none.
#include "links/DeviceMonitor.h"

#include "links/windows/Win32.h"  // windows.h before dbt.h

#include <dbt.h>

#include <atomic>
#include <thread>

namespace links {

namespace {
const wchar_t kClassName[] = L"PpDeviceMonitor";
}

struct DeviceMonitor::Impl {
    sys::UniqueHandle event;  // manual reset: set while changes wait to be drained
    std::atomic<int> pending{0};
    std::thread thread;
    DWORD threadId = 0;
    HWND window = nullptr;
    HDEVNOTIFY notify = nullptr;
    SysError setupError;

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_DEVICECHANGE && (wp == DBT_DEVICEARRIVAL || wp == DBT_DEVICEREMOVECOMPLETE)) {
            auto* self = reinterpret_cast<Impl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            if (self) {
                self->pending.fetch_add(1);
                ::SetEvent(self->event.get());
            }
            return TRUE;
        }
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }

    // The watch thread: makes the window, reports how that went, then serves its messages.
    void run(HANDLE ready) {
        threadId = ::GetCurrentThreadId();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kClassName;
        if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            setupError = LastSysError("RegisterClassEx");
            ::SetEvent(ready);
            return;
        }
        window = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        if (!window) {
            setupError = LastSysError("CreateWindowEx");
            ::SetEvent(ready);
            return;
        }
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        notify = ::RegisterDeviceNotificationW(window, &filter,
                                               DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
        if (!notify) {
            setupError = LastSysError("RegisterDeviceNotification");
            ::DestroyWindow(window);
            window = nullptr;
            ::SetEvent(ready);
            return;
        }
        ::SetEvent(ready);
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
        ::UnregisterDeviceNotification(notify);
        ::DestroyWindow(window);
    }
};

DeviceMonitor::DeviceMonitor() : impl_(std::make_unique<Impl>()) {
    impl_->event.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    sys::UniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!impl_->event || !ready) {
        impl_->setupError = LastSysError("CreateEvent");
        impl_->event.reset();
        return;
    }
    impl_->thread = std::thread([impl = impl_.get(), r = ready.get()] { impl->run(r); });
    ::WaitForSingleObject(ready.get(), INFINITE);
    if (impl_->setupError.failed()) {
        impl_->thread.join();
        impl_->event.reset();
    }
}

DeviceMonitor::~DeviceMonitor() {
    if (impl_->thread.joinable()) {
        ::PostThreadMessageW(impl_->threadId, WM_QUIT, 0, 0);
        impl_->thread.join();
    }
}

void* DeviceMonitor::event() const { return impl_->event.get(); }
int DeviceMonitor::fd() const { return -1; }  // the event is what the loop waits on

const SysError& DeviceMonitor::setupError() const { return impl_->setupError; }

int DeviceMonitor::drain() {
    if (!impl_->event) return 0;
    // Reset first: a change arriving meanwhile sets it again and is counted next time.
    ::ResetEvent(impl_->event.get());
    return impl_->pending.exchange(0);
}

}  // namespace links
