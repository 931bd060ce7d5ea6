"""kelvarion-pp(3), made from the header's comments by packaging/api_manpage.py."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

SOURCE = pathlib.Path(os.environ["PP_SOURCE_DIR"])
SCRIPT = SOURCE / "packaging" / "api_manpage.py"
HEADER = SOURCE / "include" / "kelvarion" / "pp.h"


def make(tmp_path, header_text):
    header = tmp_path / "pp.h"
    header.write_text(header_text)
    page = tmp_path / "kelvarion-pp.3"
    subprocess.run([sys.executable, str(SCRIPT), str(header), "1.0.0", "2026-01-01", str(page)], check=True)
    return page.read_text()


def test_every_function_of_the_header_has_its_section(tmp_path):
    text = HEADER.read_text()
    functions = set(re.findall(r"^KPP_API [^;]*?\b(kpp_\w+)\s*\(", text, re.M | re.S))
    page = make(tmp_path, text)
    documented = set()
    for line in page.splitlines():
        if line.startswith(".SS "):
            documented.update(n.strip() for n in line[4:].split(","))
    assert functions and functions == documented


def test_result_codes_are_listed_with_their_values(tmp_path):
    page = make(tmp_path, HEADER.read_text())
    assert '.BR KPP_OK " ("0")"' in page
    codes = re.findall(r"^\s+(KPP_\w+) = (\d+)", HEADER.read_text(), re.M)
    for name, value in codes:
        assert f'.BR {name} " ("{value}")"' in page


SMALL = """/* demo: a library.
 *
 * Its description.
 */
/* kpp_a: returns -1 for a path like \\\\server
 * .hidden starts a line. Since: 1.0. */
KPP_API int kpp_a(const char* path);

/* kpp_b, kpp_c: two at once. Since: 1.1. */
KPP_API int kpp_b(void);
KPP_API int kpp_c(int x);
"""


def test_text_that_roff_would_read_as_its_own_is_escaped(tmp_path):
    page = make(tmp_path, SMALL)
    assert "returns \\-1 for a path like \\e\\eserver" in page
    # A comment line starting with a dot is joined into its paragraph, never a roff request.
    assert not any(line.startswith(".hidden") for line in page.splitlines())
    assert ".SS kpp_b, kpp_c" in page
    assert "int kpp_c(int x);" in page


@pytest.mark.skipif(not shutil.which("groff"), reason="groff is not installed")
def test_the_page_renders_without_warnings(tmp_path):
    page = tmp_path / "page.3"
    page.write_text(make(tmp_path, HEADER.read_text()))
    run = subprocess.run(["groff", "-man", "-ww", "-z", "-t", str(page)], capture_output=True, text=True,
                         env=dict(os.environ, LC_ALL="C.UTF-8"))
    assert run.returncode == 0 and run.stderr == ""
