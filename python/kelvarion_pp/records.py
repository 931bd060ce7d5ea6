"""What a counter tells, as plain Python values."""
import dataclasses

# Mode bits of Settings.mode and Report.mode, by the names pp_ctl's JSON gives them.
MODE_BITS = {
    "combined": 0x01,
    "indication": 0x02,
    "count_when_switch_open": 0x04,
    "swap_in_out": 0x08,
    "ignore_door_motion": 0x10,
}

# Status bits of Report.status.
STATUS_DOOR_OPEN = 0x01
STATUS_POWER_LOSS = 0x02
STATUS_NO_LINK = 0x04
STATUS_TX_NOT_CONNECTED = 0x08
STATUS_TX_PINS_SHORTED = 0x10
STATUS_TX_SHORT_TO_GROUND = 0x20


@dataclasses.dataclass(frozen=True)
class Info:
    """A counter's identity."""
    serial_number: int
    firmware: str
    supply_voltage: float
    extra: int
    address: int

    @classmethod
    def from_c(cls, c):
        # The voltage as the counter's single-precision figure reads in decimal (12.3, not
        # 12.300000190734863).
        return cls(c.serial_number, c.firmware.decode("utf-8", "replace"), float(f"{c.supply_voltage:.7g}"), c.extra,
                   c.address)


class _ModeFlags:
    """The mode byte's bits by name, for the records that carry one."""

    @property
    def combined(self):
        return bool(self.mode & MODE_BITS["combined"])

    @property
    def indication(self):
        return bool(self.mode & MODE_BITS["indication"])

    @property
    def count_when_switch_open(self):
        return bool(self.mode & MODE_BITS["count_when_switch_open"])

    @property
    def swap_in_out(self):
        return bool(self.mode & MODE_BITS["swap_in_out"])

    @property
    def ignore_door_motion(self):
        return bool(self.mode & MODE_BITS["ignore_door_motion"])


@dataclasses.dataclass(frozen=True)
class Settings(_ModeFlags):
    """A counter's settings: the record as it came (bytes) and its fields."""
    record: bytes
    address: int
    mode: int
    distance_cm: int
    baud_rate: int

    @classmethod
    def from_c(cls, c):
        return cls(bytes(c.record), c.address, c.mode, c.distance_cm, c.baud_rate)


@dataclasses.dataclass(frozen=True)
class Report(_ModeFlags):
    """One counter report. repeated: the counter sent the last report again (its counts were
    taken before)."""
    sequence: int
    count_in: int
    count_out: int
    mode: int
    status: int
    repeated: bool

    @property
    def door_open(self):
        return bool(self.status & STATUS_DOOR_OPEN)

    @classmethod
    def from_c(cls, c):
        return cls(c.sequence, c.count_in, c.count_out, c.mode, c.status, bool(c.repeated))


@dataclasses.dataclass(frozen=True)
class Found:
    """A counter a scan found."""
    address: int
    speed: int
    info: Info

    @classmethod
    def from_c(cls, c):
        return cls(c.address, c.speed, Info.from_c(c.info))


@dataclasses.dataclass(frozen=True)
class ScanProgress:
    """Where a scan is, before a probe."""
    address: int
    speed: int
    done: int
    total: int
    found: int
    elapsed_ms: int
    left_ms: int

    @classmethod
    def from_c(cls, c):
        return cls(c.address, c.speed, c.done, c.total, c.found, c.elapsed_ms, c.left_ms)
