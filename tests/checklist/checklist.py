#!/usr/bin/env python3
"""Names every piece a registered type lacks: the registry comes from the built provider
(quorvel-schema-facts), the pieces from the tree (docs page, example and the output of it the
examples scenario checks, import script and section, secrets-scan row, fault-matrix row, end-to-end
scenario, the name in its own list of provider_test.cpp, the row in ARCHITECTURE.md's type table). Fails listing them, so the checklist cannot drift from the code.

    checklist.py --facts BUILD/tools/docgen/quorvel-schema-facts [--root DIR]
"""
import argparse
import glob
import importlib.util
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _load(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def _read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return None


def _scenario_text(root):
    """The .tf files of every end-to-end scenario directory, joined."""
    texts = []
    for scenario in glob.glob(os.path.join(root, "tests/e2e/*/scenario.json")):
        for tf in sorted(glob.glob(os.path.join(os.path.dirname(scenario), "*.tf"))):
            texts.append(_read(tf) or "")
    return "\n".join(texts)


class Tree:
    """What the tree holds, read once."""

    def __init__(self, root):
        self.root = root
        self.provider_test = _read(os.path.join(root, "quorvel/provider_test.cpp")) or ""
        self.architecture = _read(os.path.join(root, "ARCHITECTURE.md")) or ""
        self.scenarios = _scenario_text(root)
        self.examples_scenario = _read(os.path.join(root, "tests/e2e/examples/scenario.json")) or ""
        secrets = os.path.join(root, "tests/secrets/secrets_table.py")
        faults = os.path.join(root, "tests/faults/types_table.py")
        self.secrets = _load(secrets, "checklist_secrets") if os.path.exists(secrets) else None
        self.faults = _load(faults, "checklist_faults") if os.path.exists(faults) else None

    def exists(self, rel):
        return os.path.isfile(os.path.join(self.root, rel))

    def text(self, rel):
        return _read(os.path.join(self.root, rel)) or ""

    def secret_rows(self, table):
        return {r["type"] for r in getattr(self.secrets, table, [])} if self.secrets else set()

    def secrets_config(self):
        return self.secrets.config() if self.secrets else ""

    def fault_rows(self):
        return {r["type"] for r in getattr(self.faults, "TYPES", [])} if self.faults else set()

    def provider_test_names(self, registry):
        """The names provider_test.cpp expects in one registry ("dataSourcesMap"): a resource and a
        data source often share a name, so a name in another registry's list does not count."""
        found = re.search(r"\w+\(\s*\w+\.%s\s*\)[^;]*" % registry, self.provider_test)
        return set(re.findall(r'"(quorvel_\w+)"', found.group(0))) if found else set()

    def example_output_checked(self, rel):
        """Whether the example at `rel` declares an output whose value the examples scenario checks
        (the scenario applies every example together, after the resource examples)."""
        outputs = re.findall(r'^output\s+"(\w+)"', self.text(rel), re.M)
        return any('"%s = ' % o in self.examples_scenario for o in outputs)


def _short(name):
    return name[len("quorvel_"):] if name.startswith("quorvel_") else name


def resource_gaps(tree, name, importable):
    short, gaps = _short(name), []
    page = "docs/resources/%s.md" % short
    if name not in tree.provider_test_names("resourcesMap"):
        gaps.append("its name in quorvel/provider_test.cpp's resource list")
    if not tree.exists(page):
        gaps.append("docs page " + page)
    if not tree.exists("examples/resources/%s/resource.tf" % name):
        gaps.append("example examples/resources/%s/resource.tf" % name)
    if importable:
        if not tree.exists("examples/resources/%s/import.sh" % name):
            gaps.append("import script examples/resources/%s/import.sh" % name)
        if tree.exists(page) and "## Import" not in tree.text(page):
            gaps.append("an Import section in " + page)
    if name not in tree.secret_rows("ROWS"):
        gaps.append("a row in tests/secrets/secrets_table.py (ROWS)")
    if name not in tree.fault_rows():
        gaps.append("a row in tests/faults/types_table.py")
    if 'resource "%s"' % name not in tree.scenarios:
        gaps.append("an end-to-end scenario in tests/e2e/ whose configuration declares it")
    if "| `%s` |" % name not in tree.architecture:
        gaps.append("a row in ARCHITECTURE.md's type table")
    return gaps


def data_source_gaps(tree, name):
    short, gaps = _short(name), []
    example = "examples/data-sources/%s/data-source.tf" % name
    if name not in tree.provider_test_names("dataSourcesMap"):
        gaps.append("its name in quorvel/provider_test.cpp's data-source list")
    if not tree.exists("docs/data-sources/%s.md" % short):
        gaps.append("docs page docs/data-sources/%s.md" % short)
    if not tree.exists(example):
        gaps.append("example " + example)
    elif not tree.example_output_checked(example):
        gaps.append("an output of %s checked in tests/e2e/examples/scenario.json" % example)
    if name not in tree.secret_rows("DATA_ROWS"):
        gaps.append("a row in tests/secrets/secrets_table.py (DATA_ROWS)")
    # A lookup that only fails on a missing key reads nothing: the scenario must use an attribute.
    if 'data "%s"' % name not in tree.scenarios or "data.%s." % name not in tree.scenarios:
        gaps.append("an end-to-end scenario in tests/e2e/ whose configuration reads it and uses an attribute")
    return gaps


def ephemeral_gaps(tree, name):
    short, gaps = _short(name), []
    if name not in tree.provider_test_names("ephemeralResourcesMap"):
        gaps.append("its name in quorvel/provider_test.cpp's ephemeral-resource list")
    if not tree.exists("docs/ephemeral-resources/%s.md" % short):
        gaps.append("docs page docs/ephemeral-resources/%s.md" % short)
    if not tree.exists("examples/ephemeral-resources/%s/ephemeral-resource.tf" % name):
        gaps.append("example examples/ephemeral-resources/%s/ephemeral-resource.tf" % name)
    if 'ephemeral "%s"' % name not in tree.secrets_config():
        gaps.append("a use in tests/secrets/secrets_table.py's configuration")
    return gaps


def function_gaps(tree, name):
    gaps = []
    example = "examples/functions/%s/function.tf" % name
    if not tree.exists("docs/functions/%s.md" % name):
        gaps.append("docs page docs/functions/%s.md" % name)
    if not tree.exists(example):
        gaps.append("example " + example)
    elif not tree.example_output_checked(example):
        gaps.append("an output of %s checked in tests/e2e/examples/scenario.json" % example)
    if "provider::quorvel::%s(" % name not in tree.secrets_config():
        gaps.append("a call in tests/secrets/secrets_table.py's configuration")
    if "provider::quorvel::%s(" % name not in tree.scenarios:
        gaps.append("an end-to-end scenario in tests/e2e/ that calls it")
    return gaps


def all_gaps(tree, facts):
    """{"resource quorvel_x": [missing pieces]} for every registered type that lacks one."""
    out = {}
    for name, r in sorted(facts.get("resources", {}).items()):
        out["resource " + name] = resource_gaps(tree, name, r.get("importable", False))
    for name in sorted(facts.get("data_sources", {})):
        out["data source " + name] = data_source_gaps(tree, name)
    for name in sorted(facts.get("ephemeral_resources", {})):
        out["ephemeral resource " + name] = ephemeral_gaps(tree, name)
    for name in sorted(facts.get("functions", {})):
        out["function " + name] = function_gaps(tree, name)
    return {k: v for k, v in out.items() if v}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--facts", required=True, help="the built quorvel-schema-facts")
    parser.add_argument("--root", default=ROOT)
    args = parser.parse_args()
    facts = json.loads(subprocess.run([args.facts], check=True, capture_output=True, text=True).stdout)
    gaps = all_gaps(Tree(args.root), facts)
    for what, pieces in gaps.items():
        print("checklist: %s lacks %s" % (what, "; ".join(pieces)), file=sys.stderr)
    if gaps:
        print("checklist: see ARCHITECTURE.md, \"Adding a type\"", file=sys.stderr)
        return 1
    counted = sum(len(facts.get(k, [])) for k in ("resources", "data_sources", "ephemeral_resources", "functions"))
    print("checklist: every piece of %d registered types and functions is there" % counted)
    return 0


if __name__ == "__main__":
    sys.exit(main())
