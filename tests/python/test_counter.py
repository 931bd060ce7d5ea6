"""The module's reads, writes and scan against four simulated counters on one bus."""
import pytest

import kelvarion_pp as kpp


@pytest.mark.parametrize("address", [1, 2, 3, 4])
def test_read_info_reaches_each_counter_on_the_bus(bus, address):
    info = kpp.read_info(bus.port, address=address)
    assert info == kpp.Info(serial_number=99 + address, firmware="v2.7", supply_voltage=24.5,
                            extra=info.extra, address=address)


def test_read_settings_gives_the_record_and_its_fields(bus):
    settings = kpp.read_settings(bus.port, address=3)
    assert len(settings.record) == 16
    assert (settings.address, settings.baud_rate) == (3, 19200)
    assert 15 <= settings.distance_cm <= 135
    assert settings.combined == bool(settings.mode & kpp.MODE_BITS["combined"])


def test_read_counters_of_four_doors_gives_each_its_own_counts(bus):
    for command in ("@1 in 3", "@2 out 2", "@4 in 5", "@4 out 1"):
        bus.say(command)
    for address, waiting in {1: "in 3 out 0", 2: "in 0 out 2", 4: "in 5 out 1"}.items():
        assert f"waiting {waiting}" in bus.counter_state(address)

    reports = kpp.read_counters(bus.port, addresses=[1, 2, 3, 4])

    assert {a: (r.count_in, r.count_out) for a, r in reports.items()} == {1: (3, 0), 2: (0, 2), 3: (0, 0), 4: (5, 1)}
    assert not any(r.repeated for r in reports.values())
    # Each report was acknowledged: the counters hold nothing for the next.
    for address in (1, 2, 3, 4):
        assert "acknowledged | waiting in 0 out 0" in bus.counter_state(address)


def test_a_report_sent_again_after_a_lost_acknowledgement_is_marked_repeated(bus):
    with kpp.Counter(bus.port, address=2) as counter:
        bus.say("@2 in 4")
        bus.say("@2 noack")
        assert "waiting in 4" in bus.counter_state(2)
        first = counter.read_counters()
        again = counter.read_counters()
        assert (first.count_in, first.repeated) == (4, False)
        assert (again.sequence, again.count_in, again.repeated) == (first.sequence, 4, True)
        # The next passengers come in a new report.
        bus.say("@2 in 1")
        assert "waiting in 1" in bus.counter_state(2)
        after = counter.read_counters()
        assert (after.count_in, after.repeated) == (1, False)


def test_write_settings_is_read_back_and_holds(bus):
    with kpp.Counter(bus.port, address=2) as counter:
        before = counter.read_settings()
        distance = 60 if before.distance_cm != 60 else 70
        written = counter.write_settings(distance_cm=distance, combined=not before.combined)
        assert written.distance_cm == distance
        assert written.combined != before.combined
        assert counter.read_settings() == written
    # The other counters on the bus are left alone.
    assert kpp.read_settings(bus.port, address=1).distance_cm == kpp.read_settings(bus.port, address=3).distance_cm


def test_write_settings_to_a_new_address_speaks_to_the_counter_there(bus):
    written = kpp.write_settings(bus.port, {"address": 7}, address=4)
    assert written.address == 7
    assert kpp.read_info(bus.port, address=7).serial_number == 103
    with pytest.raises(kpp.Error) as caught:
        kpp.read_info(bus.port, address=4, timeout_ms=300)
    assert caught.value.code == kpp.Result.NO_ANSWER


def test_a_new_address_another_counter_answers_at_is_refused(bus):
    with pytest.raises(kpp.Error) as caught:
        kpp.write_settings(bus.port, {"address": 2}, address=1)
    assert caught.value.code == kpp.Result.ADDRESS_TAKEN
    assert kpp.read_info(bus.port, address=1).serial_number == 100


def test_a_dry_run_computes_the_record_and_sends_nothing(bus):
    with kpp.Counter(bus.port, address=1) as counter:
        before = counter.read_settings()
        new = 45 if before.distance_cm != 45 else 55
        would = counter.write_settings(distance_cm=new, dry_run=True)
        assert would.distance_cm == new
        assert counter.read_settings() == before


@pytest.mark.parametrize("change, wrong", [
    ({"address": 256}, ValueError),
    ({"distance_cm": -1}, ValueError),
    ({"address": "7"}, ValueError),
    ({"door": True}, TypeError),
])
def test_write_settings_refuses_values_no_record_can_hold(bus, change, wrong):
    with pytest.raises(wrong):
        kpp.write_settings(bus.port, change, address=1)


def test_scan_finds_the_four_counters_and_tells_its_progress(bus):
    seen = []
    # The scan waits a line time and a few milliseconds for each answer, as on a real bus; a
    # simulator on a busy machine is given more.
    found = kpp.scan(bus.port, speeds=[19200], addresses=[1, 2, 3, 4, 5, 6], extra_wait_ms=500,
                     progress=seen.append)
    assert sorted((f.address, f.speed, f.info.serial_number) for f in found) == [
        (1, 19200, 100), (2, 19200, 101), (3, 19200, 102), (4, 19200, 103)]
    assert sorted(p.address for p in seen) == [1, 2, 3, 4, 5, 6]
    assert all(p.total == 6 for p in seen)


def test_a_progress_that_says_stop_cancels_the_scan(bus):
    with pytest.raises(kpp.Error) as caught:
        kpp.scan(bus.port, speeds=[19200], addresses=[1, 2, 3], extra_wait_ms=500,
                 progress=lambda p: p.done >= 1)
    assert caught.value.code == kpp.Result.CANCELLED


def test_an_exception_in_progress_stops_the_scan_and_comes_out(bus):
    class Stop(Exception):
        pass

    def progress(p):
        raise Stop(p.address)

    with pytest.raises(Stop):
        kpp.scan(bus.port, speeds=[19200], addresses=[1, 2], extra_wait_ms=500, progress=progress)
    # The line is usable afterwards.
    assert kpp.read_info(bus.port, address=1).serial_number == 100


def test_no_answer_is_an_error_with_the_code_and_the_library_s_message(bus):
    with pytest.raises(kpp.Error) as caught:
        kpp.read_info(bus.port, address=9, timeout_ms=300)
    error = caught.value
    assert error.code == kpp.Result.NO_ANSWER
    assert "address 9" in error.message
    assert str(error).startswith("no answer: ")


@pytest.mark.parametrize("line, code", [
    ({"port": "/dev/pp-no-such-port"}, kpp.Result.NOT_FOUND),
    ({"port": None}, kpp.Result.INVALID_ARGUMENT),
    ({"iface": "carrier-pigeon"}, kpp.Result.INVALID_ARGUMENT),
])
def test_a_line_that_cannot_open_raises_its_code(bus, line, code):
    with pytest.raises(kpp.Error) as caught:
        kpp.Counter(**{"port": bus.port, **line})
    assert caught.value.code == code
    assert caught.value.message


def test_the_context_manager_closes_the_line(bus):
    with kpp.Counter(bus.port, address=1) as counter:
        # The port is held exclusively while the counter is open.
        with pytest.raises(kpp.Error) as caught:
            kpp.Counter(bus.port)
        assert caught.value.code == kpp.Result.BUSY
    assert counter.closed
    with pytest.raises(kpp.Error) as caught:
        counter.read_info()
    assert caught.value.code == kpp.Result.NOT_OPEN
    assert kpp.read_info(bus.port, address=1).serial_number == 100


def test_an_unknown_result_code_keeps_its_number():
    error = kpp.Error(99, "from a newer library")
    assert error.code == 99 and str(error) == "result 99: from a newer library"
