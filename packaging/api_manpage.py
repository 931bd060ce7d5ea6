#!/usr/bin/env python3
"""Makes the C library's manual page, kelvarion-pp(3), from the comments of its header.

    api_manpage.py HEADER VERSION DATE OUTPUT

Each function's comment in the header (it starts with the function's name and a colon and
ends with "Since:") becomes a subsection with the function's declaration; the header's first
comment is the description; kpp_result's values with their comments are the result codes.
"""
import re
import sys


def roff(text):
    """Text as roff reads it literally: backslashes, hyphens, and a leading dot or quote."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return re.sub(r"^([.'])", r"\\&\1", text, flags=re.M)


def paragraphs(comment):
    """A comment's lines as paragraphs; lines indented under a paragraph stay its own."""
    out, current = [], []
    for line in comment.split("\n"):
        line = line.strip()
        if not line:
            if current:
                out.append(" ".join(current))
                current = []
            continue
        current.append(line)
    if current:
        out.append(" ".join(current))
    return out


def comment_text(raw):
    """The text of a /* ... */ comment without its stars."""
    body = raw[2:-2]
    lines = [re.sub(r"^\s*\*(?!/) ?", "", line) for line in body.split("\n")]
    return "\n".join(lines).strip()


def parse(header):
    top = re.match(r"\s*(/\*.*?\*/)", header, re.S)
    if not top:
        raise SystemExit("api_manpage: the header has no first comment")
    description = comment_text(top.group(1))

    # A comment, then one or more KPP_API declarations.
    functions = []
    pattern = re.compile(r"(/\*(?:(?!\*/).)*?\*/)\s*((?:KPP_API[^;]*;\s*)+)", re.S)
    for m in pattern.finditer(header):
        text = comment_text(m.group(1))
        declarations = [" ".join(d.split()) + ";" for d in re.findall(r"KPP_API([^;]*);", m.group(2))]
        names = [re.search(r"(kpp_\w+)\s*\(", d).group(1) for d in declarations]
        # "kpp_name: what it does" or "kpp_a, kpp_b: what they do"
        lead = re.match(r"((?:kpp_\w+)(?:,\s*kpp_\w+)*):\s*", text)
        if lead:
            text = text[lead.end():]
        functions.append((names, declarations, text))

    results = []
    enum = re.search(r"typedef enum kpp_result \{(.*?)\} kpp_result;", header, re.S)
    if enum:
        entry = None
        for line in enum.group(1).split("\n"):
            m = re.match(r"\s*(KPP_\w+)\s*=\s*(\d+),?\s*(?:/\*\s*(.*?)\s*(\*/)?)?$", line)
            if m:
                entry = [m.group(1), m.group(2), m.group(3) or ""]
                results.append(entry)
            elif entry is not None:
                more = re.match(r"\s*(.*?)\s*(\*/)?$", line).group(1)
                if more:
                    entry[2] += " " + more
    return description, functions, results


def page(description, functions, results, version, date):
    out = [f'.TH KELVARION\\-PP 3 "{date}" "kelvarion\\-pp {version}" "Library Functions Manual"',
           ".SH NAME", "kelvarion\\-pp \\- the Kelvarion passenger counter's protocol as a C library",
           ".SH SYNOPSIS", ".nf", ".B #include <kelvarion/pp.h>", ""]
    for names, declarations, _ in functions:
        for d in declarations:
            out.append(".BI \"" + roff(d).replace('"', '\\(dq') + "\"")
    out += [".fi", ".PP", "Compile and link with",
            ".BR \"$(pkg\\-config \\-\\-cflags \\-\\-libs kelvarion\\-pp)\" ,",
            "or in CMake with",
            ".BR \"find_package(kelvarion\\-pp)\"",
            "and the target",
            ".BR kelvarion\\-pp::kelvarion\\-pp ."]
    out.append(".SH DESCRIPTION")
    for p in paragraphs(description)[1:] if description.count("\n") else paragraphs(description):
        out += [".PP", roff(p)]
    out.append(".SH FUNCTIONS")
    for names, declarations, text in functions:
        out.append(".SS " + roff(", ".join(names)))
        out.append(".nf")
        out += [roff(d) for d in declarations]
        out.append(".fi")
        for p in paragraphs(text):
            out += [".PP", roff(p)]
    if results:
        out.append(".SH RESULT CODES")
        for name, value, text in results:
            out += [".TP", f".BR {roff(name)} \" (\"{value}\")\"", roff(text.strip() or "as the name says")]
    out += [".SH FILES", ".TP", ".I /usr/include/kelvarion/pp.h",
            "the header, with every type and constant", ".SH SEE ALSO", ".BR pp_ctl (1),",
            ".BR pp_sim (1),", ".BR pkg\\-config (1)"]
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 5:
        raise SystemExit("usage: api_manpage.py HEADER VERSION DATE OUTPUT")
    header, version, date, output = sys.argv[1:]
    with open(header, encoding="utf-8") as f:
        description, functions, results = parse(f.read())
    if not functions:
        raise SystemExit("api_manpage: no KPP_API function in " + header)
    with open(output, "w", encoding="utf-8") as f:
        f.write(page(description, functions, results, version, date))


if __name__ == "__main__":
    main()
