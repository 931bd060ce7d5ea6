"""How the module finds the C library, and its records laid out as the header lays them."""
import ctypes
import os
import pathlib
import subprocess
import sys

import pytest

from kelvarion_pp import _capi


def _import_with(library):
    env = dict(os.environ, KELVARION_PP_LIBRARY=library)
    return subprocess.run([sys.executable, "-c", "import kelvarion_pp; print(kelvarion_pp.library_version)"],
                          env=env, capture_output=True, text=True, timeout=60)


def test_the_library_named_by_the_environment_is_loaded():
    run = _import_with(os.environ["KELVARION_PP_LIBRARY"])
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip().startswith(f"{_capi.VERSION_MAJOR}.")


@pytest.mark.parametrize("library, says", [
    ("/nonexistent/libkelvarion-pp.so.1", "/nonexistent/libkelvarion-pp.so.1"),
    # Another library: it has no kpp_version.
    ("libc.so.6", "not the kelvarion-pp library"),
])
def test_a_named_library_that_does_not_fit_is_an_import_error_never_another(library, says):
    run = _import_with(library)
    assert run.returncode != 0
    assert "ImportError: kelvarion_pp: no usable kelvarion-pp library" in run.stderr
    assert says in run.stderr


def test_records_match_the_header_field_by_field(tmp_path):
    """Each ctypes record has the size and field offsets that a C compiler gives the header's."""
    include = pathlib.Path(os.environ["PP_SOURCE_DIR"]) / "include"
    lines = ["#include <stddef.h>", "#include <stdio.h>", "#include <kelvarion/pp.h>", "int main(void) {"]
    expected = []
    for record in _capi.RECORDS:
        name = record.__name__
        lines.append(f'printf("{name} %zu\\n", sizeof({name}));')
        expected.append(f"{name} {ctypes.sizeof(record)}")
        for field, _type in record._fields_:
            lines.append(f'printf("{name}.{field} %zu\\n", offsetof({name}, {field}));')
            expected.append(f"{name}.{field} {getattr(record, field).offset}")
    lines += ["return 0;", "}"]
    source = tmp_path / "layout.c"
    source.write_text("\n".join(lines) + "\n")
    program = tmp_path / "layout"
    subprocess.run([os.environ.get("CC", "cc"), "-std=c99", "-I", str(include), str(source), "-o", str(program)],
                   check=True)
    assert subprocess.run([str(program)], capture_output=True, text=True, check=True).stdout.split("\n")[:-1] == expected
