#!/usr/bin/env python3
"""Tests of docgen.py's pure parts: missing descriptions, regions that keep the prose around them,
and the Import section taken from import.sh."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docgen  # noqa: E402

SCHEMA = {"block": {
    "description": "A thing.",
    "attributes": {"key": {"type": "string", "required": True, "description": "The key"},
                   "bare": {"type": "string", "optional": True}},
    "block_types": {"rules": {"nesting_mode": "list", "block": {
        "attributes": {"weight": {"type": "number", "optional": True, "description": "A weight"}}}}},
}}


class Descriptions(unittest.TestCase):
    def test_every_missing_description_is_named_by_its_path(self):
        self.assertEqual(docgen.missing_descriptions("t", SCHEMA), ["t: bare", "t: rules"])


class Pages(unittest.TestCase):
    SCRIPT = "# ID: `<a>/<b>`\nterraform import t.x a/b\n"

    def page(self, old):
        return docgen.generated_page(old, "t", "resource_schemas", SCHEMA, {"key": {"usage": "required",
                                                                                  "force_new": True}},
                                     'resource "t" "x" {}\n', self.SCRIPT)

    def test_first_generation_then_prose_survives_regeneration(self):
        first = self.page(None)
        self.assertTrue(first.startswith("# t (Resource)\n\n" + docgen.BEGIN))
        self.assertIn("- `key` (String, Forces new resource) The key.", first)
        self.assertIn('### Nested Schema for `rules`', first)
        self.assertIn('import {\n  to = t.x\n  id = "a/b"\n}', first)
        self.assertIn("The import ID is `<a>/<b>`.", first)
        edited = first.replace(docgen.END, docgen.END + "\n\n## Notes\n\nHand-written.")
        edited = edited.replace("The key.", "Stale.")
        again = self.page(edited)
        self.assertIn("## Notes\n\nHand-written.", again)
        self.assertNotIn("Stale.", again)
        self.assertEqual(self.page(again), again)

    def test_import_section_must_end_the_page_and_import_sh_must_state_the_id_form(self):
        with self.assertRaises(ValueError):
            self.page(self.page(None) + "\n## After\n")
        with self.assertRaises(ValueError):
            docgen.import_section("t", "terraform import t.x a/b\n")


class FunctionPages(unittest.TestCase):
    FUNCTION = {"summary": "Splits things", "description": "Splits a thing.", "return_type": ["list", "number"],
                "parameters": [{"name": "parts", "type": ["list", "number"], "description": "The parts"},
                               {"name": "sep", "type": "string", "description": "A separator", "is_nullable": True}]}

    def test_signature_arguments_and_missing_descriptions(self):
        page = docgen.generated_page(None, "split", "functions", self.FUNCTION, {},
                                     "output \"x\" {\n  value = 1\n}\n", None)
        self.assertTrue(page.startswith("# split (Function)\n\n" + docgen.BEGIN))
        self.assertIn("split(parts List of Number, sep String) List of Number", page)
        self.assertIn("1. `parts` (List of Number) The parts.", page)
        self.assertIn("2. `sep` (String) A separator. May be null.", page)
        self.assertIn('output "x" {', page)
        bare = dict(self.FUNCTION, description="", parameters=[{"name": "p", "type": "string"}])
        self.assertEqual(docgen.missing_function_descriptions("split", bare), ["split: split", "split: split.p"])

    def test_write_only_attributes_say_so(self):
        self.assertEqual(docgen.line("s", "String", "A secret", {}, True, False, True),
                         "- `s` (String, Sensitive, Write-only) A secret.")


if __name__ == "__main__":
    unittest.main()
