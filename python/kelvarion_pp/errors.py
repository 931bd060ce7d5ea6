"""What a call came to: the C library's result codes, and the exception that carries one."""
import enum


class Result(enum.IntEnum):
    """kpp_result: values never change meaning; new ones may come with a newer library."""
    OK = 0
    INVALID_ARGUMENT = 1
    NOT_OPEN = 2
    NOT_FOUND = 3
    PERMISSION = 4
    BUSY = 5
    OPEN_FAILED = 6
    PORT_GONE = 7
    NO_ANSWER = 8
    SHORT_ANSWER = 9
    REJECTED = 10
    OTHER_ANSWER = 11
    SPEED = 12
    NOT_SUPPORTED = 13
    ADDRESS_TAKEN = 14
    NOT_WRITTEN = 15
    NOT_VERIFIED = 16
    WRITE_UNKNOWN = 17
    CANCELLED = 18
    BUFFER_TOO_SMALL = 19
    BAD_FRAME = 20
    NO_MEMORY = 21
    INTERNAL = 22


class Error(Exception):
    """A call that failed: code is the library's result (a Result, or the plain number of a code
    newer than this module), message what the library said about it."""

    def __init__(self, code, message):
        try:
            code = Result(code)
        except ValueError:
            pass
        self.code = code
        self.message = message
        name = code.name.lower().replace("_", " ") if isinstance(code, Result) else f"result {code}"
        super().__init__(f"{name}: {message}" if message else name)
