"""The runtime package's symbols file names exactly what the library exports, each with the
package version it came in; dpkg-shlibdeps takes its users' dependencies from it."""
import os
import pathlib
import re
import subprocess

SOURCE = pathlib.Path(os.environ["PP_SOURCE_DIR"])
SYMBOLS = SOURCE / "packaging" / "libkelvarion-pp1.symbols"


def exported(library):
    """The library's defined dynamic symbols as name@version, version nodes included."""
    out = subprocess.run(["nm", "-D", "--defined-only", "--with-symbol-versions", library], capture_output=True,
                         text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        name = line.split()[-1]
        # nm writes a symbol's default version as name@@VERSION, and none for an unversioned one;
        # the symbols file writes name@VERSION, and name@Base.
        names.add(name.replace("@@", "@") if "@" in name else name + "@Base")
    return names


def listed(text):
    """The symbols file's header and its symbols with their versions."""
    lines = text.splitlines()
    header = lines[0]
    symbols = {}
    for line in lines[1:]:
        if line.startswith("#") or line.startswith("*") or not line.strip():
            continue
        m = re.fullmatch(r" (\S+) (\S+)", line)
        assert m, f"not a symbol line: {line!r}"
        symbols[m.group(1)] = m.group(2)
    return header, symbols


def test_the_symbols_file_lists_every_export_and_nothing_else():
    header, symbols = listed(SYMBOLS.read_text())
    assert header == "libkelvarion-pp.so.1 libkelvarion-pp1 #MINVER#"
    exports = exported(os.environ["KELVARION_PP_LIBRARY"])
    assert sorted(set(symbols) - exports) == [], "listed but no longer exported: an ABI break"
    assert sorted(exports - set(symbols)) == [], "exported but not listed: add them with the coming version"


def test_every_symbol_is_the_api_s_and_carries_a_version():
    _, symbols = listed(SYMBOLS.read_text())
    for name, version in symbols.items():
        assert re.fullmatch(r"(kpp_\w+@(Base|KELVARION_PP_[\d.]+))|(KELVARION_PP_[\d.]+@KELVARION_PP_[\d.]+)", name), name
        assert re.fullmatch(r"\d+\.\d+\.\d+(-\S+)?", version), f"{name}: {version}"
