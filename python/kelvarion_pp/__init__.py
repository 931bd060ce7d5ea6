"""Kelvarion infrared passenger counters from Python, over the C library libkelvarion-pp.

    import kelvarion_pp
    print(kelvarion_pp.read_counters("ttyUSB0", addresses=[1, 2, 3, 4]))

Each call raises kelvarion_pp.Error (code: a Result, message: what the library said) when it
fails. The library is found by its SONAME or ctypes.util.find_library; the environment variable
KELVARION_PP_LIBRARY names another file.
"""
from .counter import (DEFAULT_ADDRESS, DEFAULT_BAUD, IFACE_RS485_COM, IFACE_RS485_MV, IFACE_USB, Counter,
                      read_counters, read_info, read_settings, scan, write_settings)
from .errors import Error, Result
from .records import (MODE_BITS, STATUS_DOOR_OPEN, STATUS_NO_LINK, STATUS_POWER_LOSS, STATUS_TX_NOT_CONNECTED,
                      STATUS_TX_PINS_SHORTED, STATUS_TX_SHORT_TO_GROUND, Found, Info, Report, ScanProgress, Settings)

from .counter import _lib

library_version = _lib.kpp_version_string().decode()
del _lib

__all__ = [
    "Counter", "Error", "Result", "Info", "Settings", "Report", "Found", "ScanProgress",
    "read_info", "read_settings", "read_counters", "write_settings", "scan",
    "IFACE_USB", "IFACE_RS485_MV", "IFACE_RS485_COM", "DEFAULT_ADDRESS", "DEFAULT_BAUD", "MODE_BITS",
    "STATUS_DOOR_OPEN", "STATUS_POWER_LOSS", "STATUS_NO_LINK", "STATUS_TX_NOT_CONNECTED",
    "STATUS_TX_PINS_SHORTED", "STATUS_TX_SHORT_TO_GROUND", "library_version",
]
