"""A counter on a line, and the one-call forms of its reads and writes."""
import ctypes

from . import _capi
from .errors import Error, Result
from .records import MODE_BITS, Found, Info, Report, ScanProgress, Settings

IFACE_USB = "usb"
IFACE_RS485_MV = "rs485-mv"
IFACE_RS485_COM = "rs485-com"
DEFAULT_ADDRESS = 250
DEFAULT_BAUD = 19200

_CHANGE_ADDRESS = 0x01
_CHANGE_BAUD = 0x02
_CHANGE_DISTANCE = 0x04
_CHANGE_MODE = 0x08
_WRITE_FORCE = 0x01
_WRITE_DRY_RUN = 0x02

_lib = _capi.load()


def _text(value):
    return None if value is None else value.encode()


class Counter:
    """An open line to a counter (and to the others on its bus).

        with Counter("ttyUSB0", address=1) as counter:
            print(counter.read_counters())

    port: the serial port as pp_ctl's --port takes it, for the rs485-com interface; iface: one
    of IFACE_*; baud: the line speed (0: the default); address: the counter spoken to;
    timeout_ms: how long a read waits for a whole answer (None: the line's own time-outs).
    Raises Error when the line does not open. One thread at a time may use a Counter.
    """

    def __init__(self, port=None, *, iface=IFACE_RS485_COM, baud=0, address=DEFAULT_ADDRESS, timeout_ms=None):
        handle = ctypes.c_void_p()
        self._check(_lib.kpp_create(ctypes.byref(handle)), handle)
        self._handle = handle
        try:
            self._call(_lib.kpp_open, _text(iface), _text(port), baud, address)
            if timeout_ms is not None:
                self._call(_lib.kpp_set_timeout, timeout_ms)
        except BaseException:
            self.close()
            raise

    def close(self):
        """Closes the line and frees the handle; a closed Counter may be closed again."""
        handle, self._handle = getattr(self, "_handle", None), None
        if handle:
            _lib.kpp_destroy(handle)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        self.close()

    @property
    def closed(self):
        return not self._handle

    @property
    def address(self):
        """The counter the calls speak to; after a verified write of a new address, the new one."""
        return _lib.kpp_address(self._open_handle())

    @address.setter
    def address(self, value):
        self._call(_lib.kpp_set_address, value)

    def read_info(self):
        """The counter's identity (Info)."""
        info = _capi.kpp_info()
        self._call(_lib.kpp_read_info, ctypes.byref(info))
        return Info.from_c(info)

    def read_settings(self):
        """The counter's settings (Settings)."""
        settings = _capi.kpp_settings()
        self._call(_lib.kpp_read_settings, ctypes.byref(settings))
        return Settings.from_c(settings)

    def read_counters(self):
        """One counter report (Report), acknowledged at once so that the counter moves on."""
        report = _capi.kpp_report()
        self._call(_lib.kpp_read_report, ctypes.byref(report))
        return Report.from_c(report)

    def write_settings(self, *, address=None, baud_rate=None, distance_cm=None, force=False, dry_run=False,
                       **modes):
        """A verified write: reads the counter's settings, changes those named, writes them, and
        reads them back where the counter then answers. Mode bits by name, True or False:
        combined, indication, count_when_switch_open, swap_in_out, ignore_door_motion.
        force: take a new address even where another counter answers; dry_run: send nothing.
        Returns the settings read back (on a dry run, those that would be sent)."""
        change = _capi.kpp_settings_change()
        if address is not None:
            change.fields |= _CHANGE_ADDRESS
            change.address = _in_range("address", address, 0, 255)
        if baud_rate is not None:
            change.fields |= _CHANGE_BAUD
            change.baud_rate = _in_range("baud_rate", baud_rate, 0, 2**31 - 1)
        if distance_cm is not None:
            change.fields |= _CHANGE_DISTANCE
            change.distance_cm = _in_range("distance_cm", distance_cm, 0, 255)
        for name, on in modes.items():
            if name not in MODE_BITS:
                raise TypeError(f"write_settings() got an unexpected keyword argument '{name}'")
            change.fields |= _CHANGE_MODE
            if on:
                change.mode_set |= MODE_BITS[name]
            else:
                change.mode_clear |= MODE_BITS[name]
        flags = (_WRITE_FORCE if force else 0) | (_WRITE_DRY_RUN if dry_run else 0)
        written = _capi.kpp_settings()
        self._call(_lib.kpp_write_settings, ctypes.byref(change), flags, ctypes.byref(written))
        return Settings.from_c(written)

    def scan(self, *, speeds=None, addresses=None, extra_wait_ms=0, progress=None):
        """Asks every address at every speed for its identity and returns the counters found
        (a list of Found). None for speeds or addresses: all of them. progress, when given, is
        called with a ScanProgress before each probe; a true return stops the scan (Error
        CANCELLED), and an exception it raises stops the scan and comes out of scan()."""
        plan = _capi.kpp_scan_plan()
        if speeds:
            speed_array = (ctypes.c_uint32 * len(speeds))(*speeds)
            plan.speeds, plan.speed_count = speed_array, len(speeds)
        if addresses:
            address_array = (ctypes.c_uint8 * len(addresses))(*(_in_range("address", a, 0, 255) for a in addresses))
            plan.addresses, plan.address_count = address_array, len(addresses)
        plan.extra_wait = extra_wait_ms
        found = []
        raised = []

        def on_found(c_found, _user):
            found.append(Found.from_c(c_found.contents))

        def on_progress(c_progress, _user):
            # An exception cannot cross the C library: keep it, stop the scan, raise it after.
            try:
                return 1 if progress(ScanProgress.from_c(c_progress.contents)) else 0
            except BaseException as e:
                raised.append(e)
                return 1

        # The callbacks stay referenced until kpp_scan returns.
        found_fn = _capi.kpp_scan_found_fn(on_found)
        progress_fn = _capi.kpp_scan_progress_fn(on_progress) if progress else _capi.kpp_scan_progress_fn()
        try:
            self._call(_lib.kpp_scan, ctypes.byref(plan), found_fn, progress_fn, None, None)
        except Error:
            if raised:
                raise raised[0] from None
            raise
        return found

    def _open_handle(self):
        if not self._handle:
            raise Error(Result.NOT_OPEN, "the Counter is closed")
        return self._handle

    def _call(self, function, *args):
        handle = self._open_handle()
        self._check(function(handle, *args), handle)

    @staticmethod
    def _check(code, handle):
        if code == Result.OK:
            return
        message = ""
        if handle:
            size = _lib.kpp_last_message(handle, None, 0)
            buffer = ctypes.create_string_buffer(size + 1)
            _lib.kpp_last_message(handle, buffer, size + 1)
            message = buffer.value.decode("utf-8", "replace")
        raise Error(code, message or _lib.kpp_strerror(code).decode())


def _in_range(name, value, low, high):
    if not isinstance(value, int) or not low <= value <= high:
        raise ValueError(f"{name} must be a whole number from {low} to {high}, not {value!r}")
    return value


# The one-call forms: open, do one thing, close. The keywords are Counter's.
def read_info(port=None, **line):
    """The identity (Info) of the counter at port (address=, iface=, baud= as for Counter)."""
    with Counter(port, **line) as counter:
        return counter.read_info()


def read_settings(port=None, **line):
    """The settings (Settings) of the counter at port."""
    with Counter(port, **line) as counter:
        return counter.read_settings()


def read_counters(port=None, addresses=None, **line):
    """One report (Report) of the counter at port; with addresses, a dict of one report for each
    of those counters on the bus, by address."""
    with Counter(port, **line) as counter:
        if addresses is None:
            return counter.read_counters()
        reports = {}
        for a in addresses:
            counter.address = a
            reports[a] = counter.read_counters()
        return reports


def write_settings(port=None, changes=None, *, force=False, dry_run=False, **line):
    """A verified write of changes (a dict of Counter.write_settings' keywords) to the counter
    at port; returns the settings read back."""
    with Counter(port, **line) as counter:
        return counter.write_settings(force=force, dry_run=dry_run, **(changes or {}))


def scan(port=None, *, speeds=None, addresses=None, extra_wait_ms=0, progress=None, **line):
    """The counters (a list of Found) on the bus at port."""
    with Counter(port, **line) as counter:
        return counter.scan(speeds=speeds, addresses=addresses, extra_wait_ms=extra_wait_ms, progress=progress)
