"""Fails when a source file includes a header of a layer above its own, or another area's internal
header (under its `detail/` folder); see docs/CONVENTIONS.md.

    python3 scripts/tools/check_layers.py [ROOT]
    python3 scripts/tools/check_layers.py --self-test

Every quoted include is read as a path from the repository root (that is how the build finds
them); one without a folder is a neighbour of the including file and always allowed. Angle-bracket
includes are system and library headers and are not checked.
"""
import pathlib
import re
import sys

# Folder of the including file -> folders it may include from. The longest matching folder wins.
# Within the engine each area sees only the areas it links against (CMakeLists.txt).
ENGINE = "engine/"
ALLOWED = {
    "engine/core": ["engine/core"],
    "engine/sdl": ["engine/core", "engine/sdl"],
    "engine/tween": ["engine/core", "engine/tween"],
    "engine/audio": ["engine/core", "engine/audio"],
    "engine/input": ["engine/core", "engine/input"],
    "engine/io": ["engine/core", "engine/io"],
    "engine/physics": ["engine/core", "engine/physics"],
    "engine/render": ["engine/core", "engine/tween", "engine/io", "engine/render"],
    "engine/ui": ["engine/core", "engine/tween", "engine/input", "engine/render", "engine/ui"],
    "engine/fx": ["engine/core", "engine/tween", "engine/render", "engine/fx"],
    "engine/backend": ["engine/core", "engine/input", "engine/audio", "engine/render",
                       "engine/backend"],
    "platform": [ENGINE, "platform"],
    "framework": [ENGINE, "platform", "framework"],
    "game": [ENGINE, "platform", "framework", "game"],
    "app": [ENGINE, "platform", "framework", "game", "app"],
    # The browser build's own sources stand in for the program and its platform pieces.
    "web": [ENGINE, "platform", "framework", "game", "app", "web"],
}
# Concrete classes the game must not name: it reaches the outside services through their
# interfaces in the registry (framework/services/platform_services.h); the boot picks the classes.
FORBIDDEN = {
    "game": ["platform/ads/desktop_", "platform/dialogs/desktop_", "platform/desktop_ui/",
             "platform/analytics/desktop_", "platform/game_services/desktop_",
             "platform/web/curl_", "platform/ads/fake_",
             "platform/analytics/fake_", "platform/game_services/fake_",
             "platform/remote_config/fake_"],
}
CHECKED = ("engine", "platform", "framework", "game", "app", "web")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def rule_for(path, table):
    best = None
    for folder in table:
        if (path == folder or path.startswith(folder + "/")) and (best is None or len(folder) > len(best)):
            best = folder
    return table.get(best, []) if best else None


def reaches(target, prefixes):
    return any(target.startswith(p if p.endswith("/") else p + "/") for p in prefixes)


def check(root):
    faults = []
    for top in CHECKED:
        for source in sorted((root / top).rglob("*")):
            if source.suffix not in (".h", ".cpp") or not source.is_file():
                continue
            rel = source.relative_to(root).as_posix()
            allowed = rule_for(rel, ALLOWED) or [top]
            forbidden = rule_for(rel, FORBIDDEN) or []
            for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match or "/" not in match.group(1):
                    continue
                target = match.group(1)
                if not reaches(target, CHECKED):
                    continue  # a path of a library or of tests/, not of a layer
                if not reaches(target, allowed):
                    faults.append(f"{rel}:{number}: includes {target}, a layer above its own")
                elif any(target.startswith(f) for f in forbidden):
                    faults.append(f"{rel}:{number}: includes {target}, a concrete desktop class "
                                  "(use its interface)")
                elif "/detail/" in target and not rel.startswith(target.split("/detail/")[0] + "/"):
                    faults.append(f"{rel}:{number}: includes {target}, an internal header of "
                                  "another area")
    return faults


def self_test():
    """The check itself finds an include that reaches up, and lets a proper one pass."""
    import tempfile
    cases = [
        ("engine/core/a.h", '#include "engine/render/b.h"', True),
        ("engine/render/a.cpp", '#include "engine/core/b.h"', False),
        ("engine/ui/a.cpp", '  #  include "game/play/b.h"', True),
        ("platform/web/a.cpp", '#include "framework/core/b.h"', True),
        ("framework/core/a.cpp", '#include "platform/save/b.h"', False),
        ("game/play/a.cpp", '#include "platform/ads/desktop_ad_network.h"', True),
        ("game/play/a.cpp", '#include "platform/ads/ad_network.h"', False),
        ("game/play/a.cpp", '#include "app/host.h"', True),
        ("app/a.cpp", '#include "game/boot/boot.h"', False),
        ("engine/core/a.cpp", '#include "neighbour.h"', False),
        ("engine/core/a.cpp", '#include <gtest/gtest.h>', False),
        ("game/play/a.cpp", '#include "game/autoplay/detail/view.h"', True),
        ("game/autoplay/a.cpp", '#include "game/autoplay/detail/view.h"', False),
        ("game/autoplay/detail/a.h", '#include "game/autoplay/detail/view.h"', False),
    ]
    failed = 0
    for path, line, faulty in cases:
        with tempfile.TemporaryDirectory() as d:
            source = pathlib.Path(d) / path
            source.parent.mkdir(parents=True)
            source.write_text(line + "\n")
            if bool(check(pathlib.Path(d))) != faulty:
                print(f"self-test: {path} with {line!r} should {'fail' if faulty else 'pass'}",
                      file=sys.stderr)
                failed += 1
    return failed


def main():
    if sys.argv[1:] == ["--self-test"]:
        return 1 if self_test() else 0
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2])
    faults = check(root.resolve())
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) break the layer table in scripts/tools/check_layers.py "
              "(docs/CONVENTIONS.md)", file=sys.stderr)
        return 1
    print("layers: every include stays within its layer's table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
