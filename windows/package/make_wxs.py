#!/usr/bin/env python3
"""Writes the WiX source of one Plexudo package (x64 or x86) for wixl, which reads the files from
the folder it runs in (wixl takes no absolute Source paths).

The classes, ProgIDs, type library and interfaces are rows of the package's Registry table, read
from plexudo.idl: the same keys Plexudo.dll's DllRegisterServer writes, so that no
self-registration runs at install time and Windows Installer removes every key at uninstall. The
rows live in the component of the COM server, in the registry view of the package's architecture.
"""
import argparse
import re
import uuid
from pathlib import Path
from xml.sax.saxutils import quoteattr

# One upgrade code per architecture: the x64 and x86 packages install side by side, and a newer
# package of an architecture replaces the older one of the same architecture.
UPGRADE_CODES = {
    "x64": "F818E55C-4C5A-4E90-B3CE-1B613714A00E",
    "x86": "B3ACCE32-3722-4E41-AB43-454AAC813CD6",
}
# Component GUIDs are derived from this name space, the architecture and the file name, so they
# stay the same from one build to the next.
COMPONENT_NAMESPACE = uuid.UUID("FA4A91B5-66FA-400A-AA71-0A699C200FD6")
# The marshaller of dual and oleautomation interfaces (the type library's own proxy).
OLE_AUTOMATION_PROXY = "{00020424-0000-0000-C000-000000000046}"
THREADING_MODEL = "Apartment"
PROG_ID_PREFIX = "Plexudo."
MANUFACTURER = "Plexudo project"


def read_idl(path):
    text = Path(path).read_text()
    library = re.search(r"\[uuid\(([0-9A-Fa-f-]+)\), version\((\d+)\.(\d+)\), helpstring\(\"([^\"]*)\"\)\]\s*library",
                        text)
    if not library:
        raise SystemExit(f"{path}: no library with uuid, version and helpstring")
    interfaces = [(name, guid.upper()) for guid, attributes, name in re.findall(
        r"\[uuid\(([0-9A-Fa-f-]+)\)((?:,[^\]]*)?)\]\s*interface\s+(\w+)\s*:", text)
        if re.search(r"\b(dual|oleautomation)\b", attributes)]
    classes = [(name, guid.upper()) for guid, name in re.findall(
        r"\[uuid\(([0-9A-Fa-f-]+)\)\]\s*coclass\s+(\w+)", text)]
    return {
        "id": library.group(1).upper(),
        "version": f"{library.group(2)}.{library.group(3)}",
        "help": library.group(4),
        "interfaces": interfaces,
        "classes": classes,
    }


def registry_rows(idl, arch, server):
    """(key under HKLM\\Software\\Classes, value name or None, value) of every registration key."""
    library = "{" + idl["id"] + "}"
    version = idl["version"]
    path = f"[#{server}]"
    rows = []
    for name, guid in idl["classes"]:
        key = "CLSID\\{" + guid + "}"
        prog_id = PROG_ID_PREFIX + name
        rows += [
            (key, None, name),
            (key + "\\InprocServer32", None, path),
            (key + "\\InprocServer32", "ThreadingModel", THREADING_MODEL),
            (key + "\\ProgID", None, prog_id),
            (key + "\\TypeLib", None, library),
            (key + "\\Version", None, version),
            (prog_id, None, name),
            (prog_id + "\\CLSID", None, "{" + guid + "}"),
        ]
    typelib = f"TypeLib\\{library}\\{version}"
    rows += [
        (typelib, None, idl["help"]),
        (typelib + "\\0\\" + ("win64" if arch == "x64" else "win32"), None, path),
        (typelib + "\\FLAGS", None, "0"),
        (typelib + "\\HELPDIR", None, "[INSTALLDIR]"),
    ]
    for name, guid in idl["interfaces"]:
        key = "Interface\\{" + guid + "}"
        rows += [
            (key, None, name),
            (key + "\\ProxyStubClsid", None, OLE_AUTOMATION_PROXY),
            (key + "\\ProxyStubClsid32", None, OLE_AUTOMATION_PROXY),
            (key + "\\TypeLib", None, library),
            (key + "\\TypeLib", "Version", version),
        ]
    return rows


def identifier(text):
    return re.sub(r"[^A-Za-z0-9_.]", "_", text)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--arch", choices=sorted(UPGRADE_CODES), required=True)
    parser.add_argument("--version", required=True, help="the product version, MAJOR.MINOR.PATCH")
    parser.add_argument("--idl", required=True)
    parser.add_argument("--files", required=True, help="the list of files the package installs")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    idl = read_idl(args.idl)
    major, minor = args.version.split(".")[:2]
    if idl["version"] != f"{int(major)}.{int(minor)}":
        raise SystemExit(f"the type library's version {idl['version']} does not follow {args.version}")
    files = [line.strip() for line in Path(args.files).read_text().splitlines()
             if line.strip() and not line.lstrip().startswith("#")]
    server = identifier(files[0])
    win64 = "yes" if args.arch == "x64" else "no"
    program_files = "ProgramFiles64Folder" if args.arch == "x64" else "ProgramFilesFolder"
    bits = "64-bit" if args.arch == "x64" else "32-bit"

    out = []
    w = out.append
    w('<?xml version="1.0" encoding="utf-8"?>')
    w('<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">')
    w(f'  <Product Id="*" Name="Plexudo ({bits})" Language="1033" Version="{args.version}"')
    w(f'           Manufacturer="{MANUFACTURER}" UpgradeCode="{UPGRADE_CODES[args.arch]}">')
    w(f'    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"')
    w(f'             Description="Plexudo plug-in for Corvane capture and eDocs DM ({bits})"'
      f' Manufacturer="{MANUFACTURER}"/>')
    w('    <Media Id="1" Cabinet="plexudo.cab" EmbedCab="yes"/>')
    w('    <MajorUpgrade DowngradeErrorMessage="A newer version of Plexudo is already installed."/>')
    w('    <Property Id="ARPNOMODIFY" Value="1"/>')
    w('    <Directory Id="TARGETDIR" Name="SourceDir">')
    w(f'      <Directory Id="{program_files}">')
    w('        <Directory Id="INSTALLDIR" Name="Plexudo">')
    for index, name in enumerate(files):
        file_id = identifier(name)
        guid = str(uuid.uuid5(COMPONENT_NAMESPACE, f"{args.arch}/{name}")).upper()
        w(f'          <Component Id="C_{file_id}" Guid="{guid}" Win64="{win64}">')
        w(f'            <File Id="{file_id}" Name={quoteattr(name)} Source={quoteattr(name)} KeyPath="yes"/>')
        if index == 0:
            for key, value_name, value in registry_rows(idl, args.arch, server):
                name_attribute = f" Name={quoteattr(value_name)}" if value_name else ""
                full_key = "Software\\Classes\\" + key
                w(f'            <RegistryValue Root="HKLM" Key={quoteattr(full_key)}'
                  f'{name_attribute} Type="string" Value={quoteattr(value)}/>')
        w('          </Component>')
    w('        </Directory>')
    w('      </Directory>')
    w('    </Directory>')
    w('    <Feature Id="Plexudo" Title="Plexudo" Level="1">')
    for name in files:
        w(f'      <ComponentRef Id="C_{identifier(name)}"/>')
    w('    </Feature>')
    w('  </Product>')
    w('</Wix>')
    Path(args.output).write_text("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
