"""varnello.backup, check and restore against the real varnello-sim on a pseudo-terminal."""

import pytest

import varnello
from varnello import RestoreOutcome


def take_backup(sim, folder, **options):
    return varnello.backup(folder, sim.link, ids=[1, 2], rates=[115200], **options)


def change_servo(link):
    with varnello.Bus(link) as bus:
        params = bus.read_parameters(1)
        params.stretch, params.reverse = 99, True
        bus.write_parameters(1, params)
        return params


def test_a_backup_checks_clean_and_restores_what_changed(start_sim, tmp_path):
    sim = start_sim()
    folder = tmp_path / "backup"
    notes = []
    report = take_backup(sim, folder, notes=notes.append)
    assert report.failures == ()
    [servo] = report.manifest.servos
    assert (servo.port, servo.id, servo.rate, servo.version) == (sim.link, 1, 115200, 18)
    assert (folder / servo.file).is_file()
    assert varnello.read_backup(folder) == report.manifest
    assert any("saved" in note for note in notes)
    assert varnello.check(folder) == []

    change_servo(sim.link)
    differences = varnello.check(folder)
    assert {(d.field, d.bus_value, d.backup_value) for d in differences} == {
        ("STR", "99", "60"),
        ("REVERSE", "1", "0"),
    }
    assert all(d.servo == servo for d in differences)

    [result] = varnello.restore(folder)
    assert (result.servo, result.outcome, result.detail) == (servo, RestoreOutcome.RESTORED, "")
    assert varnello.check(folder) == []


def test_a_port_that_does_not_open_is_a_failure_of_the_backup(start_sim, tmp_path):
    sim = start_sim()
    missing = str(tmp_path / "no-such-tty")
    report = varnello.backup(tmp_path / "b", [sim.link, missing], ids=[1], rates=[115200])
    assert [s.port for s in report.manifest.servos] == [sim.link]
    assert report.failures == (f"cannot open {missing}: no such device; is the adapter plugged in?",)


# The servo at the backup's address when the restore comes, and what the restore does to it.
RESTORES = [
    ([], False, RestoreOutcome.RESTORED, ""),
    (["--servo-version", 19], False, RestoreOutcome.VERSION_DIFFERS, "version 19 on the bus, 18 in the backup"),
    (["--servo-version", 19], True, RestoreOutcome.RESTORED, ""),
    (["--fault", "silent"], False, RestoreOutcome.MISSING, "did not answer"),
    (["--fault", "bad-guards"], False, RestoreOutcome.REFUSED, "fails the guard test"),
    (None, False, RestoreOutcome.NOT_TOUCHED, "no such device"),
]


@pytest.mark.parametrize(
    "servo, force, outcome, words",
    RESTORES,
    ids=["same servo", "other version", "other version forced", "silent", "bad guards", "no port"],
)
def test_restore_writes_only_to_the_servo_it_backed_up(start_sim, tmp_path, servo, force, outcome, words):
    first = start_sim()
    folder = tmp_path / "backup"
    take_backup(first, folder)
    first.stop()
    answers = servo is not None and "--fault" not in servo
    if servo is not None:
        start_sim(*servo, link=first.link)
    if answers:
        change_servo(first.link)

    [result] = varnello.restore(folder, force=force)
    assert result.outcome == outcome
    assert words in result.detail
    if answers:
        with varnello.Bus(first.link) as bus:
            stretch = bus.read_parameters(1).stretch
        assert stretch == (60 if outcome == RestoreOutcome.RESTORED else 99)


@pytest.mark.parametrize(
    "call, words",
    [
        (lambda folder, link: varnello.backup(folder, link), "holds a backup already"),
        (lambda folder, link: varnello.restore(folder / "none"), "no backup manifest here"),
        (lambda folder, link: varnello.check(folder / "none"), "no backup manifest here"),
        (lambda folder, link: varnello.read_backup(folder / "none"), "no backup manifest here"),
        (lambda folder, link: varnello.backup(folder / "new", []), "no port to back up"),
    ],
    ids=["backup over a backup", "restore", "check", "read_backup", "no port"],
)
def test_a_folder_that_cannot_be_used_raises_backup_error_and_keeps_the_backup(
    start_sim, tmp_path, call, words
):
    sim = start_sim()
    folder = tmp_path / "backup"
    take_backup(sim, folder)
    kept = {path.name: path.read_bytes() for path in folder.iterdir()}
    with pytest.raises(varnello.BackupError, match=words):
        call(folder, sim.link)
    assert {path.name: path.read_bytes() for path in folder.iterdir()} == kept


def test_an_exception_in_the_notes_ends_the_restore_before_the_servo(start_sim, tmp_path):
    sim = start_sim()
    folder = tmp_path / "backup"
    take_backup(sim, folder)
    changed = change_servo(sim.link)

    def stop(note):
        raise KeyboardInterrupt(note)

    with pytest.raises(KeyboardInterrupt, match="restoring"):
        varnello.restore(folder, notes=stop)
    with varnello.Bus(sim.link) as bus:
        assert bus.read_parameters(1) == changed


@pytest.mark.parametrize(
    "old, new, words",
    [
        ('"offset": 220', '"offset": 1e400', "a number out of range"),
        ('"offset": 220', '"offset": ' + "9" * 100000, "a number out of range"),
        ('"id": 1', '"id": 3.5', "not a whole number"),
        ('"id": 1', '"id": 1e30', "not a whole number"),
        ('"file": "', '"file": "a\\u0000', "NUL byte"),
    ],
    ids=["beyond a double", "100000 digits", "id 3.5", "id 1e30", "NUL in a file name"],
)
def test_a_manifest_number_or_name_it_cannot_take_raises_backup_error(start_sim, tmp_path, old, new, words):
    sim = start_sim()
    folder = tmp_path / "backup"
    take_backup(sim, folder)
    manifest = folder / "bus.json"
    text = manifest.read_text()
    assert old in text
    manifest.write_text(text.replace(old, new, 1))
    for call in (varnello.read_backup, varnello.check, varnello.restore):
        with pytest.raises(varnello.BackupError, match=words):
            call(folder)


def test_each_port_and_id_counts_once(start_sim, tmp_path):
    sim = start_sim("--id", 2)
    report = varnello.backup(tmp_path / "b", [sim.link, sim.link], ids=[2, 2], rates=[115200])
    assert [(s.port, s.id) for s in report.manifest.servos] == [(sim.link, 2)]
    [result] = varnello.restore(tmp_path / "b")
    assert result.outcome == RestoreOutcome.RESTORED
    with varnello.Bus(sim.link) as bus:
        assert [s.id for s in bus.scan(ids=list(range(32)) * 50, rates=[115200], timeout=0.02)] == [2]
    with pytest.raises(varnello.PortError, match="NUL byte"):
        varnello.Bus("/dev/null\x00x")


def test_an_offset_no_offset_write_reaches_is_not_restored(start_sim, tmp_path):
    sim = start_sim()
    folder = tmp_path / "backup"
    take_backup(sim, folder)
    manifest = folder / "bus.json"
    manifest.write_text(manifest.read_text().replace('"offset": 220', '"offset": 100'))
    [result] = varnello.restore(folder)
    assert result.outcome == RestoreOutcome.OFFSET_DIFFERS
    assert "the offset 100 lies outside 190..250" in result.detail
    assert [d.field for d in varnello.check(folder)] == ["OFFSET"]
