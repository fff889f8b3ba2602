#!/usr/bin/env python3
"""The checklist check against the real tree, a type it has never seen, and each piece taken away
from a real type in a copy of the tree (QUORVEL_SCHEMA_FACTS: the built quorvel-schema-facts)."""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checklist  # noqa: E402

FACTS = os.environ.get("QUORVEL_SCHEMA_FACTS", "")
COPIED = ["quorvel/provider_test.cpp", "ARCHITECTURE.md", "docs", "examples", "tests/e2e",
          "tests/secrets/secrets_table.py", "tests/faults/types_table.py"]


def facts():
    return json.loads(subprocess.run([FACTS], check=True, capture_output=True, text=True).stdout)


def copy_tree(dest):
    for rel in COPIED:
        src, dst = os.path.join(checklist.ROOT, rel), os.path.join(dest, rel)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        (shutil.copytree if os.path.isdir(src) else shutil.copy)(src, dst)


def edit(path, old, new):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    assert old in text, (path, old)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new))


@unittest.skipUnless(FACTS and os.access(FACTS, os.X_OK), "QUORVEL_SCHEMA_FACTS names no built tool")
class Checklist(unittest.TestCase):
    def test_the_tree_holds_every_piece_of_every_registered_type(self):
        self.assertEqual(checklist.all_gaps(checklist.Tree(checklist.ROOT), facts()), {})

    def test_a_new_type_lacks_every_piece(self):
        f = {"resources": {"quorvel_widget": {"importable": True}}, "data_sources": {"quorvel_widget": {}},
             "ephemeral_resources": {"quorvel_widget": {}}, "functions": {"widget_id": {}}}
        gaps = checklist.all_gaps(checklist.Tree(checklist.ROOT), f)
        self.assertEqual([len(gaps[k]) for k in ("resource quorvel_widget", "data source quorvel_widget",
                                                   "ephemeral resource quorvel_widget", "function widget_id")],
                         [8, 5, 4, 4])

    def test_each_piece_taken_away_is_named(self):
        # (what to break in the copy, the gap's key, words the gap must hold)
        cases = [
            (lambda d: os.remove(os.path.join(d, "docs/resources/webhook.md")),
             "resource quorvel_webhook", "docs page docs/resources/webhook.md"),
            (lambda d: os.remove(os.path.join(d, "examples/resources/quorvel_segment/import.sh")),
             "resource quorvel_segment", "import script"),
            (lambda d: edit(os.path.join(d, "docs/resources/segment.md"), "## Import", "## Adopting"),
             "resource quorvel_segment", "an Import section"),
            (lambda d: edit(os.path.join(d, "tests/secrets/secrets_table.py"),
                            '"type": "quorvel_custom_role"', '"type": "quorvel_custom_rolex"'),
             "resource quorvel_custom_role", "secrets_table.py (ROWS)"),
            (lambda d: edit(os.path.join(d, "tests/faults/types_table.py"),
                            '"type": "quorvel_destination"', '"type": "quorvel_destinationx"'),
             "resource quorvel_destination", "types_table.py"),
            (lambda d: edit(os.path.join(d, "quorvel/provider_test.cpp"), '"quorvel_team_member"', '"x"'),
             "resource quorvel_team_member", "provider_test.cpp"),
            (lambda d: edit(os.path.join(d, "ARCHITECTURE.md"), "| `quorvel_webhook` |", "| webhook |"),
             "resource quorvel_webhook", "ARCHITECTURE.md"),
            (lambda d: shutil.rmtree(os.path.join(d, "examples/data-sources/quorvel_segment")),
             "data source quorvel_segment", "example examples/data-sources"),
            (lambda d: os.remove(os.path.join(d, "docs/functions/flag_id.md")),
             "function flag_id", "docs page docs/functions/flag_id.md"),
            # One name, three registries: each list in provider_test.cpp counts for its own only.
            (lambda d: edit(os.path.join(d, "quorvel/provider_test.cpp"),
                            '"quorvel_destination", "quorvel_environment",', '"quorvel_destination",'),
             "resource quorvel_environment", "provider_test.cpp's resource list"),
            (lambda d: edit(os.path.join(d, "quorvel/provider_test.cpp"),
                            '{"quorvel_environment", "quorvel_feature_flag", "quorvel_project",',
                            '{"quorvel_feature_flag", "quorvel_project",'),
             "data source quorvel_environment", "provider_test.cpp's data-source list"),
            (lambda d: edit(os.path.join(d, "quorvel/provider_test.cpp"),
                            'std::vector<std::string>{"quorvel_environment"}', "std::vector<std::string>{}"),
             "ephemeral resource quorvel_environment", "provider_test.cpp's ephemeral-resource list"),
            # The lookup is still declared (missing.tf looks up a key that names nothing), but no
            # scenario uses what it reads.
            (lambda d: edit(os.path.join(d, "tests/e2e/lookup_data_sources/lookups.tf"),
                            "data.quorvel_segment.", "data.quorvel_segmentx."),
             "data source quorvel_segment", "uses an attribute"),
            (lambda d: edit(os.path.join(d, "tests/e2e/examples/scenario.json"),
                            '"example_member_role = ', '"example_member_rolx = '),
             "data source quorvel_team_member", "checked in tests/e2e/examples/scenario.json"),
            (lambda d: edit(os.path.join(d, "tests/e2e/examples/scenario.json"),
                            '"checkout_flag_id = ', '"checkout_flag_idx = '),
             "function flag_id", "checked in tests/e2e/examples/scenario.json"),
        ]
        registered = facts()
        for breaks, key, words in cases:
            with self.subTest(key=key, piece=words), tempfile.TemporaryDirectory() as d:
                copy_tree(d)
                breaks(d)
                gaps = checklist.all_gaps(checklist.Tree(d), registered)
                self.assertIn(key, gaps)
                self.assertTrue(any(words in g for g in gaps[key]), gaps[key])

    def test_a_scenario_is_a_configuration_that_declares_the_type(self):
        with tempfile.TemporaryDirectory() as d:
            copy_tree(d)
            for scenario in glob.glob(os.path.join(d, "tests/e2e/*/")):
                for tf in glob.glob(os.path.join(scenario, "*.tf")):
                    with open(tf, encoding="utf-8") as f:
                        text = f.read()
                    with open(tf, "w", encoding="utf-8") as f:
                        f.write(text.replace('resource "quorvel_custom_role"', 'resource "quorvel_role"'))
            gaps = checklist.all_gaps(checklist.Tree(d), facts())
            self.assertEqual(list(gaps), ["resource quorvel_custom_role"])
            self.assertIn("end-to-end scenario", gaps["resource quorvel_custom_role"][0])

if __name__ == "__main__":
    unittest.main()
