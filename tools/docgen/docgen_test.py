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


LOOKUP = {"block": {
    "description": "A looked-up thing.",
    "attributes": {"items": {"type": ["list", ["object", {"value": "string", "parts": ["list", ["object", {
        "n": "number"}]]}]], "computed": True, "description": "The items"}},
}}
LOOKUP_FACTS = {"items": {"usage": "computed"},
                "items.value": {"usage": "computed", "description": "A value", "sensitive": True},
                "items.parts": {"usage": "computed", "description": "Its parts"},
                "items.parts.n": {"usage": "computed", "description": "A number"}}


class Descriptions(unittest.TestCase):
    def test_every_missing_description_is_named_by_its_path(self):
        self.assertEqual(docgen.missing_descriptions("t", SCHEMA), ["t: bare", "t: rules"])

    def test_markdown_descriptions_must_be_sent_as_markdown(self):
        block = {"description": "A thing.", "attributes": {
            "plain": {"type": "string", "description": "Plain words", "description_kind": "plain"},
            "code": {"type": "string", "description": "Like `plain`", "description_kind": "plain"},
            "link": {"type": "string", "description": "See [docs](x)"},
            "sent": {"type": "string", "description": "Like `plain`", "description_kind": "markdown"}}}
        self.assertEqual(docgen.missing_descriptions("t", {"block": block}),
                         ["t: code (Markdown sent as plain)", "t: link (Markdown sent as plain)"])

    def test_fields_of_object_types_need_descriptions_in_the_facts(self):
        self.assertEqual(docgen.missing_descriptions("t", LOOKUP, LOOKUP_FACTS), [])
        facts = dict(LOOKUP_FACTS, **{"items.parts.n": {"usage": "computed"}})
        self.assertEqual(docgen.missing_descriptions("t", LOOKUP, facts), ["t: items.parts.n"])


class Pages(unittest.TestCase):
    SCRIPT = "# ID: `<a>/<b>`\nterraform import t.x a/b\n"

    def page(self, old):
        return docgen.generated_page(old, "t", "resource_schemas", SCHEMA, {"key": {"usage": "required",
                                                                                  "force_new": True}},
                                     'resource "t" "x" {}\n', self.SCRIPT)

    def test_first_generation_then_prose_survives_regeneration(self):
        first = self.page(None)
        self.assertTrue(docgen.split_frontmatter(first)[1].startswith("# t (Resource)\n\n" + docgen.BEGIN))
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

    def test_frontmatter_leads_the_page_and_is_rewritten_not_repeated(self):
        first = self.page(None)
        self.assertTrue(first.startswith('---\npage_title: "t Resource - terraform-provider-quorvel"\n'
                                         'subcategory: ""\ndescription: |-\n  A thing.\n---\n\n# t (Resource)\n'),
                        first[:200])
        stale = first.replace("  A thing.", "  Old words.")
        self.assertEqual(self.page(stale), first)
        self.assertEqual(first.count("page_title:"), 1)

    def test_object_typed_lists_get_a_nested_schema_with_the_facts_descriptions(self):
        page = docgen.generated_page(None, "t", "data_source_schemas", LOOKUP, LOOKUP_FACTS, 'data "t" "x" {}\n',
                                     None)
        self.assertIn("- `items` (List of Object) The items. (see [below for nested schema](#nestedatt--items))",
                      page)
        self.assertIn('<a id="nestedatt--items"></a>\n### Nested Schema for `items`', page)
        self.assertIn("- `value` (String, Sensitive) A value.", page)
        self.assertIn("### Nested Schema for `items.parts`", page)
        self.assertIn("- `n` (Number) A number.", page)

    def test_import_section_must_end_the_page_and_import_sh_must_state_the_id_form(self):
        with self.assertRaises(ValueError):
            self.page(self.page(None) + "\n## After\n")
        with self.assertRaises(ValueError):
            docgen.import_section("t", "terraform import t.x a/b\n")

    def test_import_by_identity_names_the_id_parts(self):
        script = "# ID: `<a>/<b>`\nterraform import t.x one/two\n"
        schema = {"attributes": {"b": {"type": "string", "description": "The b"},
                                 "a": {"type": "string", "description": "The a"}}}
        section = docgen.import_section("t", script, ["a", "b"], schema)
        self.assertIn('  identity = {\n    a = "one"\n    b = "two"\n  }', section)
        self.assertIn("- `a` (String) The a.\n- `b` (String) The b.", section)
        with self.assertRaises(ValueError):  # the ID does not split into the identity
            docgen.import_section("t", "# ID: x\nterraform import t.x one\n", ["a", "b"], schema)
        with self.assertRaises(ValueError):  # the host's identity schema names other attributes
            docgen.import_section("t", script, ["a", "c"], schema)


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


class OtherPages(unittest.TestCase):
    def test_ephemeral_resources_and_functions_get_frontmatter(self):
        import tempfile
        docs = tempfile.mkdtemp()
        for folder, page, text in (("ephemeral-resources", "token.md", "# quorvel_token (Ephemeral Resource)\n\n"
                                    "A short-lived token.\nSecond line.\n\n## Schema\n"),
                                   ("functions", "parse.md", "# parse (Function)\n\nWords.\n")):
            os.makedirs(os.path.join(docs, folder))
            with open(os.path.join(docs, folder, page), "w") as f:
                f.write(text)
        provider = {"functions": {"parse": {"summary": "Parses a key"}}}
        got = {os.path.basename(p): new for p, _, new in docgen.other_pages(docs, provider)}
        self.assertTrue(got["token.md"].startswith(
            '---\npage_title: "quorvel_token Ephemeral Resource - terraform-provider-quorvel"\nsubcategory: ""\n'
            "description: |-\n  A short-lived token. Second line.\n---\n\n# quorvel_token"), got["token.md"])
        self.assertIn("description: |-\n  Parses a key.\n---\n\n# parse (Function)", got["parse.md"])
        for _, _, new in docgen.other_pages(docs, provider):
            self.assertEqual(docgen.with_frontmatter(new, "x", "y").count("---\n"), 2)
        # A page whose body was just generated gets its frontmatter on that body.
        token = os.path.join(docs, "ephemeral-resources", "token.md")
        pages = [(token, "old", "# quorvel_token (Ephemeral Resource)\n\nGenerated words.\n")]
        self.assertEqual([os.path.basename(p) for p, _, _ in docgen.other_pages(docs, provider, pages)], ["parse.md"])
        self.assertIn("  Generated words.\n---\n\n# quorvel_token", pages[0][2])


if __name__ == "__main__":
    unittest.main()
