#!/usr/bin/env python3
"""Holds the third-party notices against what the shipped programs contain.

    notices_test.py BUILD_DIR NOTICES LINK_MAPS PROGRAM_FILE...

Each program's link map names the objects and libraries it was linked from,
and the archive members taken from each library (a shared library counts
where the program needs it, not where the linker only looked at it); the compiler's dependency
files (ninja -t deps) name the headers each of our objects was compiled
from.  Every Debian package those files come from must be a component of
the notices, unless it is the C library and compiler runtime of the Linux
system the .deb installs on, and every component of the notices must come
from a package that a program draws on: so a new dependency cannot ship
without its notice, and no notice stays for one that went.  Each
component's notice is the Debian copyright file of the version built
against, whole.
"""
import os
import re
import subprocess
import sys

# The Linux system's own C library and compiler runtime, which every
# Debian program links and which Debian ships with their notices: the .deb
# depends on them rather than carrying them.  Their start-up objects and
# libgcc.a go in under glibc's and GCC's runtime exceptions.  On Windows
# nothing is the system's: the MinGW-w64 runtime and GCC's libraries are
# linked into every .exe and must be in the notices.
kLinuxSystem = {
    "libc6", "libc6-dev", "libc-dev-bin", "linux-libc-dev", "libgcc-s1",
    "libgcc-12-dev", "libstdc++6", "libstdc++-12-dev", "libcrypt-dev",
    # The sanitizers' runtimes, in the test build under AddressSanitizer
    # and UndefinedBehaviorSanitizer only, which is never packaged.
    "libasan8", "libubsan1",
    # The system's OpenGL dispatch libraries (libglvnd), which Qt's Gui
    # names for the window: a build that keeps them (the debug build)
    # needs them as shared libraries of the system, as it needs libc.
    "libopengl0", "libopengl-dev", "libglx0", "libglx-dev",
}


def Fail(reason):
    print("FAILED: " + reason, file=sys.stderr)
    sys.exit(1)


def LinkedFiles(map_path):
    """The files a link map loads, and the archive members it takes."""
    loaded, members = [], set()
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        text = lines.read()
    head, _, rest = text.partition("Discarded input sections")
    # "archive(member)" starts each entry of the first section, the one
    # that tells why each member was taken.
    for match in re.finditer(r"^(\S+\.a)\(([^)\s]+)\)$", head, re.M):
        members.add((match.group(1), match.group(2)))
    for match in re.finditer(r"^LOAD (\S+)$", rest, re.M):
        loaded.append(match.group(1))
    if not loaded:
        Fail(map_path + " names no loaded file: not a GNU ld link map")
    return loaded, members


def Needed(program_file):
    """The shared libraries a Linux program needs; none for an .exe."""
    if program_file.endswith(".exe"):
        return set()
    dynamic = subprocess.run(["objdump", "-p", program_file], capture_output=True, text=True,
                             check=True).stdout
    return set(re.findall(r"^\s*NEEDED\s+(\S+)$", dynamic, re.M))


def Soname(library):
    dynamic = subprocess.run(["objdump", "-p", library], capture_output=True, text=True).stdout
    match = re.search(r"^\s*SONAME\s+(\S+)$", dynamic, re.M)
    return match.group(1) if match else None


def Owners(paths):
    """Debian packages that own each path (dpkg -S), by path."""
    owners = {path: set() for path in paths}
    queries = {}
    for path in paths:
        for candidate in {path, re.sub(r"^/usr(/lib|/bin|/sbin)", r"\1", path)}:
            queries.setdefault(candidate, path)
    if not queries:
        return owners
    done = subprocess.run(["dpkg-query", "-S", *queries], capture_output=True, text=True)
    for line in done.stdout.splitlines():
        packages, _, path = line.partition(": ")
        if path in queries:
            for package in packages.split(", "):
                owners[queries[path]].add(package.split(":")[0])
    return owners


def Headers(build_dir):
    """The headers of every object the build compiled, by object path."""
    done = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"],
                          capture_output=True, text=True, check=True)
    headers, current = {}, None
    for line in done.stdout.splitlines():
        if line and not line.startswith(" "):
            current = line.split(":")[0]
            headers[current] = []
        elif line.strip() and current:
            headers[current].append(line.strip())
    return headers


def Components(notices_path):
    with open(notices_path, "rb") as notices:
        raw = notices.read()
    windows = notices_path.endswith(".txt")
    if windows:
        if raw.count(b"\n") != raw.count(b"\r\n") or not raw:
            Fail(notices_path + ": not every line ends in CR LF")
        raw = raw.replace(b"\r\n", b"\n")
    text = raw.decode("utf-8")
    rule = "=" * 72
    blocks = text.split("\n" + rule + "\nComponent: ")[1:]
    if not blocks:
        Fail(notices_path + " lists no component")
    components = {}
    for block in blocks:
        head, _, notice = block.partition("\n" + rule + "\n\n")
        fields = dict(line.split(": ", 1) for line in ("Component: " + head).splitlines())
        for field in ("Component", "Version", "Licence", "Use", "Debian packages", "Notice"):
            if not fields.get(field):
                Fail(f"{fields.get('Component')}: no {field} in the notices")
        source = re.match(r"(/usr/share/doc/[^/]+/copyright) of Debian's (\S+) (\S+)$",
                          fields["Notice"])
        if not source:
            Fail(f"{fields['Component']}: the notice names no Debian copyright file")
        with open(source.group(1), encoding="utf-8") as copyright_file:
            whole = copyright_file.read().rstrip("\n") + "\n"
        if not notice.startswith(whole):
            Fail(f"{fields['Component']}: its notice is not the whole of {source.group(1)}")
        installed = subprocess.run(["dpkg-query", "-W", "-f=${Version}", source.group(2)],
                                   capture_output=True, text=True).stdout
        if installed != source.group(3) or not installed.split(":")[-1].startswith(fields["Version"]):
            Fail(f"{fields['Component']}: the notices are of version {fields['Version']} "
                 f"({source.group(3)}), the build's is {installed}")
        components[fields["Component"]] = set(fields["Debian packages"].split(", "))
    return components, windows


def main():
    build_dir, notices_path, maps = sys.argv[1:4]
    program_files = sys.argv[4:]
    components, windows = Components(notices_path)
    ours = [os.path.realpath(build_dir), os.path.realpath(os.path.dirname(__file__) + "/..")]
    headers = Headers(build_dir)

    drawn = {}  # package: the programs that draw on it
    for program_file in program_files:
        program = re.sub(r"\.exe$", "", os.path.basename(program_file))
        loaded, members = LinkedFiles(os.path.join(maps, program + ".map"))
        needed = Needed(program_file)
        files, objects = set(), []
        taken_archives = {archive for archive, _ in members}
        for path in loaded:
            full = os.path.normpath(os.path.join(build_dir, path))
            if full.endswith(".a") and path not in taken_archives:
                continue  # searched, nothing taken
            if re.search(r"\.so(\.[0-9]+)*$", full) and Soname(full) not in needed:
                continue  # looked at, not needed
            if any(os.path.realpath(full).startswith(root + os.sep) for root in ours):
                if not full.endswith(".a"):
                    objects.append(os.path.relpath(full, build_dir))
                continue
            files.add(full)
        # Our archives' members, as the objects the build compiled.
        for archive, member in members:
            full = os.path.normpath(os.path.join(build_dir, archive))
            if not os.path.realpath(full).startswith(ours[0] + os.sep):
                continue
            folder = os.path.relpath(os.path.dirname(full), build_dir)
            target = re.sub(r"^lib|\.a$", "", os.path.basename(full))
            prefix = os.path.normpath(os.path.join(folder, "CMakeFiles", target + ".dir"))
            found = [o for o in headers if o.startswith(prefix + "/") and os.path.basename(o) == member]
            if len(found) != 1:
                Fail(f"{program}: no compiled object for {archive}({member})")
            objects.extend(found)
        for obj in objects:
            if obj not in headers:
                Fail(f"{program}: the build has no dependency record of {obj}")
            for header in headers[obj]:
                full = os.path.realpath(os.path.join(build_dir, header))
                if not any(full.startswith(root + os.sep) for root in ours):
                    files.add(full)
        resolved = {path: os.path.realpath(path) for path in files}
        owners = Owners(sorted(set(resolved) | set(resolved.values())))
        for path, real in resolved.items():
            packages = owners[path] | owners[real]
            if not packages:
                Fail(f"{program} is built from {path}, which no Debian package installed: "
                     "its notice cannot be made")
            for package in packages:
                drawn.setdefault(package, set()).add(program)

    noticed = set().union(*components.values())
    missing = {p: sorted(ps) for p, ps in drawn.items()
               if p not in noticed and (windows or p not in kLinuxSystem)}
    if missing:
        Fail(f"the programs draw on packages that no notice covers: {missing}")
    for name, packages in components.items():
        if not packages & set(drawn):
            Fail(f"{name} is in the notices, but no program draws on {sorted(packages)}")
    for name, packages in sorted(components.items()):
        users = sorted(set().union(*(drawn.get(p, set()) for p in packages)))
        print(f"{name}: {', '.join(sorted(packages & set(drawn)))} in {', '.join(users)}")
    print("the notices name what the programs contain")


if __name__ == "__main__":
    main()
