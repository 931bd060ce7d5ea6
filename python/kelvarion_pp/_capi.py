"""The C library's functions and records as ctypes declares them, mirroring <kelvarion/pp.h>.

The library is looked for, in order: the file KELVARION_PP_LIBRARY names (tests, a library
outside the system's search path); the runtime package's SONAME, libkelvarion-pp.so.1;
whatever ctypes.util.find_library finds for kelvarion-pp (other systems, e.g. a DLL on PATH).
"""
import ctypes
import ctypes.util
import os

SONAME = "libkelvarion-pp.so.1"
# The header version these declarations follow; a library of the same major version with at
# least this minor one has all of them, laid out the same (its SONAME promises so).
VERSION_MAJOR = 1
VERSION_MINOR = 0

kpp_timeout_ms = ctypes.c_uint32
kpp_result = ctypes.c_int
kpp_port_kind = ctypes.c_int
kpp_framing = ctypes.c_int

SETTINGS_SIZE = 16


class kpp_info(ctypes.Structure):
    _fields_ = [
        ("serial_number", ctypes.c_uint16),
        ("firmware", ctypes.c_char * 32),
        ("supply_voltage", ctypes.c_float),
        ("extra", ctypes.c_uint16),
        ("address", ctypes.c_uint8),
    ]


class kpp_settings(ctypes.Structure):
    _fields_ = [
        ("record", ctypes.c_uint8 * SETTINGS_SIZE),
        ("address", ctypes.c_uint8),
        ("mode", ctypes.c_uint8),
        ("distance_cm", ctypes.c_uint8),
        ("baud_rate", ctypes.c_int32),
    ]


class kpp_report(ctypes.Structure):
    _fields_ = [
        ("sequence", ctypes.c_uint8),
        ("count_in", ctypes.c_uint16),
        ("count_out", ctypes.c_uint16),
        ("mode", ctypes.c_uint8),
        ("status", ctypes.c_uint8),
        ("repeated", ctypes.c_int),
    ]


class kpp_settings_change(ctypes.Structure):
    _fields_ = [
        ("fields", ctypes.c_uint32),
        ("address", ctypes.c_uint8),
        ("baud_rate", ctypes.c_int32),
        ("distance_cm", ctypes.c_uint8),
        ("mode_set", ctypes.c_uint8),
        ("mode_clear", ctypes.c_uint8),
    ]


class kpp_scan_plan(ctypes.Structure):
    _fields_ = [
        ("speeds", ctypes.POINTER(ctypes.c_uint32)),
        ("speed_count", ctypes.c_size_t),
        ("addresses", ctypes.POINTER(ctypes.c_uint8)),
        ("address_count", ctypes.c_size_t),
        ("extra_wait", kpp_timeout_ms),
    ]


class kpp_scan_found(ctypes.Structure):
    _fields_ = [
        ("address", ctypes.c_uint8),
        ("speed", ctypes.c_uint32),
        ("info", kpp_info),
    ]


class kpp_scan_progress(ctypes.Structure):
    _fields_ = [
        ("address", ctypes.c_uint8),
        ("speed", ctypes.c_uint32),
        ("done", ctypes.c_size_t),
        ("total", ctypes.c_size_t),
        ("found", ctypes.c_size_t),
        ("elapsed_ms", ctypes.c_uint32),
        ("left_ms", ctypes.c_uint32),
    ]


# Every record above, for the check that they match the header.
RECORDS = (kpp_info, kpp_settings, kpp_report, kpp_settings_change, kpp_scan_plan, kpp_scan_found,
           kpp_scan_progress)

kpp_scan_found_fn = ctypes.CFUNCTYPE(None, ctypes.POINTER(kpp_scan_found), ctypes.c_void_p)
kpp_scan_progress_fn = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(kpp_scan_progress), ctypes.c_void_p)

_counter_p = ctypes.c_void_p  # kpp_counter*, opaque

# name: (result type, argument types)
_FUNCTIONS = {
    "kpp_version": (ctypes.c_uint32, []),
    "kpp_version_string": (ctypes.c_char_p, []),
    "kpp_strerror": (ctypes.c_char_p, [kpp_result]),
    "kpp_create": (kpp_result, [ctypes.POINTER(_counter_p)]),
    "kpp_destroy": (None, [_counter_p]),
    "kpp_open": (kpp_result, [_counter_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint32, ctypes.c_uint8]),
    "kpp_close": (kpp_result, [_counter_p]),
    "kpp_set_address": (kpp_result, [_counter_p, ctypes.c_uint8]),
    "kpp_address": (ctypes.c_uint8, [_counter_p]),
    "kpp_set_timeout": (kpp_result, [_counter_p, kpp_timeout_ms]),
    "kpp_last_message": (ctypes.c_size_t, [_counter_p, ctypes.c_char_p, ctypes.c_size_t]),
    "kpp_cancel": (None, [_counter_p]),
    "kpp_read_info": (kpp_result, [_counter_p, ctypes.POINTER(kpp_info)]),
    "kpp_read_settings": (kpp_result, [_counter_p, ctypes.POINTER(kpp_settings)]),
    "kpp_read_report": (kpp_result, [_counter_p, ctypes.POINTER(kpp_report)]),
    "kpp_write_settings": (kpp_result, [_counter_p, ctypes.POINTER(kpp_settings_change), ctypes.c_uint32,
                                        ctypes.POINTER(kpp_settings)]),
    "kpp_scan": (kpp_result, [_counter_p, ctypes.POINTER(kpp_scan_plan), kpp_scan_found_fn, kpp_scan_progress_fn,
                              ctypes.c_void_p, ctypes.POINTER(ctypes.c_size_t)]),
}


def _candidates():
    named = os.environ.get("KELVARION_PP_LIBRARY")
    if named:
        # Asked for by name: that file or nothing, so a test never runs another library.
        return [named]
    found = ctypes.util.find_library("kelvarion-pp")
    return [SONAME] + ([found] if found else [])


def load():
    """The library with its functions declared; ImportError when none fits."""
    tried = []
    for name in _candidates():
        try:
            lib = ctypes.CDLL(name)
        except OSError as e:
            tried.append(f"{name}: {e}")
            continue
        # The version first: an older library may lack functions declared below.
        try:
            lib.kpp_version.restype = ctypes.c_uint32
            lib.kpp_version.argtypes = []
            version = lib.kpp_version()
        except AttributeError:
            tried.append(f"{name}: not the kelvarion-pp library")
            continue
        major, minor = version // 10000, version // 100 % 100
        if major != VERSION_MAJOR or minor < VERSION_MINOR:
            tried.append(f"{name}: version {major}.{minor}, "
                         f"this module needs {VERSION_MAJOR}.{VERSION_MINOR} or a later {VERSION_MAJOR}.x")
            continue
        for function, (restype, argtypes) in _FUNCTIONS.items():
            f = getattr(lib, function)
            f.restype = restype
            f.argtypes = argtypes
        return lib
    raise ImportError("kelvarion_pp: no usable kelvarion-pp library (" + "; ".join(tried) + ")")
