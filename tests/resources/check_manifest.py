#!/usr/bin/env python3
"""check_manifest.py < resources.rc: the program's manifest, as windres prints a resource file
back in script form, says what Windows must read from it. Windows ignores an element in the wrong
namespace without a word, so each is looked up by its namespace."""
import re
import sys
import xml.etree.ElementTree as ElementTree

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"
# Windows 7, 8, 8.1, and 10 and 11 (one identifier for both).
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}


def fail(message):
    print(f"FAIL: manifest: {message}")
    sys.exit(1)


def manifest_text(script):
    """The bytes of resource 1 of type 24 (the process manifest), language neutral."""
    match = re.search(r"^LANGUAGE 0, 0\n+1 24\b[^\n]*\nBEGIN\n(.*?)^END$", script, re.S | re.M)
    if not match:
        fail("no resource 1 of type 24 (RT_MANIFEST) in the neutral language")
    text = ""
    for line in match.group(1).splitlines():
        line = line.strip()
        if not (line.startswith('"') and line.endswith('"')):
            fail(f"unexpected line {line!r}")
        text += line[1:-1].replace('""', '"').replace("\\n", "\n").replace("\\t", "\t")
    return text


def main():
    root = ElementTree.fromstring(manifest_text(sys.stdin.read()).encode("utf-8"))
    if root.tag != f"{{{ASM_V1}}}assembly" or root.get("manifestVersion") != "1.0":
        fail(f"root {root.tag}, expected an asm.v1 assembly of manifest version 1.0")
    controls = [
        identity
        for identity in root.iterfind(
            f"{{{ASM_V1}}}dependency/{{{ASM_V1}}}dependentAssembly/{{{ASM_V1}}}assemblyIdentity")
        if identity.get("name") == "Microsoft.Windows.Common-Controls"
    ]
    if len(controls) != 1:
        fail("no single dependency on Microsoft.Windows.Common-Controls")
    wanted = {"type": "win32", "version": "6.0.0.0", "publicKeyToken": "6595b64144ccf1df",
              "processorArchitecture": "*", "language": "*"}
    for name, value in wanted.items():
        if controls[0].get(name) != value:
            fail(f"Common-Controls {name}={controls[0].get(name)!r}, expected {value!r}")
    levels = root.findall(f"{{{ASM_V3}}}trustInfo/{{{ASM_V3}}}security/"
                          f"{{{ASM_V3}}}requestedPrivileges/{{{ASM_V3}}}requestedExecutionLevel")
    if [(level.get("level"), level.get("uiAccess")) for level in levels] != [("asInvoker", "false")]:
        fail("the execution level is not asInvoker alone")
    supported = {os.get("Id") for os in root.iterfind(
        f"{{{COMPATIBILITY}}}compatibility/{{{COMPATIBILITY}}}application/"
        f"{{{COMPATIBILITY}}}supportedOS")}
    if supported != SUPPORTED_OS:
        fail(f"supportedOS {sorted(supported)}, expected Windows 7 to 11")
    # Qt sets the DPI awareness itself (per monitor, version 2), as its own code expects.
    for element in root.iter():
        if element.tag.rsplit("}", 1)[-1] in ("dpiAware", "dpiAwareness"):
            fail("the manifest sets the DPI awareness that Qt sets")
    print("manifest: Common Controls 6, asInvoker, Windows 7 to 11")


main()
