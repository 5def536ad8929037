#!/usr/bin/python3
"""Checks the Windows executable from Linux: machine type, subsystem, imported DLLs, version
information, icon groups and manifest.

Usage: check_resources.py EXE [--icon-source PNG]

Needs Debian's python3-pefile (hence /usr/bin/python3) and, to compare the icon with its
artwork, ImageMagick's convert. Prints one line per check and exits 1 if any failed.
"""
import argparse
import pathlib
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
import zlib

import pefile

ROOT = pathlib.Path(__file__).resolve().parents[2]

EXPECTED_STRINGS = {
    "CompanyName": "KESTRUNE PTY LTD",
    "FileDescription": "Brevane Installer",
    "FileVersion": "1.2.0",
    "ProductName": "Brevane Installer",
    "ProductVersion": "1.2.0",
}
EXPECTED_VERSION = (1, 2, 0, 0)
ICON_GROUPS = ("IDI_ICON1", "IDI_ICON2")
ICON_SIZES = (16, 32, 48, 256)

# DLLs that every Windows installation has. A MinGW build that is not fully static imports
# libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll instead, which users lack.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d2d1.dll",
    "d3d11.dll", "dwmapi.dll", "dwrite.dll", "dxgi.dll", "gdi32.dll", "gdiplus.dll",
    "imm32.dll", "kernel32.dll", "msimg32.dll", "msvcrt.dll", "ntdll.dll", "ole32.dll",
    "oleaut32.dll", "opengl32.dll", "rpcrt4.dll", "setupapi.dll", "shcore.dll", "shell32.dll",
    "shlwapi.dll", "ucrtbase.dll", "user32.dll", "uxtheme.dll", "version.dll", "winhttp.dll",
    "wininet.dll", "winmm.dll", "ws2_32.dll", "wsock32.dll",
}

RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"PASS {name}")
        else:
            self.failed += 1
            print(f"FAIL {name}{': ' + detail if detail else ''}")
        return ok


def resources_of_type(pe, type_id):
    """Maps each entry's name (or numeric id) to the bytes of its first language."""
    found = {}
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for entry in directory.entries if directory else []:
        if entry.id != type_id:
            continue
        for item in entry.directory.entries:
            key = str(item.name) if item.name is not None else item.id
            data = item.directory.entries[0].data.struct
            found[key] = pe.get_data(data.OffsetToData, data.Size)
    return found


def parse_icon_group(data):
    """GRPICONDIR: reserved, type (1 = icon), count, then 14-byte entries."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    entries = []
    for i in range(count):
        width, height, colours, _, planes, bit_count, size, icon_id = struct.unpack_from(
            "<BBBBHHIH", data, 6 + 14 * i)
        entries.append({"width": width or 256, "height": height or 256, "bit_count": bit_count,
                        "size": size, "id": icon_id})
    return reserved, kind, entries


def decode_bitmap_icon(data, size):
    """A 32-bit icon image: BITMAPINFOHEADER, bottom-up BGRA rows, then the 1-bit AND mask.
    Returns (problem, rgba rows top-down)."""
    header_size, width, height, planes, bit_count, compression = struct.unpack_from(
        "<IiiHHI", data, 0)
    if header_size != 40 or (width, height) != (size, 2 * size):
        return f"header {header_size} {width}x{height}, expected 40 {size}x{2 * size}", None
    if bit_count != 32 or compression != 0 or planes != 1:
        return f"{bit_count} bits, compression {compression}, expected 32-bit uncompressed", None
    mask_stride = (size + 31) // 32 * 4
    expected = header_size + size * size * 4 + mask_stride * size
    if len(data) != expected:
        return f"{len(data)} bytes, expected {expected} (colour plus AND mask)", None
    pixels = data[header_size:header_size + size * size * 4]
    rows = []
    for y in range(size):
        row = pixels[(size - 1 - y) * size * 4:(size - y) * size * 4]
        rows.append(bytes(v for x in range(size)
                          for v in (row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3])))
    return None, rows


def decode_png(data):
    """8-bit RGB or RGBA, not interlaced: enough for the icon that JUCE writes. Returns
    (width, height, rgba rows)."""
    pos, width, height, chunks = 8, 0, 0, []
    bit_depth = colour_type = interlace = None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, bit_depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        pos += 12 + length
    if bit_depth != 8 or colour_type not in (2, 6) or interlace != 0:
        raise ValueError(f"PNG depth {bit_depth}, colour type {colour_type}, interlace {interlace}")
    channels = 4 if colour_type == 6 else 3
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        filter_type = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if filter_type == 1:
                line[i] = (line[i] + a) & 255
            elif filter_type == 2:
                line[i] = (line[i] + b) & 255
            elif filter_type == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filter_type == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        if channels == 3:
            line = bytearray(v for x in range(width) for v in (*line[3 * x:3 * x + 3], 255))
        rows.append(bytes(line))
    return width, height, rows


def artwork_at(source, size):
    """The source artwork scaled with ImageMagick, as rgba rows, or None without convert."""
    try:
        result = subprocess.run(["convert", str(source), "-resize", f"{size}x{size}!",
                                 "-depth", "8", "rgba:-"], capture_output=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        return None
    data = result.stdout
    return [data[y * size * 4:(y + 1) * size * 4] for y in range(size)]


def mean_difference(rows_a, rows_b):
    total = count = 0
    for a, b in zip(rows_a, rows_b):
        for i in range(0, len(a), 4):
            total += sum(abs(a[i + k] - b[i + k]) for k in range(3))
            count += 3
    return total / count if count else 255


def check_image(checks, label, rows, source):
    alphas = {row[i] for row in rows for i in range(3, len(row), 4)}
    checks.check(f"{label} is opaque", alphas == {255}, f"alpha values {sorted(alphas)[:5]}")
    expected = artwork_at(source, len(rows)) if source else None
    if expected is not None:
        difference = mean_difference(rows, expected)
        # Resampling filters differ; another picture differs by far more than this.
        checks.check(f"{label} shows the product icon", difference < 16,
                     f"mean channel difference {difference:.1f} from {source.name}")


def check_icons(checks, pe, source):
    groups = resources_of_type(pe, RT_GROUP_ICON)
    icons = resources_of_type(pe, RT_ICON)
    contents = {}
    for group in ICON_GROUPS:
        if not checks.check(f"icon group {group} present", group in groups,
                            f"groups are {sorted(map(str, groups))}"):
            continue
        reserved, kind, entries = parse_icon_group(groups[group])
        checks.check(f"{group} is an icon group", (reserved, kind) == (0, 1),
                     f"reserved {reserved}, type {kind}")
        sizes = sorted(entry["width"] for entry in entries)
        checks.check(f"{group} holds 16, 32, 48 and 256", sizes == list(ICON_SIZES),
                     f"sizes {sizes}")
        images = {}
        for entry in entries:
            size, data = entry["width"], icons.get(entry["id"])
            label = f"{group} {size}x{size}"
            if not checks.check(f"{label} image present", data is not None,
                                f"no RT_ICON {entry['id']}"):
                continue
            checks.check(f"{label} size in the group matches", entry["size"] == len(data),
                         f"group says {entry['size']}, image has {len(data)}")
            images[size] = data
            if size == 256:
                if checks.check(f"{label} is PNG", data.startswith(PNG_SIGNATURE)):
                    width, height, rows = decode_png(data)
                    checks.check(f"{label} PNG is 256x256", (width, height) == (256, 256),
                                 f"{width}x{height}")
                    check_image(checks, label, rows, source)
            else:
                problem, rows = decode_bitmap_icon(data, size)
                if checks.check(f"{label} is a 32-bit image with an AND mask", problem is None,
                                problem or ""):
                    check_image(checks, label, rows, source)
        contents[group] = images
    if all(group in contents for group in ICON_GROUPS):
        checks.check("IDI_ICON1 and IDI_ICON2 hold the same images",
                     contents["IDI_ICON1"] == contents["IDI_ICON2"])


def check_version(checks, pe):
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if not checks.check("version information present", bool(fixed)):
        return
    fixed = fixed[0]

    def split(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    file_version = split(fixed.FileVersionMS, fixed.FileVersionLS)
    product_version = split(fixed.ProductVersionMS, fixed.ProductVersionLS)
    checks.check("file version 1.2.0.0", file_version == EXPECTED_VERSION, str(file_version))
    checks.check("product version 1.2.0.0", product_version == EXPECTED_VERSION,
                 str(product_version))
    checks.check("file type is an application", fixed.FileType == 1, f"type {fixed.FileType}")

    strings = {}
    for info in pe.FileInfo[0] if pe.FileInfo else []:
        for table in getattr(info, "StringTable", []):
            for key, value in table.entries.items():
                strings[key.decode()] = value.decode()
    for key, expected in EXPECTED_STRINGS.items():
        checks.check(f'{key} is "{expected}"', strings.get(key) == expected,
                     f"found {strings.get(key)!r}")


def local_name(element):
    return element.tag.rsplit("}", 1)[-1]


def check_manifest(checks, pe):
    manifests = resources_of_type(pe, RT_MANIFEST)
    # Windows reads the application manifest of an executable from resource id 1 only.
    if not checks.check("manifest present as resource 1", 1 in manifests,
                        f"manifest ids {sorted(map(str, manifests))}"):
        return
    try:
        root = ElementTree.fromstring(manifests[1])
    except ElementTree.ParseError as error:
        checks.check("manifest is well-formed XML", False, str(error))
        return
    levels = [(e.get("level"), e.get("uiAccess")) for e in root.iter()
              if local_name(e) == "requestedExecutionLevel"]
    checks.check('manifest requests "asInvoker"', levels == [("asInvoker", "false")],
                 f"requestedExecutionLevel {levels}")
    controls = [e.attrib for e in root.iter() if local_name(e) == "assemblyIdentity"
                and e.get("name") == "Microsoft.Windows.Common-Controls"]
    checks.check("manifest depends on common controls 6",
                 len(controls) == 1
                 and controls[0].get("version") == "6.0.0.0"
                 and controls[0].get("publicKeyToken") == "6595b64144ccf1df"
                 and controls[0].get("processorArchitecture") in ("*", "amd64"),
                 f"found {controls}")


def check_headers(checks, pe):
    checks.check("machine type is x86-64", pe.FILE_HEADER.Machine == 0x8664,
                 hex(pe.FILE_HEADER.Machine))
    checks.check("PE32+ image", pe.OPTIONAL_HEADER.Magic == 0x20B, hex(pe.OPTIONAL_HEADER.Magic))
    checks.check("GUI subsystem", pe.OPTIONAL_HEADER.Subsystem == 2,
                 f"subsystem {pe.OPTIONAL_HEADER.Subsystem}")
    dlls = [entry.dll.decode() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    dlls += [entry.dll.decode() for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
    others = [dll for dll in dlls if dll.lower() not in SYSTEM_DLLS
              and not dll.lower().startswith("api-ms-win-")]
    checks.check("imports only Windows system DLLs", bool(dlls) and not others,
                 f"also imports {others}" if others else "no imports")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("exe", type=pathlib.Path)
    parser.add_argument("--icon-source", type=pathlib.Path,
                        default=ROOT / "Resources" / "Brevane Icon.png")
    args = parser.parse_args()

    checks = Checks()
    try:
        pe = pefile.PE(str(args.exe))
    except (OSError, pefile.PEFormatError) as error:
        checks.check("executable is a PE image", False, str(error))
        print(f"check_resources: {checks.passed} passed, {checks.failed} failed")
        return 1
    check_headers(checks, pe)
    check_version(checks, pe)
    check_icons(checks, pe, args.icon_source if args.icon_source.is_file() else None)
    check_manifest(checks, pe)
    print(f"check_resources: {checks.passed} passed, {checks.failed} failed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
